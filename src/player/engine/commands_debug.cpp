// Debugging: DEBUGFILE and DEBUGTEXT.
#include <string>

#include "player/engine/command_table.h"
#include "player/engine/parameters.h"
#include "player/engine/trace.h"

namespace glint::player {
namespace {

void command_debugfile(Player& player) {
  // Any open debug file is closed before the one named by the parameter is opened.
  close_debug_file(player);
  open_debug_file(player, read_text(player));
}

void command_debugtext(Player& player) {
  // The text is read even when not tracing, so the parameter is consumed either way.
  const std::string text = read_text(player);
  if (!tracing(player)) return;
  // The text is written between CR LF pairs and committed at once.
  trace(player, "\r\n" + text + "\r\n");
  trace_commit(player);
}

}  // namespace

void register_debug_commands(CommandTable& table) {
  register_command(table, "DEBUGFILE", command_debugfile);
  register_command(table, "DEBUGTEXT", command_debugtext);
}

}  // namespace glint::player
