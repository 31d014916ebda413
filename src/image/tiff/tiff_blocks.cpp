// Placing decoded blocks into whole-width rows.
#include "image/tiff/tiff_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace image::tiff {

namespace {

// Chunky blocks already hold whole pixels, so each block row is one copy placed at the byte where
// column at.left starts; for 8-bit RGB, left 64 gives offset 192 and width 64 gives 192 bytes.
void place_chunky(const PageFormat& f, const uint8_t* block, uint8_t* band, const BlockPlace& at) {
  const uint64_t pixel_bits = uint64_t(f.bits) * f.row.samples;
  const size_t offset = size_t(at.left * pixel_bits / 8);  // tiles start on a byte
  const size_t bytes =
      std::min<size_t>(size_t((at.width * pixel_bits + 7) / 8), f.row.row_bytes - offset);
  for (uint32_t r = 0; r < at.rows; ++r)
    std::memcpy(band + size_t(r) * f.row.row_bytes + offset, block + size_t(r) * f.block_row_bytes,
                bytes);
}

// One sample of every pixel (8 or 16 bits) into its place among the others.
void place_plane(const PageFormat& f, const uint8_t* block, uint8_t* band, const BlockPlace& at) {
  // For 16-bit RGB stored by plane, sample is 2 and pixel 6, so plane 1 lands 2 bytes into every
  // pixel.
  const size_t sample = f.bits / 8, pixel = sample * f.row.samples;
  for (uint32_t r = 0; r < at.rows; ++r) {
    const uint8_t* src = block + size_t(r) * f.block_row_bytes;
    uint8_t* dst = band + size_t(r) * f.row.row_bytes + size_t(at.left) * pixel + at.plane * sample;
    if (sample == 1) {
      for (uint32_t x = 0; x < at.width; ++x) dst[x * pixel] = src[x];
    } else {
      for (uint32_t x = 0; x < at.width; ++x) std::memcpy(dst + x * pixel, src + 2 * size_t(x), 2);
    }
  }
}

// Rounds to nearest, then clamps: 255.6 gives 255 and -3.4 gives 0.
uint8_t clamp_round(double v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

// YCbCr codes to RGB: the codes scaled by the reference black and white,
// then the luma weights undone.
struct YCbCr {
  // Black is the code that means zero; scale stretches the reference span to 255 for luma and 127
  // for each chroma.
  double y_black, y_scale, cb_black, cb_scale, cr_black, cr_scale;
  double red, green, blue;  // luma weights

  explicit YCbCr(const Directory& d) {
    const double* ref = d.reference;
    const auto scale = [](double black, double white, double range) {
      // Equal black and white would divide by zero, so such a pair leaves the codes unscaled.
      return white != black ? range / (white - black) : 1.0;
    };
    y_black = ref[0], y_scale = scale(ref[0], ref[1], 255);
    cb_black = ref[2], cb_scale = scale(ref[2], ref[3], 127);
    cr_black = ref[4], cr_scale = scale(ref[4], ref[5], 127);
    red = d.luma[0], green = d.luma[1], blue = d.luma[2];
    if (green == 0) green = 1;  // a broken weight gives wrong colours, not a fault
  }
  // With references 0,255,128,255,128,255 every scale is 1, so codes Y 100, Cb 128, Cr 128 give cb
  // = cr = 0 and r = g = b = 100 when the weights sum to 1.
  void to_rgb(uint8_t yc, uint8_t cbc, uint8_t crc, uint8_t* out) const {
    const double y = (yc - y_black) * y_scale;
    const double cb = (cbc - cb_black) * cb_scale, cr = (crc - cr_black) * cr_scale;
    const double r = cr * (2 - 2 * red) + y;
    const double b = cb * (2 - 2 * blue) + y;
    // Green comes from solving y = red·r + green·g + blue·b once r and b are known, which is why
    // the green weight is the divisor.
    const double g = (y - blue * b - red * r) / green;
    out[0] = clamp_round(r);
    out[1] = clamp_round(g);
    out[2] = clamp_round(b);
  }
};

// Units of sub_x x sub_y luma samples, then one Cb and one Cr.
void place_ycbcr(const Directory& d, const PageFormat& f, const uint8_t* block, uint8_t* band,
                 const BlockPlace& at) {
  const YCbCr colour(d);
  // With 2 x 2 subsampling a unit is 6 bytes: four luma samples, row by row, then Cb and Cr.
  const uint32_t sx = f.sub_x, sy = f.sub_y, unit = sx * sy + 2;
  // Units across round up, so width 5 with sx 2 gives 3 units, and the inner check drops the last
  // unit's second column.
  const uint32_t units_across = (at.width + sx - 1) / sx;
  for (uint32_t u = 0; u * sy < at.rows; ++u) {
    const uint8_t* row = block + size_t(u) * f.block_row_bytes;
    for (uint32_t c = 0; c < units_across; ++c) {
      const uint8_t* p = row + size_t(c) * unit;
      for (uint32_t j = 0; j < sy && u * sy + j < at.rows; ++j)
        for (uint32_t i = 0; i < sx && c * sx + i < at.width; ++i) {
          uint8_t* out =
              band + size_t(u * sy + j) * f.row.row_bytes + size_t(at.left + c * sx + i) * 3;
          colour.to_rgb(p[j * sx + i], p[sx * sy], p[sx * sy + 1], out);
        }
    }
  }
}

}  // namespace

void place_block(const Directory& d, const PageFormat& f, const uint8_t* block, uint8_t* band,
                 const BlockPlace& at) {
  // YCbCr is tested first; otherwise a block with fewer samples than the row is one plane of a
  // planar page.
  if (f.ycbcr)
    place_ycbcr(d, f, block, band, at);
  else if (f.block_samples != f.row.samples)
    place_plane(f, block, band, at);
  else
    place_chunky(f, block, band, at);
}

}  // namespace image::tiff
