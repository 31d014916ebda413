// Sample conversion: decoded TIFF rows into the image's rows.
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "image/image_validate.h"
#include "image/tiff/tiff_pixels.h"

namespace image::tiff {

namespace {

// Horizontal differencing undone on one row of byte samples. The running
// sums of the common pixel sizes stay in registers: reading back each byte
// just stored would make every byte wait for the store before it.
template <size_t kSamples>
void undo_byte_predictor_fixed(uint8_t* row, size_t row_bytes) {
  // Running value of each channel; after a full pixel is added it holds that pixel's decoded
  // bytes, which the next pixel adds to.
  uint8_t sum[kSamples];
  for (size_t c = 0; c < kSamples; ++c) sum[c] = row[c];
  size_t i = kSamples;
  for (; i + kSamples <= row_bytes; i += kSamples)
    for (size_t c = 0; c < kSamples; ++c) row[i + c] = sum[c] = uint8_t(sum[c] + row[i + c]);
  // A partial last pixel still adds channel by channel. For kSamples 3 and row_bytes 8, the loop
  // above handles bytes 3 to 5, and bytes 6 and 7 take sum[0] and sum[1].
  for (size_t c = 0; i < row_bytes; ++i, ++c) row[i] = uint8_t(sum[c] + row[i]);
}

void undo_byte_predictor(uint8_t* row, size_t row_bytes, size_t samples) {
  // A row of one pixel or less has no left neighbour to add. This also keeps the fixed versions
  // from reading sum[c] past a row shorter than a pixel.
  if (row_bytes <= samples) return;
  switch (samples) {
    case 1: return undo_byte_predictor_fixed<1>(row, row_bytes);
    case 2: return undo_byte_predictor_fixed<2>(row, row_bytes);
    case 3: return undo_byte_predictor_fixed<3>(row, row_bytes);
    case 4: return undo_byte_predictor_fixed<4>(row, row_bytes);
    default:
      // Other sample counts add straight from memory, so each byte waits on the store `samples`
      // bytes before it.
      for (size_t i = samples; i < row_bytes; ++i) row[i] = uint8_t(row[i] + row[i - samples]);
  }
}

}  // namespace

void undo_predictor(std::span<uint8_t> rows, size_t row_bytes, uint32_t samples,
                    uint32_t sample_bytes, bool big_endian) {
  // Only whole rows are undone; a trailing partial row is left as it is, and a zero row_bytes
  // undoes nothing.
  const size_t count = row_bytes ? rows.size() / row_bytes : 0;
  const size_t s = samples;
  for (size_t r = 0; r < count; ++r) {
    uint8_t* row = rows.data() + r * row_bytes;
    // 16-bit samples are added as whole values in the file's byte order, so carries cross from the
    // low byte into the high byte. Big-endian 01 FF plus 00 02 gives 02 01.
    if (sample_bytes == 2) {
      const size_t values = row_bytes / 2;
      // `s` counts 16-bit values here, not bytes; the first pixel is kept and an odd trailing byte
      // is ignored.
      for (size_t i = s; i < values; ++i) {
        uint8_t* p = row + 2 * i;
        const uint8_t* q = row + 2 * (i - s);
        if (big_endian) {
          const uint16_t v = uint16_t((p[0] << 8 | p[1]) + (q[0] << 8 | q[1]));
          p[0] = uint8_t(v >> 8);
          p[1] = uint8_t(v);
        } else {
          const uint16_t v = uint16_t((p[1] << 8 | p[0]) + (q[1] << 8 | q[0]));
          p[0] = uint8_t(v);
          p[1] = uint8_t(v >> 8);
        }
      }
    } else {
      // Every other sample size is differenced byte by byte, with `s` as the distance in bytes.
      undo_byte_predictor(row, row_bytes, s);
    }
  }
}

namespace {

// The first `count` 16-bit samples of `src` rounded to 8 bits.
const uint8_t* narrowed(const uint8_t* src, size_t count, bool big_endian,
                        std::vector<uint8_t>& narrow) {
  // The buffer only grows, so one buffer serves row after row without reallocating.
  if (narrow.size() < count) narrow.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = src + 2 * i;
    narrow[i] = narrow_sample(big_endian ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]));
  }
  return narrow.data();
}

