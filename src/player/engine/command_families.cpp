// The list of command families. A new family adds its registration function
// here; its handlers live in its own commands_<family>.cpp.
#include "player/engine/command_table.h"
#include "player/animation/commands_animation.h"
#include "player/bitmaps/commands_bitmap.h"
#include "player/display/commands_screen.h"
#include "player/files/commands_files.h"
#include "player/input/commands_input.h"
#include "player/strings/commands_strings.h"
#include "player/system/commands_system.h"
#include "player/engine/error_report.h"

namespace glint::player {
namespace {

using Registration = void (*)(CommandTable&);

// Families run in this order, and register_command overwrites a slot, so if two families register
// one name, the later family's handler wins.
constexpr Registration kFamilies[] = {
    register_flow_commands,
    register_variable_commands,
    register_arithmetic_commands,
    register_debug_commands,
    register_file_commands,
    register_string_commands,
    register_system_commands,
    register_screen_commands,
    register_text_commands,
    register_bitmap_commands,
    register_input_commands,
    register_animation_commands,
};

// Every slot starts as command_not_available, so a name no family registers still has a handler
// that reports it.
CommandTable build_table() {
  CommandTable table;
  table.handlers.fill(command_not_available);
  for (Registration registration : kFamilies) registration(table);
  return table;
}

}  // namespace

// Built by the first call, as a function-local static; every later call returns that same table.
const CommandTable& command_table() {
  static const CommandTable table = build_table();
  return table;
}

// Reports kNotAvailable against the current line.
void command_not_available(Player& player) { report_line_error(player, kNotAvailable); }

}  // namespace glint::player
