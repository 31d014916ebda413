/*
 * Writes the debug trace into the file slot held in player.debug_slot. Every writer returns at
 * once unless tracing finds that slot in range and open. A line head joins the indentation kept by
 * indent and outdent, a seven-character number field and the line text, and trace_line_end ends
 * the line later with CR LF. open_debug_file closes the current trace before taking a free slot,
 * so one field names the only trace file.
 */
#include "player/engine/trace.h"

#include <cstdio>
#include <string>

namespace glint::player {

bool tracing(const Player& player) {
  // The range check comes first, so an out-of-range marker such as kNoDebugFile never indexes
  // files.
  return player.debug_slot < kFileSlots && player.files[player.debug_slot] != nullptr;
}

void trace(Player& player, std::string_view bytes) {
  if (!tracing(player) || bytes.empty()) return;
  ORXFilePut(player.files[player.debug_slot], bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void trace_commit(Player& player) {
  if (!tracing(player)) return;
  ORXFileFlush(player.files[player.debug_slot], player.commit_debug_writes ? 1 : 0);
}

std::string line_number_field(uint32_t line_number) {
  char field[32];
  const std::string number = std::to_string(line_number) + ":";
  // Example: 12 becomes "12:" padded to seven characters, while 12345678 becomes "12345678:" cut
  // to "1234567".
  std::snprintf(field, sizeof field, "%-7.7s", number.c_str());
  return field;
}

void trace_line_head(Player& player) {
  if (!tracing(player)) return;
  // No line end is written here. Whatever the line traces follows on the same line until
  // trace_line_end.
  trace(player, player.indentation + line_number_field(player.line_number) + player.line_buffer);
}

void trace_interpreted_head(Player& player) {
  if (!tracing(player)) return;
  trace(player,
        player.indentation + " -> " + line_number_field(player.line_number) + player.line_buffer);
}

void trace_line_end(Player& player) { trace(player, "\r\n"); }

void close_debug_file(Player& player) {
  // With no valid debug slot only the marker is reset, and no other file slot is touched.
  if (player.debug_slot >= kFileSlots) {
    player.debug_slot = kNoDebugFile;
    return;
  }
  ORXFileClose(player.files[player.debug_slot]);
  // The slot is emptied so that free_file_slot can hand it out again.
  player.files[player.debug_slot] = nullptr;
  player.debug_slot = kNoDebugFile;
}

void open_debug_file(Player& player, const std::string& name) {
  close_debug_file(player);
  // After the close above, an empty name or a missing create hook leaves tracing off.
  if (name.empty() || !player.hooks.create_file) return;
  const int slot = free_file_slot(player);
  if (slot < 0) return;
  ORXFile* file = player.hooks.create_file(name.c_str());
  if (!file) return;  // a trace that cannot be created leaves debugging off
  player.files[static_cast<std::size_t>(slot)] = file;
  player.debug_slot = static_cast<uint8_t>(slot);
}

void indent(Player& player) { player.indentation += "  "; }

void outdent(Player& player) {
  // A RETURN that ends a script takes a level away before the script's own
  // end does; the indentation never shrinks below empty.
  const std::size_t drop = player.indentation.size() < 2 ? player.indentation.size() : 2;
  player.indentation.resize(player.indentation.size() - drop);
}

void print_listing(Player& player, const std::vector<std::string>& lines) {
  if (tracing(player)) {
    trace(player, "\r\n");
    for (const std::string& line : lines) {
      trace(player, line + "\r\n");
      // Each listing line is committed as soon as it is written.
      trace_commit(player);
    }
  } else if (player.hooks.print_line) {
    // With neither a trace nor a print hook, the listing is dropped.
    for (const std::string& line : lines) player.hooks.print_line(player, line);
  }
}

}  // namespace glint::player
