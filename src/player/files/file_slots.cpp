/*
 * Maps script file numbers to slots of the player's file table, opens files into free slots and
 * closes them, and formats the file list lines. Each number is kFirstFileNumber plus its slot, so
 * 5003 is slot 3. Closing also unhooks the debug trace and the print job from the slot.
 */
#include "player/files/file_slots.h"

#include <cstdio>

#include "player/system/commands_system_state.h"
#include "player/engine/error_report.h"
#include "player/engine/script_text.h"
#include "player/engine/token_reader.h"
#include "player/engine/trace.h"

namespace glint::player {

std::optional<std::size_t> slot_of_number(const Player& player, std::string_view text) {
  if (!is_numeric_text(text)) return std::nullopt;
  const int64_t number = text_to_int32(text);
  // Working in 64 bits keeps the subtraction from wrapping. For example, 5003 gives slot 3, while
  // 4999 gives -1 and is refused, as is any number past the table.
  const int64_t slot = number - kFirstFileNumber;
  if (slot < 0 || slot >= static_cast<int64_t>(kFileSlots)) return std::nullopt;
  // An empty slot counts as no file, so the number of a closed file is rejected too.
  if (!player.files[static_cast<std::size_t>(slot)]) return std::nullopt;
  return static_cast<std::size_t>(slot);
}

ORXFile* read_file_parameter(Player& player) {
  std::string token;
  const TokenKind kind = read_token(player, token, true);
  const std::optional<std::size_t> slot =
      kind == TokenKind::kNumber ? slot_of_number(player, token) : std::nullopt;
  if (!slot) report_line_error(player, kBadFile);
  return player.files[*slot];
}

int32_t open_in_free_slot(Player& player, ORXFile* (*open)(const std::string& name),
                          const std::string& name) {
  const int slot = free_file_slot(player);
  if (slot < 0) return 0;
  ORXFile* file = open(name);
  if (!file) return 0;
  player.files[static_cast<std::size_t>(slot)] = file;
  // The number returned is 5000 plus the slot, so slot 0 gives 5000.
  return kFirstFileNumber + slot;
}

void close_slot(Player& player, std::size_t slot) {
  if (slot >= kFileSlots) return;
  // The debug slot is handed to close_debug_file, and the plain close below is skipped for it.
  if (slot == player.debug_slot) {
    close_debug_file(player);
    return;
  }
  // The print job ends with its file: a file that later gets the slot (or
  // the freed record's address) must not receive printed text.
  SystemState& system = system_state(player);
  if (slot == system.print_slot) {
    system.print_slot = kNoPrintJob;
    system.print_file = nullptr;
  }
  ORXFileClose(player.files[slot]);
  player.files[slot] = nullptr;
}

std::string file_list_line(const Player& player, std::size_t slot) {
  // A slot past the table is listed as "(null)" rather than read out of range.
  ORXFile* file = slot < kFileSlots ? player.files[slot] : nullptr;
  const char* name = file ? ORXFileGetName(file, nullptr) : nullptr;
  std::string line = "Number: " + std::to_string(kFirstFileNumber + static_cast<int>(slot));
  line += "  File: ";
  line += name ? name : "(null)";
  return line;
}

}  // namespace glint::player
