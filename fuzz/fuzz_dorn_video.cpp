// Decodes arbitrary bytes as one frame of Dorn video on a small geometry,
// twice (the second frame predicting from the first). The first byte picks
// the size, the second the layout switches; the rest is the frame's data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dorn/video/video_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  dorn::FrameGeometry g;
  g.width = 8u * (1 + (data[0] & 7));
  g.height = 8u * (1 + ((data[0] >> 3) & 7)) - ((data[0] >> 6) & 1) * 3;  // odd heights too
  g.pitch = (g.width + 15) / 16 * 16;
  g.rows = (g.height + 15) / 16 * 16;
  const uint8_t s = data[1];
  if (s & 1) g.switches |= dorn::kSwitchOldLayout;
  if (s & 2) g.switches |= dorn::kSwitchNoChroma;
  if (s & 4) g.video_flags |= dorn::kVideoFlagAlpha;
  if (s & 8) g.switches |= dorn::kSwitchDecodeAlpha;
  const bool one_set = s & 16;
  dorn::VideoDecoder* dec = dorn::video_decoder_create(g);
  if (!dec) return 0;
  // Exact-size buffers, so the sanitizer sees any step outside them.
  const size_t luma = size_t(g.pitch) * g.rows;
  std::vector<uint8_t> a(luma * 3 / 2, 0x40), b(luma * 3 / 2, 0x80), alpha_a(luma), alpha_b(luma);
  auto set_of = [&](std::vector<uint8_t>& yuv, std::vector<uint8_t>& alpha) {
    dorn::PlaneSet p;
    p.luma = yuv.data();
    p.chroma_u = p.luma + luma;
    p.chroma_v = p.chroma_u + luma / 4;
    p.alpha = alpha.data();
    return p;
  };
  dorn::PlaneSet cur = set_of(a, alpha_a), ref = one_set ? cur : set_of(b, alpha_b);
  std::vector<uint8_t> map(size_t(g.pitch / 16) * (g.rows / 16));
  std::vector<uint8_t> frame(data + 2, data + size);  // its own allocation: reads past it show
  for (int i = 0; i < 2; ++i) {
    dorn::video_decode_frame(dec, frame, cur, ref, map);
    std::swap(cur, ref);
  }
  dorn::video_decoder_destroy(dec);
  return 0;
}
