// Arithmetic: COMPUTE, COMPUTEABS, COMPUTESQRT, RANDOM and RANDOMIZE.
#include <string>

#include "player/engine/arithmetic.h"
#include "player/engine/command_table.h"
#include "player/engine/error_report.h"
#include "player/engine/parameters.h"
#include "player/engine/script_text.h"
#include "player/engine/token_reader.h"
#include "player/engine/variable_access.h"

namespace glint::player {
namespace {

// Reads a variable, an optional "=", a number, an operator token and a second number, then stores
// a op b.
void command_compute(Player& player) {
  const std::string variable = read_variable(player);

  std::string token;
  TokenKind kind = read_token(player, token, true);
  // After "=", the next token must be a number (kNeedNumber); without "=", the first token must
  // itself be a number (kComputeError).
  if (token == "=") {
    kind = read_token(player, token, true);
    if (kind != TokenKind::kNumber) report_line_error(player, kNeedNumber);
  } else if (kind != TokenKind::kNumber) {
    report_line_error(player, kComputeError);
  }
  const int32_t a = text_to_int32(token);

  std::string op_token;
  // A line that ends before the operator is kNeedParameter.
  if (read_token(player, op_token, true) == TokenKind::kEnd) {
    report_line_error(player, kNeedParameter);
  }
  // Only the operator token's first character picks the operation; an empty token gives '\0',
  // which compute rejects.
  const char op = op_token.empty() ? '\0' : op_token.front();

  int32_t b;
  if (op == '-' && op_token.size() > 1) {
    // "A -1": the reader took "-1" as one number; it is minus and 1.
    b = text_to_int32(std::string_view(op_token).substr(1));
  } else {
    b = read_number(player);
  }

  const std::optional<int32_t> result = compute(a, op, b);
  // report_line_error does not return, so *result is read only when compute knew the operator.
  if (!result) report_line_error(player, kUnknownOperator);
  store_number(player, variable, *result);
}

void command_computeabs(Player& player) {
  const std::string variable = read_variable(player);
  store_number(player, variable, absolute_value(read_number(player)));
}

void command_computesqrt(Player& player) {
  const std::string variable = read_variable(player);
  store_number(player, variable, rounded_square_root(read_number(player)));
}

void command_random(Player& player) {
  const std::string variable = read_variable(player);
  const int32_t max = read_number(player);
  // The seed lives in the player, so a RANDOMIZE with the same number repeats the same sequence of
  // draws.
  store_number(player, variable, scale_random(draw_random(player.random_seed), max));
}

void command_randomize(Player& player) {
  // A negative number is kept as its 32-bit pattern.
  player.random_seed = static_cast<uint32_t>(read_number(player));
}

}  // namespace

void register_arithmetic_commands(CommandTable& table) {
  register_command(table, "COMPUTE", command_compute);
  register_command(table, "COMPUTEABS", command_computeabs);
  register_command(table, "COMPUTESQRT", command_computesqrt);
  register_command(table, "RANDOM", command_random);
  register_command(table, "RANDOMIZE", command_randomize);
}

}  // namespace glint::player
