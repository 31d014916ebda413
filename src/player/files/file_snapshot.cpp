/*
 * Lists a directory's entries that match a Windows pattern. The pattern's directory becomes a host
 * path, each entry is filtered with wildcard_match, and stat tells directories apart. The result
 * is sorted into a fixed order, so callers can work through it while they change the directory.
 */
#include "player/files/file_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "player/files/file_names.h"
#include "player/files/file_wildcards.h"

namespace glint::player {
namespace {

// Only ASCII letters are lowered, so the sort key does not depend on the locale.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

// A drive's root ("C:\") has no "." and ".." entries on Windows.
bool is_drive_root(std::string_view directory) {
  // For example, "C:" and "C:\" count as roots, but "C:\a" does not.
  return directory.size() <= 3 && directory.size() >= 2 && directory[1] == ':';
}

}  // namespace

std::vector<DirectoryEntry> matching_entries(std::string_view full_pattern) {
  std::vector<DirectoryEntry> entries;
  const NamePieces pieces = split_name(full_pattern);
  const std::string pattern = std::string(pieces.name) + std::string(pieces.extension);
  if (pattern.empty()) return entries;
  // A bare pattern such as "*.txt" has an empty directory piece and searches the current
  // directory.
  std::string host_directory = host_of(pieces.directory.empty() ? "." : pieces.directory);
  if (host_directory.empty()) return entries;
  if (host_directory.back() != '/') host_directory += '/';

  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(host_directory.c_str()), closedir);
  if (!directory) return entries;
  // Dot entries are dropped only under a drive root. Elsewhere they must still match the pattern,
  // so "*" keeps them and "*.txt" does not.
  const bool with_dot_entries = !is_drive_root(pieces.directory);
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (is_dot_entry(name) && !with_dot_entries) continue;
    if (!wildcard_match(pattern, name)) continue;
    struct stat st {};
    const std::string host = host_directory + entry->d_name;
    // An entry that stat cannot read counts as a file rather than being left out.
    const bool is_directory = stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.push_back(DirectoryEntry{std::string(name), is_directory});
  }
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    const bool a_dot = is_dot_entry(a.name);
    const bool b_dot = is_dot_entry(b.name);
    // Dot entries sort before all others.
    if (a_dot != b_dot) return a_dot;
    const std::string fa = folded(a.name);
    const std::string fb = folded(b.name);
    // Names that are equal apart from case are ordered by their exact bytes, so the order is
    // total: "A.txt" comes before "a.txt".
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return entries;
}

}  // namespace glint::player
