// 24-bit rows to 32-bit words (pixel_rows.h).
#include "media/input/pixel_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace media {

void widen_24bit_row_plain(const uint8_t* in, uint32_t* out, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, in += 3)
    out[x] = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Four pixels a step: 16 bytes are loaded for the 12 used, so the loop
// stops while at least 16 bytes of the row remain; the rest goes plain.
__attribute__((target("ssse3"))) uint32_t widen_ssse3(const uint8_t* in, uint32_t* out,
                                                      uint32_t width) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  uint32_t x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * size_t(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(bytes, order));
  }
  return x;
}

bool have_ssse3() {
  static const bool present = __builtin_cpu_supports("ssse3") != 0;
  return present;
}

}  // namespace
#endif

void widen_24bit_row(const uint8_t* in, uint32_t* out, uint32_t width) {
  uint32_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_ssse3()) x = widen_ssse3(in, out, width);
#endif
  widen_24bit_row_plain(in + 3 * size_t(x), out + x, width - x);
}

}  // namespace media
