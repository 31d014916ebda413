// The raw frame file reader of `orx encode` (header-only, in apps/orx).
#include "../../apps/orx/raw_frames.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Writes v as four little-endian bytes.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

// A 20-byte header: "RAWB", then frame count, width, height and period as 32-bit words.
std::string header(uint32_t frames, uint32_t w, uint32_t h, int32_t period) {
  std::string out = "RAWB";
  put32(out, frames);
  put32(out, w);
  put32(out, h);
  put32(out, uint32_t(period));
  return out;
}

// Tag 0 carries a 768-byte palette and tag 1 a width-by-height picture. A palette alone does not
// make a frame, so three frames come from four tags.
TEST(RawFrames, TagsGivePalettesPicturesAndRepeats) {
  glint::test::TempDir dir;
  std::string bytes = header(3, 2, 2, -40);
  put32(bytes, 0);
  bytes += std::string(768, '\x07');
  put32(bytes, 1);
  bytes += "abcd";
  put32(bytes, 7);  // no new pixels: the picture stays
  put32(bytes, 1);
  bytes += "wxyz";
  dir.write("in.raw", bytes);
  orx::RawFrames raw;
  std::string error;
  ASSERT_TRUE(orx::raw_frames_open(dir.file("in.raw").c_str(), raw, error)) << error;
  std::vector<std::string> pictures;
  std::vector<bool> palettes;
  // Reads until `frames_read` reaches the header's count.
  while (raw.frames_read < raw.count) {
    ASSERT_TRUE(orx::raw_frames_next(raw, error)) << error;
    pictures.emplace_back(raw.picture.begin(), raw.picture.end());
    palettes.push_back(raw.palette_given);
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"abcd", "abcd", "wxyz"}));
  EXPECT_EQ(palettes, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(raw.palette[767], 7);
  // A negative period gives milliseconds as a positive value, and a positive period comes back
  // negated.
  EXPECT_EQ(orx::glinter_period(raw.period), 40);  // 40 ms
  EXPECT_EQ(orx::glinter_period(4000), -4000);     // 4,000 x 10 us
  EXPECT_EQ(orx::glinter_period(0), 0);
}

// Sizes and counts must be possible for a file of this length: a 420-byte
// file cannot hold a 2^28-pixel picture nor a million frames.
TEST(RawFrames, DamagedFilesAreRefusedWithAReason) {
  glint::test::TempDir dir;
  // Two 4 x 4 frames, but the second picture has only 5 of its 16 bytes. Opening succeeds, and the
  // shortfall only shows when that frame is read.
  std::string cut = header(2, 4, 4, 0);
  put32(cut, 1);
  cut += std::string(16, 'p');
  put32(cut, 1);
  cut += "short";
  // Both headers are followed by 100 four-byte tags, giving 420-byte files that cannot hold what
  // the headers claim.
  std::string huge_picture = header(100, 16384, 16384, -40);
  std::string many_frames = header(1000000, 4, 4, -40);
  for (int i = 0; i < 100; ++i) {
    put32(huge_picture, 2);
    put32(many_frames, 2);
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"not RAWB", "RIFF" + std::string(16, '\0'), "not a raw frame file"},
      {"header cut short", "RAWB\x01\x00", "header cut short"},
      {"no picture size", header(1, 0, 4, 0) + std::string(4, '\0'), "0 x 4 cannot fit"},
      {"no frames", header(0, 4, 4, 0) + std::string(16, '\0'), "holds no frames"},
      {"picture larger than the file", huge_picture, "16384 x 16384 cannot fit"},
      {"more frames than the file", many_frames, "1000000 frames cannot fit"},
  };
  // Each case passes only if the open fails and the error contains the expected phrase.
  for (const Case& c : cases) {
    dir.write("bad.raw", c.bytes);
    orx::RawFrames raw;
    std::string error;
    EXPECT_FALSE(orx::raw_frames_open(dir.file("bad.raw").c_str(), raw, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  orx::RawFrames missing;
  std::string error;
  EXPECT_FALSE(orx::raw_frames_open(dir.file("none.raw").c_str(), missing, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  dir.write("cut.raw", cut);
  orx::RawFrames raw;
  ASSERT_TRUE(orx::raw_frames_open(dir.file("cut.raw").c_str(), raw, error)) << error;
  EXPECT_TRUE(orx::raw_frames_next(raw, error)) << error;
  EXPECT_FALSE(orx::raw_frames_next(raw, error));
  EXPECT_NE(error.find("pixels of frame 2 cut short"), std::string::npos) << error;
}

}  // namespace
