// The same-file guard for a command that writes many files into one
// directory. The library's check resolves letter case by listing the
// directory whenever a name does not exist as spelled, which for a fresh
// output name is every time: with the run's own staged files piling up in
// the directory, a decode of n frames listed about n^2 / 2 entries. Here the
// directory is listed once, when the run starts, and the library's check is
// asked only about the names that could be the input: those already there
// in some letter case, and the input's own last component.
#pragma once

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <string>
#include <unordered_set>

#include "orxutil/orxutil.h"

namespace orx {

struct OutputNameGuard {
  const char* input = nullptr;
  std::string input_last;                    // the input's last name component
  std::unordered_set<std::string> existing;  // the directory's entries, lower case
  bool listed = false;  // false: every name goes to the library's check
};

inline std::string lower_case(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lists `directory` once. Names with a drive or backslashes, which the
// library maps through its drive table, keep the full check for every file.
inline void output_name_guard_start(OutputNameGuard& guard, const char* input,
                                    const std::string& directory) {
  guard.input = input;
  const std::string name = input ? input : "";
  const size_t slash = name.find_last_of("/\\");
  guard.input_last = slash == std::string::npos ? name : name.substr(slash + 1);
  guard.existing.clear();
  guard.listed = false;
  const bool plain = directory.find('\\') == std::string::npos &&
                     !(directory.size() >= 2 && std::isalpha(static_cast<unsigned char>(directory[0])) &&
                       directory[1] == ':');
  if (!plain) return;
  DIR* d = opendir(directory.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) guard.existing.insert(lower_case(e->d_name));
  closedir(d);
  guard.listed = true;
}

// 1 when `file_name` in the directory (at `path`) is not the input, 0 (after
// the library's message) when it is, as CheckForDup answers.
inline int output_name_differs(const OutputNameGuard& guard, const std::string& file_name,
                               const std::string& path) {
  const bool may_be_input = !guard.listed || guard.existing.count(lower_case(file_name)) != 0 ||
                            guard.input_last.empty() || guard.input_last == "." ||
                            guard.input_last == ".." ||
                            strcasecmp(guard.input_last.c_str(), file_name.c_str()) == 0;
  return may_be_input ? CheckForDup(guard.input, path.c_str()) : 1;
}

}  // namespace orx
