// Smoothed upsampling: a component sampled at half the width or height is
// brought back to full size by weighting the nearest sample 3 and its
// neighbour 1, the neighbour row coming from the row above for the upper
// output row and from the row below for the lower one. The picture's edges
// repeat their samples, and a component only one or two samples wide is
// repeated as a whole. The rounding (alternating biases so that no side is
// favoured) is the one TIFF readers' JPEG decoding uses, so strips come out
// as they show them. Other ratios (thirds, quarters) repeat samples.
#include <algorithm>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

enum class Method { copy, repeat, across, down, both };

Method method_for(const Decoder& d, const Component& c) {
  const bool half_wide = c.h * 2 == d.h_max, half_high = c.v * 2 == d.v_max;
  const bool full_wide = c.h == d.h_max, full_high = c.v == d.v_max;
  if (full_wide && full_high) return Method::copy;
  if (c.width <= 2) return Method::repeat;
  if (half_wide && full_high) return Method::across;
  if (full_wide && half_high) return Method::down;
  if (half_wide && half_high) return Method::both;
  return Method::repeat;
}

const uint8_t* sample_row(const Decoder& d, const Component& c, int32_t row) {
  row = std::clamp(row, 0, c.height - 1);
  const int32_t rows_per_mcu = c.v * 8;
  return plane_rows(d, c, row / rows_per_mcu) + int64_t(row % rows_per_mcu) * c.plane_stride;
}

// Twice the samples across: (3 x this + neighbour) / 4.
void widen_across(const uint8_t* in, int32_t n, uint8_t* out) {
  out[0] = in[0];
  out[1] = uint8_t((in[0] * 3 + in[1] + 2) >> 2);
  for (int32_t i = 1; i < n - 1; ++i) {
    const int32_t here = in[i] * 3;
    out[2 * i] = uint8_t((here + in[i - 1] + 1) >> 2);
    out[2 * i + 1] = uint8_t((here + in[i + 1] + 2) >> 2);
  }
  out[2 * n - 2] = uint8_t((in[n - 1] * 3 + in[n - 2] + 1) >> 2);
  out[2 * n - 1] = in[n - 1];
}

// Both ways: column sums 3 x this row + the neighbour row, then across.
void widen_both(const uint8_t* here, const uint8_t* near, int32_t n, uint8_t* out) {
  auto sum = [&](int32_t i) { return here[i] * 3 + near[i]; };
  int32_t last = sum(0), now = last, next = sum(1);
  out[0] = uint8_t((now * 4 + 8) >> 4);
  out[1] = uint8_t((now * 3 + next + 7) >> 4);
  for (int32_t i = 1; i < n - 1; ++i) {
    last = now;
    now = next;
    next = sum(i + 1);
    out[2 * i] = uint8_t((now * 3 + last + 8) >> 4);
    out[2 * i + 1] = uint8_t((now * 3 + next + 7) >> 4);
  }
  last = now;
  now = next;
  out[2 * n - 2] = uint8_t((now * 3 + last + 8) >> 4);
  out[2 * n - 1] = uint8_t((now * 4 + 7) >> 4);
}

// The full-size samples of component `c` for picture row y.
const uint8_t* full_row(const Decoder& d, const Component& c, Method method, int32_t y,
                        int32_t width, uint8_t* scratch) {
  switch (method) {
    case Method::copy:
      return sample_row(d, c, y);
    case Method::across:
      widen_across(sample_row(d, c, y), c.width, scratch);
      return scratch;
    case Method::down:
    case Method::both: {
      const int32_t row = y / 2;
      const bool upper = y % 2 == 0;
      const uint8_t* here = sample_row(d, c, row);
      const uint8_t* near = sample_row(d, c, upper ? row - 1 : row + 1);
      if (method == Method::both) {
        widen_both(here, near, c.width, scratch);
      } else {
        const int32_t bias = upper ? 1 : 2;
        for (int32_t x = 0; x < c.width; ++x)
          scratch[x] = uint8_t((here[x] * 3 + near[x] + bias) >> 2);
      }
      return scratch;
    }
    case Method::repeat:
      break;
  }
  const uint8_t* row = sample_row(d, c, int32_t(int64_t(y) * c.v / d.v_max));
  for (int32_t x = 0; x < width; ++x) scratch[x] = row[int64_t(x) * c.h / d.h_max];
  return scratch;
}

}  // namespace

void convert_smooth(Decoder& d, Conversion conversion, const JpegDestination& out) {
  const int32_t width = std::min(out.width, d.width);
  const int32_t rows = std::min(out.height, d.height);
  const int n = d.component_count;
  const bool bgr = out.pixels == JpegPixels::bgr;
  Method methods[4] = {};
  for (int i = 0; i < n; ++i) methods[i] = method_for(d, d.components[i]);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s[4] = {};
    for (int i = 0; i < n; ++i)
      s[i] = full_row(d, d.components[i], methods[i], y, width,
                      d.upsampled.get() + size_t(i) * size_t(d.upsampled_stride));
    convert_row(conversion, s, out.top_row + int64_t(y) * out.stride, width, bgr);
  }
}

}  // namespace image::jpeg
