/*
 * Reads one parameter of the current command from player.parameters through read_token and, when
 * the token is missing or of the wrong kind, reports the matching error with the line buffer as
 * detail. The read functions do not return after an error. parameters_done tells list commands
 * when to stop reading.
 */
#include "player/engine/parameters.h"

#include "player/engine/error_report.h"
#include "player/engine/script_text.h"
#include "player/engine/token_reader.h"

namespace glint::player {

std::string read_variable(Player& player) {
  std::string name;
  // An empty word consumed nothing; taking it as a name would let list
  // commands read the same spot forever.
  if (read_token(player, name, false) != TokenKind::kWord || name.empty()) {
    report_line_error(player, kNeedVariable);
  }
  return name;
}

int32_t read_number(Player& player) {
  std::string token;
  if (read_token(player, token, true) != TokenKind::kNumber) {
    report_line_error(player, kNeedNumber);
  }
  // The token was already accepted as a number, so this only converts it; values past the 32-bit
  // range wrap.
  return text_to_int32(token);
}

std::string read_text(Player& player) {
  std::string token;
  // Only the end of the parameters fails here; an empty token is returned as it is.
  if (read_token(player, token, true) == TokenKind::kEnd) {
    report_line_error(player, kNeedParameter);
  }
  return token;
}

std::string read_nonempty_text(Player& player) {
  std::string token;
  if (read_token(player, token, true) == TokenKind::kEnd || token.empty()) {
    report_line_error(player, kNeedNonEmpty);
  }
  return token;
}

bool parameters_done(const Player& player) {
  const std::string& params = player.parameters;
  // A '#' comment or a ';' chain ends the parameters, matching how after_command treats what is
  // left.
  return params.empty() || params.front() == '#' || params.front() == ';';
}

}  // namespace glint::player
