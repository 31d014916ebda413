// What a still-image loader could not do, beside its result code: the data
// ended inside the picture (the rows before it are kept), or the file uses a
// feature this library does not decode (named, for the caller's message).
// The note belongs to the calling thread and describes its last load; the
// media input reads it after each load to tell callers about damaged frames.
#pragma once

#include <cstdint>

namespace image {

enum class LoadDamage : uint8_t {
  none,
  cut,          // the data ends at row rows_done of rows
  undecodable,  // reason names the feature or fault
};

struct LoadNote {
  LoadDamage damage = LoadDamage::none;
  int32_t rows_done = 0;
  int32_t rows = 0;
  char reason[160] = {};
};

// Called by the loader's entry point before it reads anything.
void clear_load_note();
// The first note of a load is kept: later faults are its consequences.
void note_cut(int32_t rows_done, int32_t rows);
void note_undecodable(const char* format, ...) __attribute__((format(printf, 1, 2)));
const LoadNote& last_load_note();

}  // namespace image
