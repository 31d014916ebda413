// Every block type on small planes, against expected pixels painted from
// the blocks the test wrote.
#include <gtest/gtest.h>

#include "dorn/video_fixture.h"

using namespace dorn_test;
using dorn::FrameStatus;

namespace {

struct Decoder {
  dorn::VideoDecoder* d;
  explicit Decoder(const dorn::FrameGeometry& g) : d(dorn::video_decoder_create(g)) {}
  ~Decoder() { dorn::video_decoder_destroy(d); }
};

TEST(DornVideoBlocks, FillsOnALuminancePlane) {
  auto g = geometry(16, 16);
  Decoder dec(g);
  ASSERT_NE(dec.d, nullptr);
  PlaneBuffers cur(16, 16, 9), ref(16, 16, 3);
  std::vector<std::vector<Block>> rows = {{fill(10), fill(20)}, {fill(30), skip()}};
  auto luma = write_plane(plane_options(16, 16), rows);
  auto u = skip_plane(8, 8, 16), v = skip_plane(8, 8, 16);
  auto data = frame(nullptr, luma, &u, &v);
  std::vector<uint8_t> map(1);
  ASSERT_EQ(dorn::video_decode_frame(dec.d, data, cur.set(), ref.set(), map), FrameStatus::decoded);
  Image want(16, 16, ref.luma());
  want.fill(0, 0, 8, 8, 10);
  want.fill(8, 0, 8, 8, 20);
  want.fill(0, 8, 8, 8, 30);
  EXPECT_TRUE(want.same(cur.luma()));
  EXPECT_EQ(map[0], 1);
}

}  // namespace
