// Upsampling (each sample repeated over the pixels it covers) and colour
// conversion of decoded samples into the destination's rows.
#include <algorithm>
#include <cstring>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

// Fixed-point YCbCr -> RGB with 16 fractional bits, rounded as the common
// decoders round, so that results agree with theirs exactly.
constexpr int32_t kCrToR = 91881;   // 1.40200
constexpr int32_t kCbToG = 22554;   // 0.34414
constexpr int32_t kCrToG = 46802;   // 0.71414
constexpr int32_t kCbToB = 116130;  // 1.77200
constexpr int32_t kHalf = 1 << 15;

inline uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void ycc_to_rgb(int32_t y, int32_t cb, int32_t cr, uint8_t& r, uint8_t& g, uint8_t& b) {
  cb -= 128;
  cr -= 128;
  r = clamp255(y + ((kCrToR * cr + kHalf) >> 16));
  g = clamp255(y + ((-kCbToG * cb - kCrToG * cr + kHalf) >> 16));
  b = clamp255(y + ((kCbToB * cb + kHalf) >> 16));
}

// x * y / 255, rounded.
inline uint8_t mul255(int32_t x, int32_t y) {
  const int32_t t = x * y + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// The samples of component `c` for picture row y, widened to the picture's
// width into `scratch` unless they already have it.
const uint8_t* component_row(const Decoder& d, const Component& c, int32_t y, int32_t mcu_row,
                             int32_t width, uint8_t* scratch) {
  const int32_t local = int32_t(int64_t(y) * c.v / d.v_max) - mcu_row * c.v * 8;
  const uint8_t* row = c.plane.get() + int64_t(local) * c.plane_stride;
  if (c.h == d.h_max) return row;
  if (c.h * 2 == d.h_max) {
    for (int32_t x = 0; x < width; ++x) scratch[x] = row[x >> 1];
  } else {
    for (int32_t x = 0; x < width; ++x) scratch[x] = row[int64_t(x) * c.h / d.h_max];
  }
  return scratch;
}

// The per-sample terms of the conversion, as tables, and a clamp table: the
// conversion of a pixel is then three look-ups and three additions.
struct YccTables {
  int16_t cr_r[256];
  int16_t cb_b[256];
  int32_t cb_g[256];       // times 65536
  int32_t cr_g[256];       // times 65536, with the rounding half
  uint8_t limit[256 * 3];  // limit[256 + v] = v clamped to 0..255, v in -256..511
};

constexpr YccTables make_ycc_tables() {
  YccTables t{};
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t c = i - 128;
    t.cr_r[i] = int16_t((kCrToR * c + kHalf) >> 16);
    t.cb_b[i] = int16_t((kCbToB * c + kHalf) >> 16);
    t.cb_g[i] = -kCbToG * c;
    t.cr_g[i] = -kCrToG * c + kHalf;
  }
  for (int32_t v = -256; v < 512; ++v) t.limit[256 + v] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  return t;
}

constexpr YccTables kYcc = make_ycc_tables();

// YCbCr rows with chrominance at full width (step 1) or half width (step
// 2, each chrominance sample covering two pixels).
template <int kStep, bool kBgr>
void ycc_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* o, int32_t width) {
  constexpr int ri = kBgr ? 2 : 0, bi = kBgr ? 0 : 2;
  const uint8_t* limit = kYcc.limit + 256;
  int32_t x = 0;
  for (int32_t cx = 0; x + kStep <= width; ++cx) {
    const int32_t r = kYcc.cr_r[cr[cx]], b = kYcc.cb_b[cb[cx]];
    const int32_t g = (kYcc.cb_g[cb[cx]] + kYcc.cr_g[cr[cx]]) >> 16;
    for (int k = 0; k < kStep; ++k, ++x, o += 3) {
      const int32_t luma = y[x];
      o[ri] = limit[luma + r];
      o[1] = limit[luma + g];
      o[bi] = limit[luma + b];
    }
  }
  if (x < width) {  // an odd last pixel
    const int32_t cx = x / kStep;
    const int32_t luma = y[x];
    o[ri] = limit[luma + kYcc.cr_r[cr[cx]]];
    o[1] = limit[luma + ((kYcc.cb_g[cb[cx]] + kYcc.cr_g[cr[cx]]) >> 16)];
    o[bi] = limit[luma + kYcc.cb_b[cb[cx]]];
  }
}

