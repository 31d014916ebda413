// Decoding one hand-built frame into plane sets whose reference planes hold
// a known gradient, so copies from the wrong place show.
#pragma once

#include <cstdint>
#include <vector>

#include "dorn/video_fixture.h"

namespace dorn_test {

// The reference luminance is the gradient x * 7 + y * 31 + 5 kept to eight bits, so neighbouring
// pixels differ: (1, 0) gives 12 and (0, 1) gives 36, and a copy from a wrong offset shows.
inline uint8_t ref_luma(uint32_t x, uint32_t y) { return uint8_t(x * 7 + y * 31 + 5); }
// Plane 1 (V) is shifted by 100 from plane 0 (U), so a copy taken from the other chrominance plane
// differs.
inline uint8_t ref_chroma(uint32_t x, uint32_t y, int plane) {
  return uint8_t(x * 3 + y * 17 + 100 * plane);
}

// Owns one decoder; the destructor frees it, so copying is deleted to keep it from being destroyed
// twice.
struct FrameRun {
  dorn::FrameGeometry g;
  PlaneBuffers cur, ref;
  std::vector<uint8_t> map;
  dorn::VideoDecoder* dec;

  // Current planes start at 0xEE by default so untouched bytes stand out; the map holds one byte
  // per 16x16 area of the padded buffer, e.g. geometry(32, 24) has pitch 32 and rows 32, giving 4
  // bytes.
  explicit FrameRun(const dorn::FrameGeometry& geo, uint8_t current_fill = 0xEE)
      : g(geo),
        cur(geo.width, geo.height, current_fill),
        ref(geo.width, geo.height, 0),
        map(size_t(geo.pitch / 16) * (geo.rows / 16), 0),
        dec(dorn::video_decoder_create(geo)) {
    // The whole padded buffer gets the gradient, not just the decoded area, so any read inside the
    // buffer finds a known value; alpha holds its complement.
    for (uint32_t y = 0; y < ref.rows; ++y)
      for (uint32_t x = 0; x < ref.pitch; ++x) {
        ref.luma()[y * ref.pitch + x] = ref_luma(x, y);
        ref.alpha[y * ref.pitch + x] = uint8_t(255 - ref_luma(x, y));
      }
    // Chrominance planes have half the pitch and half the rows of luminance.
    for (uint32_t y = 0; y < ref.rows / 2; ++y)
      for (uint32_t x = 0; x < ref.pitch / 2; ++x) {
        ref.u()[y * (ref.pitch / 2) + x] = ref_chroma(x, y, 0);
        ref.v()[y * (ref.pitch / 2) + x] = ref_chroma(x, y, 1);
      }
  }
  ~FrameRun() { dorn::video_decoder_destroy(dec); }
  FrameRun(const FrameRun&) = delete;
  FrameRun& operator=(const FrameRun&) = delete;

  dorn::FrameStatus decode(const std::vector<uint8_t>& data) {
    // Cleared first so each test sees only this frame's marks.
    std::fill(map.begin(), map.end(), 0);
    return dorn::video_decode_frame(dec, data, cur.set(), ref.set(), map);
  }
  uint32_t cpitch() const { return g.pitch / 2; }
  uint32_t luma_w() const { return (g.width + 7) / 8 * 8; }
  uint32_t luma_h() const { return (g.height + 7) / 8 * 8; }
  // Halves with rounding up, then rounds to 8: a width of 20 gives 10, then 16.
  uint32_t chroma_w() const { return ((g.width + 1) / 2 + 7) / 8 * 8; }
  uint32_t chroma_h() const { return ((g.height + 1) / 2 + 7) / 8 * 8; }

  // The luminance plane of these rows with chrominance planes that skip.
  std::vector<uint8_t> luma_frame(const std::vector<std::vector<Block>>& rows,
                                  const PlaneOptions* options = nullptr) {
    PlaneOptions o = options ? *options : plane_options(luma_w(), g.pitch);
    auto luma = write_plane(o, rows);
    auto u = skip_plane(chroma_w(), chroma_h(), g.pitch);
    auto v = skip_plane(chroma_w(), chroma_h(), g.pitch);
    return frame(nullptr, luma, &u, &v);
  }

  // The model's starting points.
  // The reference inside the decoded area, the current plane's old bytes
  // outside it.
  Image luma_from_ref() {
    // Starting from the current plane keeps the fill outside the decoded area; geometry(16, 8) has
    // 16 buffer rows but luma_h() is 8, so rows 8 to 15 stay 0xEE.
    Image im(g.pitch, g.rows, cur.luma());
    for (uint32_t y = 0; y < luma_h(); ++y)
      for (uint32_t x = 0; x < luma_w(); ++x) im.at(x, y) = ref.luma()[y * g.pitch + x];
    return im;
  }
  Image luma_before() { return Image(g.pitch, g.rows, cur.luma()); }
};

}  // namespace dorn_test
