// Plane sets for frame tests and a direct model of the blocks: the
// expected pixels are painted here from what a test wrote, never from the
// decoder's code.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dorn/video/video_decode.h"
#include "support/dorn_stream_builder.h"

namespace dorn_test {

struct PlaneBuffers {
  uint32_t pitch = 0, rows = 0;
  std::vector<uint8_t> yuv, alpha;

  PlaneBuffers(uint32_t width, uint32_t height, uint8_t fill_value = 0)
      : pitch((width + 15) / 16 * 16), rows((height + 15) / 16 * 16) {
    yuv.assign(size_t(pitch) * rows * 3 / 2, fill_value);
    alpha.assign(size_t(pitch) * rows, fill_value);
  }
  dorn::PlaneSet set() {
    dorn::PlaneSet s;
    s.luma = yuv.data();
    s.chroma_u = s.luma + size_t(pitch) * rows;
    s.chroma_v = s.chroma_u + size_t(pitch / 2) * (rows / 2);
    s.alpha = alpha.data();
    return s;
  }
  uint8_t* luma() { return yuv.data(); }
  uint8_t* u() { return set().chroma_u; }
  uint8_t* v() { return set().chroma_v; }
};

// A plane image: the model paints into it.
struct Image {
  uint32_t pitch, rows;
  std::vector<uint8_t> px;
  Image(uint32_t p, uint32_t r, const uint8_t* from)
      : pitch(p), rows(r), px(from, from + size_t(p) * r) {}
  uint8_t& at(uint32_t x, uint32_t y) { return px[size_t(y) * pitch + x]; }
  void fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t c) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) at(x, y) = c;
  }
  // Empty when equal, else where the first differences lie.
  std::string differences(const uint8_t* plane) const {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < px.size() && shown < 8; ++i)
      if (px[i] != plane[i]) {
        out += "(" + std::to_string(i % pitch) + "," + std::to_string(i / pitch) + "): want " +
               std::to_string(px[i]) + " got " + std::to_string(plane[i]) + "; ";
        ++shown;
      }
    return out;
  }
  bool same(const uint8_t* plane) const { return differences(plane).empty(); }
};

inline dorn::FrameGeometry geometry(uint32_t width, uint32_t height, uint32_t switches = 0,
                                    uint32_t video_flags = 0) {
  dorn::FrameGeometry g;
  g.width = width, g.height = height;
  g.pitch = (width + 15) / 16 * 16;
  g.rows = (height + 15) / 16 * 16;
  g.switches = switches, g.video_flags = video_flags;
  return g;
}

inline PlaneOptions plane_options(uint32_t decoded_width, uint32_t buffer_width) {
  PlaneOptions o;
  o.decoded_width = decoded_width;
  o.buffer_width = buffer_width;
  return o;
}

// A chrominance plane of blocks that all skip.
inline std::vector<uint8_t> skip_plane(uint32_t decoded_width, uint32_t decoded_height,
                                       uint32_t buffer_width) {
  std::vector<std::vector<Block>> rows(decoded_height / 8,
                                       std::vector<Block>(decoded_width / 8, skip()));
  return write_plane(plane_options(decoded_width, buffer_width), rows);
}

}  // namespace dorn_test
