/*
 * Checks a header's frame count and picture size against limits, turns each refusal reason into
 * text, and keeps the last reason per thread for the C function GlintOpenError.
 * set_last_open_error stores into a thread_local, so GlintOpenError reports only what was stored
 * on the calling thread.
 */
#include "glinter/open_checks.h"

namespace glint::glinter {

namespace {

thread_local OpenError last_error = OpenError::none;

}  // namespace

// Tests run in order and the first failure is returned, so a header with zero frames and zero
// width reports no_frames.
OpenError check_header(const Glint& header, const GlintLimits& limits) {
  if (header.frame_count == 0) return OpenError::no_frames;
  if (header.width == 0) return OpenError::zero_width;
  if (header.height == 0) return OpenError::zero_height;
  // The caller receives the displayed picture: an interlaced or doubled one
  // is twice as high as stored.
  const uint32_t geometry = header.header_flags & (GLINT_HEADER_INTERLACED | GLINT_HEADER_DOUBLED);
  // Only one of the two flags doubles the height; both set together leave it as stored. Example: a
  // stored height of 300 with only the interlaced flag shows as 600.
  const bool twice = geometry == GLINT_HEADER_INTERLACED || geometry == GLINT_HEADER_DOUBLED;
  const uint64_t shown_height = uint64_t(header.height) * (twice ? 2 : 1);
  if (header.width > limits.max_side) return OpenError::width_too_large;
  if (shown_height > limits.max_side) return OpenError::height_too_large;
  // Width 32,768 times height 8,192 is exactly 2^28 and passes; one more row is refused.
  if (uint64_t(header.width) * shown_height > limits.max_area) return OpenError::area_too_large;
  return OpenError::none;
}

const char* open_error_text(OpenError error) {
  switch (error) {
    case OpenError::none:
      return "";
    case OpenError::no_file:
      return "No such file";
    case OpenError::cannot_open:
      return "cannot be opened";
    case OpenError::not_glinter:
      return "not a Glinter file";
    case OpenError::no_frames:
      return "frame count is 0";
    case OpenError::zero_width:
      return "width is 0";
    case OpenError::zero_height:
      return "height is 0";
    case OpenError::width_too_large:
      return "width is larger than 32768";
    case OpenError::height_too_large:
      return "height is larger than 32768";
    case OpenError::area_too_large:
      return "picture is larger than 2^28 pixels";
    case OpenError::tables_past_end:
      return "frame table runs past the end";
    case OpenError::trees_past_end:
      return "tree data runs past the end";
    case OpenError::trees_damaged:
      return "trees are damaged";
    case OpenError::frames_past_end:
      return "frame data runs past the end";
    case OpenError::out_of_memory:
      return "out of memory";
  }
  // Reached only for a value outside the named reasons.
  return "";
}

void set_last_open_error(OpenError error) { last_error = error; }

}  // namespace glint::glinter

extern "C" ORX_API const char* GlintOpenError(void) {
  return glint::glinter::open_error_text(glint::glinter::last_error);
}
