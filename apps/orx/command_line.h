// What every orx command shares on its command line: --help, file names
// taken from anywhere among the options (so an unknown option is the first
// thing named), one rule for replacing existing files, and output checks
// that give the system's reason.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orxutil/status.h"

namespace orx {

inline bool is_help_word(const char* word) {
  return !std::strcmp(word, "--help") || !std::strcmp(word, "-h");
}

inline bool has_help_word(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (is_help_word(argv[i])) return true;
  return false;
}

// The option words of one command: those that take a value and those that
// stand alone. Words starting with '/' are switches and pass through.
struct OptionWords {
  std::vector<const char*> with_value;
  std::vector<const char*> alone;
};

inline bool is_listed(const std::vector<const char*>& list, const char* word) {
  for (const char* w : list)
    if (!std::strcmp(w, word)) return true;
  return false;
}

// Whether `word` fills the next file name slot: every word that is not an
// option does while fewer than `wanted` names were seen (so "/tmp/a.png"
// is a name), after that only words that are not slash switches.
inline bool is_file_name_word(const char* word, size_t names_seen, size_t wanted) {
  if (word[0] == '-' && word[1] != '\0') return false;
  return names_seen < wanted || word[0] != '/';
}

inline std::string names_given(size_t count) {
  return std::to_string(count) + (count == 1 ? " file name given" : " file names given");
}

// Splits the words after the command into file names (in order) and the
// rest (options with their values, switches). The first word that looks
// like an option but is none of `words` is named in `error`, before any
// file name is looked at.
inline bool split_command_line(int argc, char** argv, const OptionWords& words, size_t wanted,
                               std::vector<char*>& names, std::vector<char*>& rest,
                               const char* command, std::string& error) {
  for (int i = 0; i < argc; ++i) {
    char* a = argv[i];
    if (is_file_name_word(a, names.size(), wanted)) {
      names.push_back(a);
    } else if (a[0] == '/') {
      rest.push_back(a);
    } else if (a[0] == '-' && a[1] != '\0') {
      if (is_listed(words.alone, a)) {
        rest.push_back(a);
      } else if (is_listed(words.with_value, a)) {
        rest.push_back(a);
        if (i + 1 < argc) rest.push_back(argv[++i]);
      } else {
        error = std::string("unknown option '") + a + "' (orx " + command + " --help lists them)";
        return false;
      }
    }
  }
  return true;
}

inline bool is_force_word(const char* word) {
  return !std::strcmp(word, "--force") || !std::strcmp(word, "-y");
}

// Whether `name` may be replaced: always when it is not there or with
// --force; otherwise a question on the terminal, and no without one, so
// batch runs never overwrite silently.
inline bool may_replace(const std::string& name, bool force) {
  struct stat info {};
  if (force || stat(name.c_str(), &info) != 0) return true;
  if (StatusAsk(("File " + name + " exists, overwrite?").c_str(), 1)) return true;
  std::fprintf(stderr, "orx: %s exists (--force replaces it)\n", name.c_str());
  return false;
}

// Refuses an output that is a directory or lies in a directory that cannot
// take it, with the system's reason, before any work is done.
inline bool output_place_ok(const std::string& output) {
  struct stat info {};
  if (stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output.c_str(), std::strerror(EISDIR));
    return false;
  }
  const size_t slash = output.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : output.substr(0, slash);
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace orx
