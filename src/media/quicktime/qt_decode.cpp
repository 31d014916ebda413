#include "media/quicktime/qt_decode.h"

#include <algorithm>
#include <cstring>

#include "image/jpeg/jpeg.h"
#include "image/png/png.h"

namespace media::qt {

namespace {

// One stored pixel of `depth` bits at `p` into blue, green, red, alpha.
inline void put_pixel(uint8_t* out, const uint8_t* p, int depth) {
  if (depth == 16) {
    const uint32_t v = uint32_t(p[0]) << 8 | p[1];
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    out[0] = uint8_t(b << 3 | b >> 2);
    out[1] = uint8_t(g << 3 | g >> 2);
    out[2] = uint8_t(r << 3 | r >> 2);
    out[3] = 0;
  } else if (depth == 24) {
    out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 0;
  } else {
    out[0] = p[3], out[1] = p[2], out[2] = p[1], out[3] = p[0];
  }
}

// Colour index `k` of a row of `bits`-bit indices, leftmost in the high bits.
inline uint32_t index_at(const uint8_t* row, uint64_t k, int bits) {
  const uint64_t bit = k * uint64_t(bits);
  return (row[bit >> 3] >> (8 - bits - int(bit & 7))) & ((1u << bits) - 1);
}

inline void put_index(uint8_t* out, const uint8_t* palette, uint32_t index) {
  std::memcpy(out, palette + 4 * index, 4);
}

bool raw_indexed(std::span<const uint8_t> data, int bits, const Picture& pic) {
  const size_t row = (size_t(pic.width) * size_t(bits) + 7) / 8;
  const size_t stride = std::max(row, data.size() / pic.height);
  for (uint32_t y = 0; y < pic.height; ++y) {
    if (size_t(y) * stride + row > data.size()) return false;
    const uint8_t* in = data.data() + size_t(y) * stride;
    uint8_t* out = pic.bgra + size_t(y) * pic.width * 4;
    for (uint32_t x = 0; x < pic.width; ++x)
      put_index(out + 4 * x, pic.palette, index_at(in, x, bits));
  }
  return true;
}

template <int kDepth>
bool raw_rows(std::span<const uint8_t> data, const Picture& pic) {
  constexpr size_t bpp = kDepth / 8;
  const size_t row = pic.width * bpp;
  const size_t stride = std::max(row, data.size() / pic.height);
  for (uint32_t y = 0; y < pic.height; ++y) {
    if (size_t(y) * stride + row > data.size()) return false;
    const uint8_t* in = data.data() + size_t(y) * stride;
    uint8_t* out = pic.bgra + size_t(y) * pic.width * 4;
    for (uint32_t x = 0; x < pic.width; ++x) put_pixel(out + 4 * x, in + bpp * x, kDepth);
  }
  return true;
}

}  // namespace

bool decode_raw(std::span<const uint8_t> data, int bits, const Picture& pic) {
  // One loop per depth, so the pixel conversion has no branch.
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
      return raw_indexed(data, bits, pic);
    case 16:
      return raw_rows<16>(data, pic);
    case 24:
      return raw_rows<24>(data, pic);
    default:
      return raw_rows<32>(data, pic);
  }
}

bool decode_yuv(std::span<const uint8_t> data, yuv::Layout layout, const Picture& pic) {
  const yuv::Destination out{pic.bgra, ptrdiff_t(pic.width) * 4, 4};
  return yuv::convert_frame(data, layout, pic.width, pic.height, out) == pic.height;
}

