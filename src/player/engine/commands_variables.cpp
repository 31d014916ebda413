// Variables: VARSET, VARFREE, VARPUSH, VARPOP and VARLIST.
#include <string>

#include "player/engine/command_table.h"
#include "player/engine/error_report.h"
#include "player/engine/parameters.h"
#include "player/engine/script_text.h"
#include "player/engine/trace.h"
#include "player/engine/variable_access.h"

namespace glint::player {
namespace {

void command_varset(Player& player) {
  const std::string name = read_variable(player);
  std::string value = read_text(player);
  // The "=" is optional, so "VARSET A = 5" and "VARSET A 5" both store "5".
  if (value == "=") value = read_text(player);
  set_variable(player, name, value);
}

void command_varfree(Player& player) {
  // At least one name is read, and each named variable is set to empty.
  do {
    set_variable(player, read_variable(player), "");
  } while (!parameters_done(player));
}

void command_varpush(Player& player) {
  // When no group could be started, the names are still read and their values fetched, so the
  // parameters are consumed, but nothing is pushed.
  const bool group_started = stack_push_group(player.variable_stack);
  do {
    // The name is pushed in its normalized form, and VARPOP sets exactly that name.
    std::string name = normalize_name(read_variable(player));
    std::string value = get_variable(player, name);
    if (group_started) stack_push(player.variable_stack, std::move(name), std::move(value));
  } while (!parameters_done(player));
}

void command_varpop(Player& player) {
  const std::vector<ScriptVar> group = stack_pop_group(player.variable_stack);
  // Restored in the reverse of push order.
  for (auto it = group.rbegin(); it != group.rend(); ++it)
    set_variable(player, it->name, it->value);
  trim_left(player.parameters);
}

void command_varlist(Player& player) {
  // Without a window, VARLIST ends the run with kNoWindow.
  if (!has_window(player)) report_plain_error(player, kNoWindow);
  // When tracing, the list goes to the trace, each line committed; otherwise it goes through
  // print_line if that hook is set, and with neither nothing is listed.
  if (tracing(player)) {
    trace(player, "\r\n");
    for (const ScriptVar& var : player.variables.entries) {
      trace(player, var.name + "=" + var.value + "\r\n");
      trace_commit(player);
    }
  } else if (player.hooks.print_line) {
    // Copied first: printing may not change the store, but stay safe.
    const std::vector<ScriptVar> entries = player.variables.entries;
    for (const ScriptVar& var : entries)
      player.hooks.print_line(player, var.name + "=" + var.value);
  }
  trim_left(player.parameters);
}

}  // namespace

void register_variable_commands(CommandTable& table) {
  register_command(table, "VARFREE", command_varfree);
  register_command(table, "VARLIST", command_varlist);
  register_command(table, "VARPOP", command_varpop);
  register_command(table, "VARPUSH", command_varpush);
  register_command(table, "VARSET", command_varset);
}

}  // namespace glint::player
