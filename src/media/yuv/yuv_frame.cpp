#include "media/yuv/yuv_frame.h"

#include <algorithm>

namespace media::yuv {

namespace {

struct LayoutFacts {
  const char* name;
  const char* sampling;
  int bits;
};

// Indexed by Layout.
constexpr LayoutFacts kFacts[] = {
    {"I420", "4:2:0", 12}, {"YV12", "4:2:0", 12}, {"YUY2", "4:2:2", 16},
    {"UYVY", "4:2:2", 16}, {"yuv2", "4:2:2", 16}, {"Y800", "4:0:0", 8},
};

constexpr size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Clamping through a table: sums of the fixed-point terms, shifted, lie in
// [-278, 537] for any bytes.
constexpr int kClampOffset = 384;
struct ClampTable {
  uint8_t values[1024];
  constexpr ClampTable() : values() {
    for (int k = 0; k < 1024; ++k) values[k] = uint8_t(std::clamp(k - kClampOffset, 0, 255));
  }
};
constexpr ClampTable kClamp;

inline uint8_t clamp_byte(int v) { return kClamp.values[v + kClampOffset]; }

// The chroma terms of one U, V pair, shared by the pixels that use it.
struct Chroma {
  int blue, green, red;
};

inline Chroma chroma_terms(int u, int v) {
  const int d = u - 128, e = v - 128;
  return {516 * d, -100 * d - 208 * e, 409 * e};
}

// One pixel: BT.601 studio range in 8-bit fixed point.
inline void put_pixel(uint8_t* out, int y, const Chroma& c) {
  const int luma = 298 * (y - 16) + 128;
  out[0] = clamp_byte((luma + c.blue) >> 8);
  out[1] = clamp_byte((luma + c.green) >> 8);
  out[2] = clamp_byte((luma + c.red) >> 8);
}

inline void put_pixel(uint8_t* out, int y, int u, int v) { put_pixel(out, y, chroma_terms(u, v)); }

// One row of a 4:2:0 frame: each chroma sample serves two pixels.
template <int kPixelBytes>
inline void put(uint8_t* o, int y, const Chroma& c) {
  put_pixel(o, y, c);
  if (kPixelBytes == 4) o[3] = 0;
}

template <int kPixelBytes>
void planar_row(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, uint32_t width,
                uint8_t* o) {
  const uint32_t pairs = width / 2;
  for (uint32_t k = 0; k < pairs; ++k, o += 2 * kPixelBytes) {
    const Chroma c = chroma_terms(us[k], vs[k]);
    put<kPixelBytes>(o, ys[2 * k], c);
    put<kPixelBytes>(o + kPixelBytes, ys[2 * k + 1], c);
  }
  if (width % 2) put<kPixelBytes>(o, ys[width - 1], chroma_terms(us[pairs], vs[pairs]));
}

// Where the planes of a 4:2:0 frame are. Frames are packed (no padding),
// or laid out as media frameworks allocate them: rows of each plane
// padded to 4 bytes and the luma plane to an even number of rows. The
// frame's size tells which.
struct Planar {
  size_t luma_stride, chroma_stride, u_at, v_at;
};

Planar planar_geometry(Layout layout, uint32_t width, uint32_t height, size_t size) {
  const size_t chroma_width = (size_t(width) + 1) / 2, chroma_rows = (size_t(height) + 1) / 2;
  Planar p{width, chroma_width, size_t(width) * height, 0};
  const size_t aligned_luma = round_up(width, 4), aligned_chroma = round_up(chroma_width, 4);
  const size_t aligned_u = aligned_luma * round_up(height, 2);
  if (size == aligned_u + 2 * aligned_chroma * chroma_rows &&
      size != packed_frame_bytes(layout, width, height)) {
    p = {aligned_luma, aligned_chroma, aligned_u, 0};
  }
  p.v_at = p.u_at + p.chroma_stride * chroma_rows;
  if (layout == Layout::yv12) std::swap(p.u_at, p.v_at);
  return p;
}

uint32_t convert_planar(std::span<const uint8_t> data, Layout layout, uint32_t width,
                        uint32_t height, const Destination& out) {
  const Planar p = planar_geometry(layout, width, height, data.size());
  const size_t chroma_width = (size_t(width) + 1) / 2;
  for (uint32_t y = 0; y < height; ++y) {
    const size_t luma = size_t(y) * p.luma_stride, chroma = size_t(y / 2) * p.chroma_stride;
    if (luma + width > data.size() || p.u_at + chroma + chroma_width > data.size() ||
        p.v_at + chroma + chroma_width > data.size()) {
      return y;
    }
    const uint8_t* ys = data.data() + luma;
    const uint8_t* us = data.data() + p.u_at + chroma;
    const uint8_t* vs = data.data() + p.v_at + chroma;
    uint8_t* o = out.top_row + ptrdiff_t(y) * out.stride;
    if (out.pixel_bytes == 4)
      planar_row<4>(ys, us, vs, width, o);
    else
      planar_row<3>(ys, us, vs, width, o);
  }
  return height;
}

// Rows of one plane (4:2:2 pairs or grey bytes); rows may be padded, which
// the frame's size shows.
uint32_t convert_packed(std::span<const uint8_t> data, Layout layout, uint32_t width,
                        uint32_t height, const Destination& out) {
  const bool grey = layout == Layout::grey;
  const size_t pairs = (size_t(width) + 1) / 2;
  const size_t row = grey ? width : pairs * 4;
  const size_t stride = std::max(row, data.size() / height);
  // Offsets of Y0, U, Y1, V within a pair.
  size_t y0 = 0, u = 1, y1 = 2, v = 3;
  if (layout == Layout::uyvy) y0 = 1, u = 0, y1 = 3, v = 2;
  const int flip = layout == Layout::yuy2_signed ? 0x80 : 0;  // signed chroma to unsigned
  for (uint32_t y = 0; y < height; ++y) {
    if (size_t(y) * stride + row > data.size()) return y;
    const uint8_t* in = data.data() + size_t(y) * stride;
    uint8_t* o = out.top_row + ptrdiff_t(y) * out.stride;
    for (uint32_t x = 0; x < width; ++x, o += out.pixel_bytes) {
      if (grey) {
        o[0] = o[1] = o[2] = in[x];
      } else {
        // The pair's chroma lies between its pixels: each pixel takes 3/4
        // of it and 1/4 of the neighbouring pair's on its side.
        const size_t k = x / 2;
        const size_t n = x % 2 == 0 ? (k > 0 ? k - 1 : 0) : std::min(k + 1, pairs - 1);
        const uint8_t* q = in + 4 * k;
        const uint8_t* r = in + 4 * n;
        const int cu = (3 * (q[u] ^ flip) + (r[u] ^ flip) + 2) >> 2;
        const int cv = (3 * (q[v] ^ flip) + (r[v] ^ flip) + 2) >> 2;
        put_pixel(o, q[x % 2 == 0 ? y0 : y1], cu, cv);
      }
      if (out.pixel_bytes == 4) o[3] = 0;
    }
  }
  return height;
}

}  // namespace

const char* layout_name(Layout layout) { return kFacts[size_t(layout)].name; }
const char* chroma_sampling(Layout layout) { return kFacts[size_t(layout)].sampling; }
int layout_bits(Layout layout) { return kFacts[size_t(layout)].bits; }

uint64_t packed_frame_bytes(Layout layout, uint32_t width, uint32_t height) {
  const uint64_t w = width, h = height;
  switch (layout) {
    case Layout::i420:
    case Layout::yv12:
      return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    case Layout::grey:
      return w * h;
    default:
      return (w + 1) / 2 * 4 * h;
  }
}

uint32_t convert_frame(std::span<const uint8_t> data, Layout layout, uint32_t width,
                       uint32_t height, const Destination& out) {
  if (width == 0 || height == 0) return height;
  if (layout == Layout::i420 || layout == Layout::yv12)
    return convert_planar(data, layout, width, height, out);
  return convert_packed(data, layout, width, height, out);
}

}  // namespace media::yuv
