// Writing a file without destroying the old one: the data goes to a new
// temporary file in the same directory, which replaces the target only when
// everything was written. Where the file system allows, the temporary file
// has no name at all (O_TMPFILE) until it is linked in place, so a process
// killed at any moment leaves nothing behind; elsewhere it is a hidden name
// (unpredictable, created exclusively, so a planted symbolic link is never
// followed).
#pragma once

#include <cstdio>
#include <string>

namespace glint::platform {

struct SafeOutput {
  FILE* file = nullptr;    // write here
  std::string target;      // the name asked for
  std::string temporary;   // the name written (never shown to users): a
                           // /proc/self/fd path for a file without a name
  bool anonymous = false;  // created with O_TMPFILE: nothing to remove

  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();  // abandons an output that was not committed
};

// Creates the temporary file for `target`. False when the directory cannot
// hold it (missing, not writable) or the target is a directory.
bool safe_output_open(SafeOutput& output, const std::string& target);

// Flushes, closes and renames over the target. False (and the temporary
// removed, the target untouched) when any write or the rename failed.
bool safe_output_commit(SafeOutput& output);

// Closes and removes the temporary file; the target stays as it was.
void safe_output_abandon(SafeOutput& output);

}  // namespace glint::platform