// A frame: a 4-byte size, 2 header bytes (bit 3: a start line and a line
// count follow, each with 2 bytes after it), then per line a skip byte (0
// ends the frame, n skips n - 1 units) and codes: 0 and a skip byte, -1
// ends the line, n > 0 is n literal units, n < -1 one unit -n times. A unit
// is one pixel at 16 bits and more, and a group of 4 bytes of colour
// indices (2 bytes at 1 bit) below. A frame of fewer than 8 bytes changes
// nothing.
bool decode_animation(std::span<const uint8_t> d, int bits, const Picture& pic) {
  const size_t n = d.size();
  if (n < 8) return true;
  const bool indexed = bits <= 8;
  const size_t unit = indexed ? (bits == 1 ? 2 : 4) : size_t(bits) / 8;
  const uint64_t per_unit = indexed ? unit * 8 / size_t(bits) : 1;
  const auto put_unit = [&](uint8_t* out, uint64_t x, const uint8_t* p) {
    if (!indexed) {
      if (x < pic.width) put_pixel(out + 4 * x, p, bits);
      return;
    }
    for (uint64_t k = 0; k < per_unit && x + k < pic.width; ++k)
      put_index(out + 4 * (x + k), pic.palette, index_at(p, k, bits));
  };
  size_t at = 4;
  const uint32_t header = uint32_t(d[at]) << 8 | d[at + 1];
  at += 2;
  uint64_t line = 0, lines = pic.height;
  if (header & 0x0008) {
    if (at + 8 > n) return false;
    line = uint32_t(d[at]) << 8 | d[at + 1];
    lines = uint32_t(d[at + 4]) << 8 | d[at + 5];
    at += 8;
  }
  for (uint64_t end = line + lines; line < end && line < pic.height; ++line) {
    if (at >= n) return false;
    uint32_t skip = d[at++];
    if (skip == 0) return true;
    uint64_t x = (skip - 1) * per_unit;
    uint8_t* out = pic.bgra + size_t(line) * pic.width * 4;
    for (;;) {
      if (at >= n) return false;
      const int code = int8_t(d[at++]);
      if (code == -1) break;
      if (code == 0) {
        if (at >= n) return false;
        skip = d[at++];
        x += skip > 0 ? (skip - 1) * per_unit : 0;
      } else if (code > 0) {
        if (at + size_t(code) * unit > n) return false;
        for (int k = 0; k < code; ++k, x += per_unit, at += unit) put_unit(out, x, d.data() + at);
      } else {
        if (at + unit > n) return false;
        for (int k = 0; k < -code; ++k, x += per_unit) put_unit(out, x, d.data() + at);
        at += unit;
      }
    }
  }
  return true;
}

bool decode_png(std::span<const uint8_t> data, const Picture& pic) {
  // A stored picture larger than the track's is cut to it; these bounds
  // keep a damaged header from asking for huge row buffers.
  image::PngLimits limits;
  limits.max_width = limits.max_height = 32768;
  return image::png_decode_bgra(data, pic.bgra, int32_t(pic.width), int32_t(pic.height), limits,
                                nullptr) == 0;
}

bool decode_jpeg(std::span<const uint8_t> data, const Picture& pic, std::vector<uint8_t>& scratch) {
  const size_t pixels = size_t(pic.width) * pic.height;
  scratch.assign(pixels * 3, 0);
  image::JpegDecodeRequest request;
  request.data = data;
  // A stored picture far larger than the track's is damaged; these bounds
  // keep its header from asking for memory the picture cannot use.
  request.limits.max_width = request.limits.max_height = 32768;
  request.limits.max_pixels = std::max<uint64_t>(uint64_t(pixels) * 4, uint64_t(1) << 16);
  image::JpegDestination out{scratch.data(), ptrdiff_t(pic.width) * 3, int32_t(pic.width),
                             int32_t(pic.height), image::JpegPixels::bgr};
  int rc = image::jpeg_decode(request, out);
  bool grey = false;
  if (rc == -26) {  // one component: grey samples, widened below
    out.stride = ptrdiff_t(pic.width);
    out.pixels = image::JpegPixels::grey;
    rc = image::jpeg_decode(request, out);
    grey = true;
  }
  for (size_t k = 0; k < pixels; ++k) {
    uint8_t* o = pic.bgra + 4 * k;
    if (grey) {
      o[0] = o[1] = o[2] = scratch[k];
    } else {
      std::memcpy(o, &scratch[3 * k], 3);
    }
    o[3] = 0;
  }
  return rc == 0;
}

}  // namespace media::qt
