// Opening builder files from memory or from a file, for the Dorn tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orxutil/dorn.h"
#include "support/dorn_builder.h"
#include "support/dorn_stream_builder.h"

namespace glint::test {

struct DornCloser {
  void operator()(Dorn* d) const { DornClose(d); }
};
using DornPtr = std::unique_ptr<Dorn, DornCloser>;

inline DornOpenOptions dorn_options() {
  DornOpenOptions o;
  DornDefaultOptions(&o);
  return o;
}

inline DornPtr open_dorn_memory(const std::vector<uint8_t>& bytes,
                                DornOpenOptions o = dorn_options()) {
  o.memory = bytes.data();
  o.memory_size = bytes.size();
  return DornPtr(DornOpen(&o));
}

// The video data of a frame whose blocks all skip (the picture stays as it
// was): what a builder file's frames hold when a test is about the
// container, not the pictures.
inline std::vector<uint8_t> skip_video(uint32_t width, uint32_t height) {
  using namespace dorn_test;
  auto up8 = [](uint32_t v) { return (v + 7) / 8 * 8; };
  const uint32_t pitch = (width + 15) / 16 * 16;
  auto plane = [&](uint32_t w, uint32_t h) {
    std::vector<std::vector<Block>> rows(h / 8, std::vector<Block>(w / 8, skip()));
    PlaneOptions o;
    o.decoded_width = w;
    o.buffer_width = pitch;
    return write_plane(o, rows);
  };
  const auto luma = plane(up8(width), up8(height));
  const auto u = plane(up8((width + 1) / 2), up8((height + 1) / 2));
  const auto v = plane(up8((width + 1) / 2), up8((height + 1) / 2));
  return frame(nullptr, luma, &u, &v);
}

// A memory image must outlive the open file: a temporary would not.
DornPtr open_dorn_memory(std::vector<uint8_t>&& bytes, DornOpenOptions o = dorn_options()) = delete;

inline DornPtr open_dorn_path(const std::string& path, DornOpenOptions o = dorn_options()) {
  o.path = path.c_str();
  return DornPtr(DornOpen(&o));
}

}  // namespace glint::test
