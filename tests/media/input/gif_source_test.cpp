// GIF through the media input: a one-image file is a still, an animation
// delivers every image composed with its disposal method (compared with
// ImageMagick's coalesced frames), timed by its delays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/gif/gif_fixtures.h"
#include "media/gfile_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// Same tool check as in the other tests: command -v exits with 0 only when the name is on the
// path.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the command with stderr discarded and returns all of its standard output. A failed popen
// returns an empty string, which the callers' size assertions reject.
std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Four images over a 20x16 red screen: a blue square kept, a half
// transparent green one cleared to the background afterwards, a yellow one
// restored to what was there before, and a last one kept.
constexpr const char* kDisposals =
    "convert -size 20x16 xc:red -dispose None -delay 10 "
    "\\( -size 8x8 xc:blue -repage 20x16+2+3 \\) "
    "-dispose Background -delay 20 "
    "\\( -size 8x8 xc:none -fill green -draw 'rectangle 0,0,7,3' -repage 20x16+6+5 \\) "
    "-dispose Previous -delay 10 \\( -size 6x6 xc:yellow -repage 20x16+10+8 \\) "
    "-dispose None -delay 30 \\( -size 5x4 xc:white -repage 20x16+0+0 \\) "
    "-loop 3 ";

TEST(GifSource, AnimationMatchesCoalescedFrames) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  glint::test::TempDir dir;
  const std::string name = dir.file("a.gif");
  ASSERT_EQ(std::system((kDisposals + name).c_str()), 0);
  // Coalescing turns every frame into a full 20x16 RGBA picture as it looks after disposal, which
  // is the expected result for each delivered frame.
  const std::string coalesced = capture("convert " + name + " -coalesce -depth 8 rgba:-");
  constexpr uint32_t w = 20, h = 16;
  const size_t frame_bytes = w * h * 4;
  ASSERT_EQ(coalesced.size() % frame_bytes, 0u);
  const size_t images = coalesced.size() / frame_bytes;
  // ImageMagick keeps the red screen as an image of its own, which is why there are five images.
  ASSERT_EQ(images, 5u);  // the red screen, then the four images

  GFile* g = test::open_simple(name, GFILE_ALPHA);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->kind_name, "GIF animation");
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_GIF));
  EXPECT_EQ(g->has_alpha, 1u);
  // Delays 10, 10, 20, 10, 30: 10 frames/s, each image for delay / 10 frames.
  EXPECT_EQ(g->source_rate_num, 10u);
  EXPECT_EQ(g->source_rate_den, 1u);
  // Eight output frames is the sum of each delay divided by 10: 1 + 1 + 2 + 1 + 3.
  EXPECT_EQ(g->output_frame_count, 8u);
  const uint32_t repeats[5] = {1, 1, 2, 1, 3};
  for (size_t i = 0; i < images; ++i) {
    // An image shown for several frames is delivered that many times, and each copy is compared
    // with the same coalesced frame.
    for (uint32_t r = 0; r < repeats[i]; ++r) {
      SCOPED_TRACE("image " + std::to_string(i) + " delivery " + std::to_string(r));
      ASSERT_TRUE(test::get(g));
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* e = reinterpret_cast<const uint8_t*>(coalesced.data()) + i * frame_bytes +
                             (size_t(y) * w + x) * 4;
          const uint32_t got = test::pixel32(g, x, y);
          // Where the expected pixel is fully transparent, only the alpha byte is checked; the
          // colour under zero alpha is not compared.
          if (e[3] == 0) {
            ASSERT_EQ(got >> 24, 0u) << x << "," << y;
          } else {
            // Coalesced bytes come as red, green, blue, alpha, so the expected value is rebuilt as
            // opaque 0xAARRGGBB.
            const uint32_t want = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
            ASSERT_EQ(got, want) << x << "," << y;
          }
        }
    }
  }
  GFileClose(g);

  // Only when GLINT_ORX names a command-line tool is that tool's info output checked as well.
  if (const char* orx = std::getenv("GLINT_ORX")) {
    const std::string info = capture(std::string(orx) + " info " + name);
    EXPECT_NE(info.find("kind: GIF animation"), std::string::npos) << info;
    EXPECT_NE(info.find("images: 5"), std::string::npos) << info;
    // The file's own value: ImageMagick stores three plays as two repeats.
    EXPECT_NE(info.find("loop count: 2"), std::string::npos) << info;
  }
}

TEST(GifSource, OneImageIsAStill) {
  if (!have("pamtogif") || !have("giftopnm")) GTEST_SKIP() << "netpbm is not installed";
  glint::test::TempDir dir;
  // Builds a 7x5 PPM whose header is 11 bytes long, which is why pixel i starts at byte 11 + 3i
  // below.
  std::string ppm = "P6\n7 5\n255\n";
  // Red rises by 7 per pixel, green falls by 1 and blue cycles through 0, 90 and 180.
  for (int i = 0; i < 35; ++i) ppm += {char(i * 7), char(255 - i), char(i % 3 * 90)};
  dir.write("in.ppm", ppm);
  const std::string name = dir.file("s.gif");
  ASSERT_EQ(std::system(("pamtogif " + dir.file("in.ppm") + " > " + name + " 2>/dev/null").c_str()),
            0);
  GFile* g = test::open_simple(name);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->kind_name, "GIF still image");
  EXPECT_EQ(g->output_frame_count, 1u);
  // A still reports 15 as the numerator of its source rate.
  EXPECT_EQ(g->source_rate_num, 15u);
  ASSERT_TRUE(test::get(g));
  for (int i = 0; i < 35; ++i) {
    const uint32_t want = uint32_t(uint8_t(ppm[11 + 3 * i])) << 16 |
                          uint32_t(uint8_t(ppm[12 + 3 * i])) << 8 | uint8_t(ppm[13 + 3 * i]);
    EXPECT_EQ(test::pixel32(g, uint32_t(i % 7), uint32_t(i / 7)), want) << i;
  }
  GFileClose(g);
  // Found without its extension too, after the earlier stills.
  const std::string bare = dir.file("s");
  g = test::open_simple(bare);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->kind_name, "GIF still image");
  GFileClose(g);
}

