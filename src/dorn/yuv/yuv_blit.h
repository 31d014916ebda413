// Converting a rectangle of YUV planes (chrominance at half resolution in
// both directions, optional alpha) to 32-bit pixels, with the doubling modes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dorn::yuv {

struct Source {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  const uint8_t* alpha = nullptr;  // null: the fourth byte is 0
  ptrdiff_t y_pitch = 0, uv_pitch = 0, alpha_pitch = 0;
  uint32_t width = 0, height = 0;  // the planes' valid area (luminance samples)
};

// Destination size in pixels of a source rectangle under a doubling mode:
// 1, 2 double the height, 3 the width, 4, 5 both; 6 spreads the rows over
// twice the height, writing every second one.
inline uint32_t doubled_width(uint32_t width, uint32_t mode) {
  return mode >= 3 && mode <= 5 ? width * 2 : width;
}
inline uint32_t doubled_height(uint32_t height, uint32_t mode) {
  return mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6 ? height * 2 : height;
}

// Converts the rectangle (sx, sy, w, h) of the planes, clipped to their
// valid area, to `first` (the destination's top-left pixel; any alignment)
// whose rows are `pitch` bytes apart (negative: upward). Returns false when
// scratch memory is short (nothing or part written).
bool blit(const Source& source, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h, uint8_t* first,
          ptrdiff_t pitch, uint32_t mode) noexcept;

// The chrominance terms (8.8, the rounding bias of the final shift
// included) of source columns sx .. sx + n - 1, one entry per luminance
// column so the row loop needs no index arithmetic; u and v are the
// chrominance row.
void expand_chroma(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                   int32_t* g, int32_t* b) noexcept;
#if defined(__SSE2__)
// The same, eight samples at a time (the rest plainly); the same values.
void expand_chroma_sse2(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                        int32_t* g, int32_t* b) noexcept;
#endif
// The form blit uses.
void expand_chroma_fast(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                        int32_t* g, int32_t* b) noexcept;

// The plain row loop, exposed for the benchmark and tests: n pixels from
// luminance `y`, the chrominance terms per pixel (8.8, rounding included),
// alpha or null.
void convert_row(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                 const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept;
#if defined(__SSE2__)
// The same row eight pixels at a time (the rest plainly); the same bytes.
void convert_row_sse2(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                      const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept;
#endif
// The form blit uses: SSE2 where the machine has it, else the plain loop.
void convert_row_fast(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                      const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept;

}  // namespace dorn::yuv