// The common layouts: luminance at full width and both chrominance
// components at full or half width. False when the layout is another.
bool ycc_fast(const Decoder& d, const JpegDestination& out, int32_t y, int32_t mcu_row,
              int32_t width) {
  const Component &cy = d.components[0], &cb = d.components[1], &cr = d.components[2];
  if (cy.h != d.h_max || cb.h != cr.h || cb.v != cr.v) return false;
  const int step = d.h_max / cb.h;
  if (cb.h * step != d.h_max || step > 2) return false;
  auto row = [&](const Component& c) {
    const int32_t local = int32_t(int64_t(y) * c.v / d.v_max) - mcu_row * c.v * 8;
    return c.plane.get() + int64_t(local) * c.plane_stride;
  };
  uint8_t* o = out.top_row + int64_t(y) * out.stride;
  const bool bgr = out.pixels == JpegPixels::bgr;
  const uint8_t *luma = row(cy), *blue = row(cb), *red = row(cr);
  if (step == 1) {
    const int32_t done = use_avx2() ? ycc_row_full_avx2(luma, blue, red, o, width, bgr) : 0;
    (bgr ? ycc_row<1, true> : ycc_row<1, false>)(luma + done, blue + done, red + done,
                                                 o + 3 * done, width - done);
    return true;
  }
  const int32_t done = use_avx2() ? ycc_row_half_avx2(luma, blue, red, o, width, bgr) : 0;
  (bgr ? ycc_row<2, true> : ycc_row<2, false>)(luma + done, blue + done / 2, red + done / 2,
                                               o + 3 * done, width - done);
  return true;
}

}  // namespace

void convert_row(Conversion conversion, const uint8_t* const* s, uint8_t* o, int32_t width,
                 bool bgr) {
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  switch (conversion) {
    case Conversion::grey:
      std::memcpy(o, s[0], size_t(width));
      break;
    case Conversion::ycbcr:
      for (int32_t x = 0; x < width; ++x, o += 3)
        ycc_to_rgb(s[0][x], s[1][x], s[2][x], o[ri], o[1], o[bi]);
      break;
    case Conversion::rgb:
      for (int32_t x = 0; x < width; ++x, o += 3) {
        o[ri] = s[0][x];
        o[1] = s[1][x];
        o[bi] = s[2][x];
      }
      break;
    case Conversion::cmyk:  // ink amounts: more is darker
      for (int32_t x = 0; x < width; ++x, o += 3) {
        const int32_t k = 255 - s[3][x];
        o[ri] = mul255(255 - s[0][x], k);
        o[1] = mul255(255 - s[1][x], k);
        o[bi] = mul255(255 - s[2][x], k);
      }
      break;
    case Conversion::cmyk_inverted:  // stored as 255 - ink
      for (int32_t x = 0; x < width; ++x, o += 3) {
        const int32_t k = s[3][x];
        o[ri] = mul255(s[0][x], k);
        o[1] = mul255(s[1][x], k);
        o[bi] = mul255(s[2][x], k);
      }
      break;
    case Conversion::ycck:
      // Y, Cb, Cr code the ink of cyan, magenta and yellow as if it were
      // red, green and blue; black is stored inverted, as in Adobe CMYK.
      for (int32_t x = 0; x < width; ++x, o += 3) {
        uint8_t r, g, b;
        ycc_to_rgb(s[0][x], s[1][x], s[2][x], r, g, b);
        const int32_t k = s[3][x];
        o[ri] = mul255(255 - r, k);
        o[1] = mul255(255 - g, k);
        o[bi] = mul255(255 - b, k);
      }
      break;
  }
}

void convert_rows(Decoder& d, Conversion conversion, const JpegDestination& out, int32_t first,
                  int32_t last, int32_t mcu_row) {
  const int32_t width = std::min(out.width, d.width);
  last = std::min({last, out.height, d.height});
  const int n = d.component_count;
  const bool bgr = out.pixels == JpegPixels::bgr;
  for (int32_t y = first; y < last; ++y) {
    if (conversion == Conversion::ycbcr && ycc_fast(d, out, y, mcu_row, width)) continue;
    const uint8_t* s[4] = {};
    for (int i = 0; i < n; ++i)
      s[i] = component_row(d, d.components[i], y, mcu_row, width,
                           d.upsampled.get() + size_t(i) * size_t(d.upsampled_stride));
    convert_row(conversion, s, out.top_row + int64_t(y) * out.stride, width, bgr);
  }
}

}  // namespace image::jpeg