TEST(GifSource, TimingFallsBackToTheFirstDelay) {
  glint::test::TempDir dir;
  using gif_test::Builder;
  const std::vector<uint8_t> pixels(4, 1);
  // GIF delays are in hundredths of a second, so the rate is 100 divided by the delays' greatest
  // common divisor. For 10, 5 and 15 the divisor is 5, giving 20/1 and 2 + 1 + 3 frames. For 7 and
  // 3 it is 1, giving 100/1 and 7 + 3 frames. Twenty zeros count as twenty 10s, giving 10/1 and
  // one frame each.
  struct Case {
    std::vector<unsigned> delays;
    uint32_t num, den, frames;
  } cases[] = {
      {{0, 5, 15}, 20, 1, 2 + 1 + 3},             // 0 counts as 10
      {{7, 3}, 100, 1, 10},                       // greatest common divisor 1
      {std::vector<unsigned>(20, 0), 10, 1, 20},  // all 0
  };
  // Alternating 65534 and 65535 have a divisor of 1, so the rule above would need 65534 or 65535
  // frames per image. The expected values instead take the first delay as the frame time, with one
  // frame per image.
  std::vector<unsigned> huge;
  for (int i = 0; i < 20; ++i) huge.push_back(i % 2 ? 65535 : 65534);
  for (const Case& c : cases) {
    Builder b;
    b.header(2, 2, 4);
    for (unsigned d : c.delays)
      b.control(1, d, -1).image(0, 0, 2, 2, 2, gif_test::root_codes(pixels, 2, true, true));
    dir.write("t.gif", b.trailer().s);
    GFile* g = test::open_simple(dir.file("t.gif"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->source_rate_num, c.num);
    EXPECT_EQ(g->source_rate_den, c.den);
    EXPECT_EQ(g->source_frame_count, c.frames);
    GFileClose(g);
  }
  Builder b;
  b.header(2, 2, 4);
  for (unsigned d : huge)
    b.control(1, d, -1).image(0, 0, 2, 2, 2, gif_test::root_codes(pixels, 2, true, true));
  dir.write("t.gif", b.trailer().s);
  GFile* g = test::open_simple(dir.file("t.gif"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->source_rate_num, 50u);  // 100 / 65534, reduced
  EXPECT_EQ(g->source_rate_den, 32767u);
  EXPECT_EQ(g->source_frame_count, 20u);
  GFileClose(g);
}

}  // namespace
}  // namespace media

namespace media {
namespace {

// An animation cut at every length, or with one byte flipped anywhere, opens
// or is refused, and every frame of what opens can be fetched.
TEST(GifSource, DamagedAnimationsAreReadSafely) {
  glint::test::TempDir dir;
  using gif_test::Builder;
  std::vector<uint8_t> pixels;
  // Holds 48 indices cycling through 0 to 3: all of them fill the 8x6 image and the first 24 fill
  // each 6x4 image.
  for (int i = 0; i < 48; ++i) pixels.push_back(uint8_t(i % 4));
  Builder b;
  b.header(8, 6, 4).loop(0);
  b.control(2, 5, 1).image(
      1, 1, 6, 4, 2, gif_test::root_codes({pixels.begin(), pixels.begin() + 24}, 2, true, true));
  b.control(3, 10, -1).image(0, 0, 8, 6, 2, gif_test::root_codes(pixels, 2, true, true), true, 4);
  b.control(1, 5, 0).image(
      4, 3, 6, 4, 2, gif_test::root_codes({pixels.begin(), pixels.begin() + 24}, 2, true, true));
  // The complete file is built once, and every variant below is derived from it.
  const std::string whole = b.trailer().s;
  // Opens the bytes with alpha. If they open, it fetches every frame, but at most 64 so that a
  // bogus count cannot make the loop long, then resets and fetches again. A refusal to open is
  // accepted.
  auto exercise = [&](const std::string& bytes) {
    dir.write("d.gif", bytes);
    GFile* g = test::open_simple(dir.file("d.gif"), GFILE_ALPHA);
    if (!g) return;
    for (uint32_t i = 0; i < g->output_frame_count && i < 64; ++i) test::get(g);
    GFileReset(g);
    test::get(g);
    GFileClose(g);
  };
  for (size_t cut = 0; cut < whole.size(); ++cut) exercise(whole.substr(0, cut));
  // Flips start at byte 6, after the six-byte GIF signature, so the signature stays intact in
  // every variant.
  for (size_t at = 6; at < whole.size(); ++at) {
    std::string flipped = whole;
    // XOR with 0xA5 changes four of the byte's bits, so every position gets a different value.
    flipped[at] = char(flipped[at] ^ 0xA5);
    exercise(flipped);
  }
  // The intact file is exercised last.
  exercise(whole);
}

}  // namespace
}  // namespace media
