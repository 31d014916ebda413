// Damaged frames of one run (decode or convert): each is named on standard
// error in one line when the run ends, and the exit status tells that the
// outputs hold damaged frames (3), or with --strict the first one fails
// the run (1, nothing left behind).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "orxutil/gfile.h"

namespace orx {

struct FrameDamage {
  bool strict = false;  // --strict: the first damaged frame fails the run
  std::vector<std::string> lines;
};

// The run's damage record: one per process, as the status log is.
inline FrameDamage& frame_damage() {
  static FrameDamage damage;
  return damage;
}

// Asks the media input whether the frame just delivered (number `number`,
// 1-based) was damaged; true when the run goes on.
inline bool note_damage(GFile* gfile, uint32_t number, const char* input, FrameDamage& damage) {
  char reason[512];
  if (GFileFrameDamage(gfile, reason, sizeof reason) == GFILE_DAMAGE_NONE) return true;
  damage.lines.push_back(std::string("orx: ") + input + ": frame " + std::to_string(number) + ": " +
                         reason);
  return !damage.strict;
}

// Names every damaged frame on standard error.
inline void print_damage(const FrameDamage& damage) {
  for (const std::string& line : damage.lines) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace orx