// 16-bit CMYK: the light the inks leave is worked out at 16 bits, then
// rounded to 8.
void store_wide_cmyk(const uint8_t* src, const RowFormat& f, uint8_t* dst, int32_t columns) {
  const auto sample = [&](const uint8_t* p) {
    return uint64_t(f.big_endian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
  };
  const size_t pixel = 2 * size_t(f.samples);
  for (int32_t x = 0; x < columns; ++x) {
    const uint8_t* p = src + size_t(x) * pixel;
    // The black sample (fourth, at byte 6) gives the light left after black.
    const uint64_t k = 65535 - sample(p + 6);
    // Output is B, G, R: c 0 (cyan) goes to dst[2]. With C and K both 0, (65535*65535+32767)/65535
    // is 65535, full intensity before narrowing.
    for (int c = 0; c < 3; ++c)
      dst[3 * x + 2 - c] =
          narrow_sample(uint32_t((k * (65535 - sample(p + 2 * c)) + 32767) / 65535));
  }
}

}  // namespace

void store_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y, int32_t left,
               int32_t columns, std::vector<uint8_t>& narrow) {
  uint8_t* row = image_row(image, y);
  // Wide CMYK is converted at 16 bits before any narrowing, so the product keeps its precision.
  if (f.wide && f.layout == Layout::cmyk) {
    store_wide_cmyk(src, f, row + 3 * size_t(left), columns);
    return;
  }
  // Other wide rows are narrowed first; src then points into `narrow`, one byte per sample.
  if (f.wide) src = narrowed(src, size_t(columns) * f.samples, f.big_endian, narrow);
  switch (f.layout) {
    case Layout::bilevel: {
      const uint8_t flip = f.invert ? 0xFF : 0x00;
      // When the destination starts on a byte boundary, whole bytes are copied; otherwise bits are
      // placed one at a time below.
      if ((left & 7) == 0) {
        const size_t whole = size_t(columns) >> 3;
        uint8_t* dst = row + (left >> 3);
        for (size_t i = 0; i < whole; ++i) dst[i] = src[i] ^ flip;
        const int rest = columns & 7;
        if (rest) {
          // Only the top `rest` bits are replaced: with rest 3 the mask is 0xE0, and the low 5
          // bits of dst keep their pixels.
          const uint8_t mask = uint8_t(0xFF << (8 - rest));
          dst[whole] = uint8_t((dst[whole] & ~mask) | ((src[whole] ^ flip) & mask));
        }
        return;
      }
      for (int32_t x = 0; x < columns; ++x) {
        // Source bits are read most significant first; the destination bit d = left + x may sit
        // anywhere in its byte.
        const int bit = ((src[x >> 3] ^ flip) >> (7 - (x & 7))) & 1;
        const int32_t d = left + x;
        const uint8_t m = uint8_t(0x80 >> (d & 7));
        row[d >> 3] = uint8_t(bit ? row[d >> 3] | m : row[d >> 3] & ~m);
      }
      return;
    }
    case Layout::crumbs:
      for (int32_t x = 0; x < columns; ++x)
        row[left + x] = uint8_t((src[x >> 2] >> (6 - 2 * (x & 3))) & 3);
      return;
    case Layout::nibbles:
      for (int32_t x = 0; x < columns; ++x)
        row[left + x] = uint8_t((x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4);
      return;
    case Layout::bytes:
      if (f.samples == 1) {
        std::memcpy(row + left, src, size_t(columns));
      } else {
        // Only the first sample of each pixel is kept.
        for (int32_t x = 0; x < columns; ++x) row[left + x] = src[size_t(x) * f.samples];
      }
      return;
    case Layout::words: {
      uint8_t* dst = row + 2 * size_t(left);
      const uint16_t flip = f.invert ? 0xFFFF : 0;
      for (int32_t x = 0; x < columns; ++x) {
        const uint8_t* p = src + 2 * size_t(x) * f.samples;
        const uint16_t v =
            uint16_t((f.big_endian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0])) ^ flip);
        // Stored little-endian whatever the file's order, after inversion flips all 16 bits.
        dst[2 * x] = uint8_t(v);
        dst[2 * x + 1] = uint8_t(v >> 8);
      }
      return;
    }
    case Layout::rgb: {
      uint8_t* dst = row + 3 * size_t(left);
      const uint32_t s = f.samples;
      for (int32_t x = 0; x < columns; ++x) {
        const uint8_t* p = src + size_t(x) * s;
        // The first three samples go out as B, G, R; extra samples such as alpha are skipped by
        // the stride s.
        dst[3 * x] = p[2];
        dst[3 * x + 1] = p[1];
        dst[3 * x + 2] = p[0];
      }
      return;
    }
    case Layout::cmyk: {
      // Ink removes light: each channel is what cyan (magenta, yellow) and
      // black leave of white, rounded.
      uint8_t* dst = row + 3 * size_t(left);
      const uint32_t s = f.samples;
      for (int32_t x = 0; x < columns; ++x) {
        const uint8_t* p = src + size_t(x) * s;
        // With K 255, k is 0 and every channel is black; with C 255 and K 0, dst[2] is
        // (255*0+127)/255, 0.
        const uint32_t k = 255u - p[3];
        dst[3 * x] = uint8_t((k * (255u - p[2]) + 127) / 255u);
        dst[3 * x + 1] = uint8_t((k * (255u - p[1]) + 127) / 255u);
        dst[3 * x + 2] = uint8_t((k * (255u - p[0]) + 127) / 255u);
      }
      return;
    }
  }
}

