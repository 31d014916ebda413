// What GlintOpen checks in a file before it trusts it, and why it refused:
// one named reason per field, kept per thread for GlintOpenError.
#pragma once

#include <cstdint>

#include "orxutil/glint.h"

namespace glint::glinter {

enum class OpenError {
  none,
  no_file,      // the name does not exist
  cannot_open,  // exists but cannot be opened or is not a regular file
  not_glinter,  // header missing or wrong magic
  no_frames,    // frame count 0: nothing to show, a ring frame would loop for ever
  zero_width,
  zero_height,
  width_too_large,
  height_too_large,
  area_too_large,
  tables_past_end,  // the frame size and type tables
  trees_past_end,
  trees_damaged,
  frames_past_end,  // the frame records
  out_of_memory,
};

// Sizes a header may claim. Beyond them a file is refused as damaged: a
// side of 32,768 and 2^28 pixels are far beyond any real animation and keep
// every buffer and block count in 32 bits.
struct GlintLimits {
  uint32_t max_side = 32768;              // displayed width and height
  uint64_t max_area = uint64_t(1) << 28;  // displayed pixels of a picture
};

// Checks the picture size and frame count of a header already copied into
// the record (height as stored, before interlacing doubles it).
OpenError check_header(const Glint& header, const GlintLimits& limits = {});

// The text for a reason ("" for none).
const char* open_error_text(OpenError error);

// The reason of the last GlintOpen on this thread.
void set_last_open_error(OpenError error);

}  // namespace glint::glinter
