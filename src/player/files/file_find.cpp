/*
 * Keeps one search per Player, created on first use and shared by find_first and find_next.
 * find_first resets the search, takes every match at once, and returns the first. Each later call
 * returns the next match, prefixed with the pattern's drive and directory.
 */
#include "player/files/file_find.h"

#include <optional>
#include <vector>

#include "player/files/file_names.h"
#include "player/files/file_snapshot.h"
#include "player/engine/script_text.h"

namespace glint::player {
namespace {

}  // namespace

struct FileSearch {
  bool active = false;
  std::string prefix;  // the pattern's drive and directory
  std::vector<DirectoryEntry> entries;
  std::size_t next = 0;
};

namespace {

using Search = FileSearch;

Search& search_of(const Player& player) {
  if (!player.file_search) player.file_search = std::make_shared<FileSearch>();
  return *player.file_search;
}

std::string take_next(Search& search) {
  if (!search.active || search.next >= search.entries.size()) {
    // Running out resets the search, so further calls return empty until a new find_first.
    search = Search{};
    return {};
  }
  return search.prefix + search.entries[search.next++].name;
}

}  // namespace

std::string find_first(const Player& player, std::string_view pattern_text) {
  Search& search = search_of(player);
  search = Search{};
  std::string pattern(pattern_text);
  if (pattern.empty()) pattern = "*.*";
  const std::optional<std::string> file_part = file_pieces(pattern, false, false, true, true);
  // A pattern that file_pieces cannot split returns empty and leaves the reset search inactive.
  if (!file_part) return {};
  // A pattern with no file part stands for everything in it; for example "C:\GAMES\" becomes
  // "C:\GAMES\*.*".
  if (file_part->empty()) {
    trim(pattern);
    if (!pattern.empty() && pattern.back() != ':' && pattern.back() != '\\') pattern += '\\';
    pattern += "*.*";
  }
  const std::optional<std::string> prefix = file_pieces(pattern, true, true, false, false);
  const std::string full = full_form_of(pattern);
  if (!prefix || full.empty()) return {};
  search.active = true;
  search.prefix = *prefix;
  search.entries = matching_entries(full);
  return take_next(search);
}

std::string find_next(const Player& player) { return take_next(search_of(player)); }

}  // namespace glint::player
