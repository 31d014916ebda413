#include "image/load_note.h"

#include <cstdarg>
#include <cstdio>

namespace image {

namespace {
thread_local LoadNote note;
}

void clear_load_note() { note = LoadNote{}; }

void note_cut(int32_t rows_done, int32_t rows) {
  if (note.damage != LoadDamage::none) return;
  note.damage = LoadDamage::cut;
  note.rows_done = rows_done < 0 ? 0 : rows_done;
  note.rows = rows;
  std::snprintf(note.reason, sizeof note.reason, "data ends at row %d of %d", int(note.rows_done),
                int(rows));
}

void note_undecodable(const char* format, ...) {
  if (note.damage != LoadDamage::none) return;
  note.damage = LoadDamage::undecodable;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(note.reason, sizeof note.reason, format, arguments);
  va_end(arguments);
}

const LoadNote& last_load_note() { return note; }

}  // namespace image
