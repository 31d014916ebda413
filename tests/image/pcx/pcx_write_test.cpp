// PCX writing: the coded bytes of known rows, files read back by an
// independent decoder and by our reader, and failures that leave no file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "image/pcx_tga_support.h"
#include "image/pcx_tga_writers.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;

namespace {

// Copies count bytes of s starting at from; the caller keeps from + count within s.
std::vector<uint8_t> bytes_of(const std::string& s, size_t from, size_t count) {
  return std::vector<uint8_t>(s.begin() + long(from), s.begin() + long(from + count));
}

TEST(PcxWrite, CodesRunsOfAtMost63AndHighSingleBytesAsRuns) {
  glint::test::TempDir dir;
  Image image(100, 1, 8);
  std::memset(image->pixels, 7, 100);
  ASSERT_EQ(writepcx(dir.file("a.pcx").c_str(), image.get()), 0);
  const std::string a = dir.read("a.pcx");
  // 128 header bytes, then the 100 sevens as two runs (63 and 37) of two bytes each, then 769
  // bytes: the marker 12 and 256 entries of three bytes.
  ASSERT_EQ(a.size(), 128u + 4 + 769);
  EXPECT_EQ(bytes_of(a, 0, 4), (std::vector<uint8_t>{10, 5, 1, 8}));
  // A run byte is 192 plus the count: 192 + 63 = 255 and 192 + 37 = 229, each followed by the
  // value 7.
  EXPECT_EQ(bytes_of(a, 128, 4), (std::vector<uint8_t>{255, 7, 229, 7}));
  EXPECT_EQ(uint8_t(a[132]), 12);  // the 256-entry palette of the grey ramp
  // The last palette entry of the grey ramp, entry 255, ends the file.
  EXPECT_EQ(bytes_of(a, a.size() - 3, 3), (std::vector<uint8_t>{255, 255, 255}));

  // Width 3: one pad byte makes the line even; bytes of 192 and above never
  // stand alone.
  Image small(3, 1, 8);
  small->palette_size = 4;
  // 200 and 192 are 192 or above, so each needs a run-of-one prefix (193); 1 is written bare.
  const uint8_t row[3] = {200, 1, 192};
  std::memcpy(small->pixels, row, 3);
  ASSERT_EQ(writepcx(dir.file("b.pcx").c_str(), small.get()), 0);
  const std::string b = dir.read("b.pcx");
  // The six coded bytes are 193 200, the bare 1, 193 192, and the pad byte 0.
  ASSERT_EQ(b.size(), 128u + 6);  // 4 entries fit the header: no palette after the pixels
  // Bytes 66 and 67 hold bytes per line, little-endian: the width of 3 rounded up to even.
  EXPECT_EQ(uint8_t(b[66]) | uint8_t(b[67]) << 8, 4);
  EXPECT_EQ(bytes_of(b, 128, 6), (std::vector<uint8_t>{193, 200, 1, 193, 192, 0}));
  // The header palette starts at byte 16 with three bytes per entry, red, green and blue.
  EXPECT_EQ(bytes_of(b, 16, 6), (std::vector<uint8_t>{0, 0, 0, 1, 1, 1}));  // header palette
}

// Allocates the image, then fills it with random indices below palette_size, repeating the
// previous byte one time in three so that runs occur; palette_size must not be 0. For 1 bit the
// bytes are redrawn at random, since each byte packs eight pixels. All 2^bits palette entries get
// four random bytes.
Image* random_image(Image& image, int w, int h, int bits, uint32_t palette_size, unsigned seed) {
  EXPECT_EQ(allocimage(image.get(), w, h, bits), 0);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < image->pitch * h; ++i)
    image->pixels[i] = uint8_t(rng() % 3 ? rng() % palette_size : image->pixels[i ? i - 1 : 0]);
  if (bits == 1)
    for (int32_t i = 0; i < image->pitch * h; ++i) image->pixels[i] = uint8_t(rng());
  for (uint32_t i = 0; i < 4 * (1u << bits); ++i) image->palette[i] = uint8_t(rng());
  image->palette_size = palette_size;
  return &image;
}

TEST(PcxWrite, IndependentDecoderReadsTheArea) {
  if (!have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  glint::test::TempDir dir;
  struct Case {
    const char* name;
    int width, height, bits;
    uint32_t palette_size;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"8 bits, 256 entries, odd width", 77, 9, 8, 256, 0, 0, 76, 8},
      {"8 bits, palette size 0 writes every entry", 20, 4, 8, 0, 0, 0, 19, 3},
      {"8 bits, an inner area", 50, 20, 8, 256, 7, 3, 40, 11},
      {"1 bit, area from an unaligned column", 70, 6, 1, 2, 3, 1, 60, 5},
      {"1 bit, one column", 9, 3, 1, 2, 5, 0, 5, 2},
  };
  unsigned seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    random_image(image, c.width, c.height, c.bits, c.palette_size ? c.palette_size : 256, seed++);
    image->palette_size = c.palette_size;
    image->left = c.left, image->top = c.top, image->right = c.right, image->bottom = c.bottom;
    const std::string name = dir.file("w.pcx");
    ASSERT_EQ(writepcx(name.c_str(), image.get()), 0);
    // image_rgb reads only the area, so this is the picture the file should hold.
    const Rgb written = image_rgb(image.record);
    EXPECT_TRUE(parse_pnm(capture("pcxtoppm " + name)) == written);

    // And our own reader gives the same picture back.
    PcxInfo info{};
    ASSERT_EQ(pcxinfo(name.c_str(), &info), 0);
    // The writer pads each line to an even byte count, as the width-3 case above shows.
    EXPECT_EQ(info.bytes_per_line % 2, 0);
    Image back(info.width, info.height, info.image_bits);
    ASSERT_EQ(loadpcx(name.c_str(), back.get()), 0);
    EXPECT_TRUE(image_rgb(back.record) == written);
  }
}

TEST(PcxWrite, FailuresLeaveNoFile) {
  glint::test::TempDir dir;
  // Only 8-bit and 1-bit images are written; 24 and 16 bits give ORX_IMAGE_BAD_BITS.
  Image rgb(4, 4, 24), grey(4, 4, 16), indexed(4, 4, 8);
  dir.write("old.pcx", "old");
  EXPECT_EQ(writepcx(dir.file("old.pcx").c_str(), rgb.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(writepcx(dir.file("old.pcx").c_str(), grey.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(writepcx(dir.file("no/such/dir.pcx").c_str(), indexed.get()), ORX_IMAGE_CANNOT_CREATE);
  // The directory itself as the file name cannot be created either.
  EXPECT_EQ(writepcx(dir.path().c_str(), indexed.get()), ORX_IMAGE_CANNOT_CREATE);
  EXPECT_EQ(dir.read("old.pcx"), "old");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  // Counting the directory's entries shows that only old.pcx is left.
  EXPECT_EQ(files, 1u);  // no temporary file left behind

  // Success replaces the old file.
  ASSERT_EQ(writepcx(dir.file("old.pcx").c_str(), indexed.get()), 0);
  // Four rows of two coded bytes each, then the 769-byte end palette after the 128-byte header.
  EXPECT_EQ(dir.read("old.pcx").size(), 128u + 4 * 2 + 769);
}

}  // namespace
