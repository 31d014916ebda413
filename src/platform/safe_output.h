// Writing a file without destroying the old one: the data goes to a new
// temporary file in the same directory (unpredictable name, created
// exclusively, so a planted symbolic link is never followed), which replaces
// the target only when everything was written.
#pragma once

#include <cstdio>
#include <string>

namespace glint::platform {

struct SafeOutput {
  FILE* file = nullptr;   // write here
  std::string target;     // the name asked for
  std::string temporary;  // the name written (never shown to users)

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