void store_rgb_row_undoing_predictor(const uint8_t* src, ImageRecord& image, int32_t y,
                                     int32_t left, int32_t columns) {
  uint8_t* dst = image_row(image, y) + 3 * size_t(left);
  // Running sums; the differencing restarts at zero on each row.
  uint8_t red = 0, green = 0, blue = 0;
  int32_t x = 0;
#ifdef __SSE2__
  // Four pixels (12 bytes) a step in 16-byte loads and stores: the last
  // pixel's sums carried in, prefix sums over the four by two shifted adds,
  // red and blue swapped by shifts and masks. The 4 bytes past the group
  // are read and written over by the next step; the loop stops while 16
  // bytes of both rows remain.
  const __m128i low3 = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Byte masks for the first slot of each of four 3-byte pixels; the shifts below give the second
  // and third slots.
  const __m128i first_slots = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0);
  const __m128i second_slots = _mm_slli_si128(first_slots, 1);
  const __m128i third_slots = _mm_slli_si128(first_slots, 2);
  __m128i carry = _mm_setzero_si128();
  for (; x + 6 <= columns; x += 4, src += 12, dst += 12) {
    __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), carry);
    // After the two shifted adds each pixel holds itself plus the pixels before it in the group:
    // pixel 3 gets p3+p2, then (p1+p0).
    v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
    // Pixel 3's totals (bytes 9 to 11) move to bytes 0 to 2. Added to the next load, they reach
    // only its first pixel, and the prefix adds spread them.
    carry = _mm_and_si128(_mm_srli_si128(v, 9), low3);
    const __m128i swapped =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_si128(v, 2), first_slots),
                                  _mm_and_si128(v, second_slots)),
                     _mm_and_si128(_mm_slli_si128(v, 2), third_slots));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), swapped);
  }
  // The scalar tail carries on from the last group's totals.
  const uint32_t last = uint32_t(_mm_cvtsi128_si32(carry));
  red = uint8_t(last);
  green = uint8_t(last >> 8);
  blue = uint8_t(last >> 16);
#endif
  for (; x < columns; ++x, src += 3, dst += 3) {
    red = uint8_t(red + src[0]);
    green = uint8_t(green + src[1]);
    blue = uint8_t(blue + src[2]);
    dst[0] = blue;
    dst[1] = green;
    dst[2] = red;
  }
}

void store_alpha_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y,
                     int32_t left, int32_t columns, std::vector<uint8_t>& narrow) {
  // Only rgb layouts with at least four samples have an alpha sample; otherwise the alpha row is
  // left untouched.
  if (f.layout != Layout::rgb || f.samples < 4) return;
  if (f.wide) src = narrowed(src, size_t(columns) * f.samples, f.big_endian, narrow);
  uint8_t* row = image_row(image, y) + left;
  for (int32_t x = 0; x < columns; ++x) row[x] = src[size_t(x) * f.samples + 3];
}

void reverse_bits(std::span<uint8_t> bytes) {
  // Built at compile time: bit b moves to bit 7-b, so 0x01 becomes 0x80 and 0x03 becomes 0xC0.
  static constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      t[size_t(i)] = uint8_t(r);
    }
    return t;
  }();
  for (uint8_t& b : bytes) b = kReversed[b];
}

}  // namespace image::tiff
