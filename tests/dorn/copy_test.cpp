// Copying the shown planes into a caller's buffer: the initial planes,
// placement and clipping, bottom-up buffers, the doubling modes and alpha.
#include <gtest/gtest.h>

#include <cstring>

#include "dorn/dorn_record.h"
#include "dorn/yuv/yuv_blit.h"
#include "dorn/yuv/yuv_tables.h"
#include "dorn_test_util.h"

namespace glint::test {
namespace {

uint32_t word_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// The 32-bit pixel of a grey luminance value with neutral chrominance.
uint32_t grey_pixel(uint8_t y, uint8_t alpha = 0) {
  const int32_t luma = dorn::yuv::luma_term(y) + 128;
  const uint32_t c = uint32_t(std::clamp(luma >> 8, 0, 255));
  return c | c << 8 | c << 16 | uint32_t(alpha) << 24;
}

// Paints the shown planes: luminance 20 + 3 * (x + 7 * y), alpha x + y.
void paint(Dorn* d) {
  auto& r = *dorn::record_of(d);
  const auto& set = r.sets[r.shown];
  for (uint32_t y = 0; y < d->plane_height; ++y)
    for (uint32_t x = 0; x < d->plane_width; ++x) {
      set.luma[y * r.pitch + x] = uint8_t(20 + 3 * (x + 7 * y));
      if (set.alpha) set.alpha[y * r.pitch + x] = uint8_t(x + y + 1);
    }
}

uint8_t luma_at(uint32_t x, uint32_t y) { return uint8_t(20 + 3 * (x + 7 * y)); }

TEST(DornCopy, InitialPlanesAreBlackNotGreen) {
  for (uint32_t flags : {0u, 0x20000u}) {  // with and without chrominance in the stream
    DornFile file;
    file.video_flags = flags | DORN_VIDEO_ALPHA;
    const auto bytes = file.build();
    DornPtr d = open_dorn_memory(bytes);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> out(4 * d->width * d->height, 0x55);
    EXPECT_EQ(DornCopyToBuffer(d.get(), out.data(), int32_t(4 * d->width), d->width, d->height, 0,
                               0, DORN_COPY_ALPHA),
              d->height);
    for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(word_at(out, i), 0u) << i;
  }
}

struct Placement {
  const char* name;
  uint32_t mode;
  int32_t x, y;
  uint32_t buffer_w, buffer_h;
  bool bottom_up;
};

TEST(DornCopy, PlacesClipsAndDoublesLikeAPixelByPixelCopy) {
  const Placement cases[] = {
      {"whole", 0, 0, 0, 6, 4, false},
      {"bottom-up", 0, 0, 0, 6, 4, true},
      {"inside a larger buffer", 0, 2, 1, 10, 7, false},
      {"cut left and top", 0, -2, -1, 6, 4, false},
      {"cut right and bottom", 0, 3, 2, 6, 4, true},
      {"outside", 0, 6, 0, 6, 4, false},
      {"far outside", 0, -100, -100, 6, 4, false},
      {"height doubled", 1, 0, 0, 6, 8, false},
      {"width doubled, odd cut", 3, -3, 0, 12, 4, false},
      {"both doubled, odd cuts both ways", 4, -1, -3, 11, 7, true},
      {"both doubled, odd origin", 5, 1, 1, 13, 9, false},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    DornFile file;
    file.width = 6;
    file.height = 4;
    file.video_flags = c.mode << 28;
    const auto bytes = file.build();
    DornPtr d = open_dorn_memory(bytes);
    ASSERT_NE(d, nullptr);
    paint(d.get());
    const uint32_t fx = d->width / 6, fy = d->height / 4;
    const size_t row_bytes = 4 * size_t(c.buffer_w) + 8;  // pitch with slack
    std::vector<uint8_t> out(row_bytes * c.buffer_h, 0xEE);
    const int32_t pitch = c.bottom_up ? -int32_t(row_bytes) : int32_t(row_bytes);
    DornCopyToBuffer(d.get(), out.data(), pitch, c.buffer_w, c.buffer_h, c.x, c.y, 0);
    for (uint32_t by = 0; by < c.buffer_h; ++by) {
      const size_t row = c.bottom_up ? c.buffer_h - 1 - by : by;
      for (uint32_t bx = 0; bx < c.buffer_w + 2; ++bx) {
        const int64_t px = int64_t(bx) - c.x, py = int64_t(by) - c.y;
        uint32_t expected = 0xEEEEEEEE;
        if (bx < c.buffer_w && px >= 0 && py >= 0 && px < int64_t(d->width) &&
            py < int64_t(d->height))
          expected = grey_pixel(luma_at(uint32_t(px / fx), uint32_t(py / fy)));
        ASSERT_EQ(word_at(out, row * row_bytes + 4 * bx), expected) << bx << "," << by;
      }
    }
  }
}

TEST(DornCopy, AlphaOnlyWhenAskedAndPresent) {
  DornFile file;
  file.width = 4;
  file.height = 2;
  file.video_flags = DORN_VIDEO_ALPHA;
  const auto bytes = file.build();
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr);
  paint(d.get());
  std::vector<uint8_t> out(4 * 8);
  DornCopyToBuffer(d.get(), out.data(), 16, 4, 2, 0, 0, DORN_COPY_ALPHA);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(word_at(out, 4 * i), grey_pixel(luma_at(i % 4, i / 4), uint8_t(i % 4 + i / 4 + 1)));
  DornCopyToBuffer(d.get(), out.data(), 16, 4, 2, 0, 0, 0);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(word_at(out, 4 * i) >> 24, 0u);
}

// The whole path: a file's frames decoded by the frame decoder and
// converted to RGB. Frame 1 fills the picture with white (Y 235, neutral
// chrominance), frame 2 skips every block (white stays), frame 3 fills it
// with black (Y 16).
TEST(DornCopy, DecodedFramesComeOutAsTheirColours) {
  using namespace dorn_test;
  DornFile file;  // 32 x 16
  auto filled = [&](uint8_t y) {
    auto plane = [&](uint32_t w, uint32_t h, uint8_t c) {
      std::vector<std::vector<Block>> rows(h / 8, std::vector<Block>(w / 8, fill(c)));
      PlaneOptions o;
      o.decoded_width = w;
      o.buffer_width = 32;
      return write_plane(o, rows);
    };
    const auto luma = plane(32, 16, y);
    const auto u = plane(16, 8, 128);
    const auto v = plane(16, 8, 128);
    return frame(nullptr, luma, &u, &v);
  };
  file.frames[0].video = filled(235);
  file.frames[1].video = skip_video(32, 16);
  file.frames[2].video = filled(16);
  const auto bytes = file.build();
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  const uint32_t expected[3] = {0xFFFFFFu, 0xFFFFFFu, 0x000000u};
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(DornDecodeFrame(d.get()), 1) << "frame " << f + 1;
    std::vector<uint8_t> out(4 * 32 * 16, 0x55);
    DornCopyToBuffer(d.get(), out.data(), 4 * 32, 32, 16, 0, 0, 0);
    for (size_t i = 0; i < out.size(); i += 4)
      ASSERT_EQ(word_at(out, i) & 0xFFFFFFu, expected[f]) << "frame " << f + 1 << " byte " << i;
    DornNextFrame(d.get());
  }
  EXPECT_EQ(d->frames_rejected, 0u);
}

}  // namespace
}  // namespace glint::test
