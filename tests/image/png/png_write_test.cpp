// PNG writing: every image kind, filter choice and interlacing checked by
// pngcheck and decoded by netpbm to the source pixels; the grey rule; the
// refusals; and a failed write that leaves the old file.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/png/png.h"
#include "png_support.h"
#include "support/temp_dir.h"

using namespace png_test;

namespace {

struct Image {
  ImageRecord record{};
  ~Image() { freeimage(&record); }
  ImageRecord* get() { return &record; }
};

// A picture with smooth areas and noise, so that every filter wins somewhere.
void fill_random(ImageRecord& image, unsigned seed) {
  std::mt19937 rng(seed);
  const int bits = image.header->bit_count;
  for (int y = 0; y < image.header->height; ++y) {
    uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
    const int bytes = (image.header->width * bits + 7) / 8;
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(rng() % 4 == 0 ? rng() : (i + y * 3) & 0xFF);
  }
}

uint32_t be32_at(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The sample netpbm should see at image pixel (x, y), channel c.
unsigned expected_sample(const ImageRecord& image, int x, int y, int c) {
  const uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
  switch (image.header->bit_count) {
    case 24:
      return row[3 * x + 2 - c];
    case 16:
      return unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
    case 8:
      return image.palette[4 * row[x] + 2 - c];
    default:
      return image.palette[4 * ((row[x / 8] >> (7 - x % 8)) & 1) + 2 - c];
  }
}

std::string check_decode(const ImageRecord& image, const Pnm& got) {
  const int w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  if (got.width != w || got.height != h) return "size";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < got.channels; ++c) {
        unsigned want = expected_sample(image, image.left + x, image.top + y, c);
        unsigned have = got.at(x, y, c);
        if (got.maxval == 1) have *= 255;  // a 1-bit grey decode
        if (got.channels == 1 && image.header->bit_count <= 8)
          want = expected_sample(image, image.left + x, image.top + y, 1);
        if (want != have)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                 std::to_string(have) + " vs " + std::to_string(want);
      }
  return "";
}

TEST(PngWrite, EveryKindFilterAndInterlacePassesPngcheckAndDecodesExactly) {
  SKIP_WITHOUT("pngcheck");
  SKIP_WITHOUT("pngtopam");
  glint::test::TempDir dir;
  struct Case {
    const char* name;
    int bits;
    bool grey;  // a grey ramp palette
    int colour_type, depth;
  } cases[] = {
      {"RGB", 24, false, 2, 8},    {"grey 16", 16, false, 0, 16},   {"grey ramp", 8, true, 0, 8},
      {"palette", 8, false, 3, 8}, {"two colours", 1, false, 3, 1},
  };
  const int options[] = {0, 1, 2, 4, 6, 8, 10, 11, 12};
  for (const Case& c : cases)
    for (const int option : options) {
      SCOPED_TRACE(std::string(c.name) + " option " + std::to_string(option));
      Image image;
      ASSERT_EQ(allocimage(image.get(), 45, 19, c.bits), 0);
      fill_random(image.record, unsigned(option));
      if (!c.grey && c.bits <= 8) {
        std::mt19937 rng(9);
        for (uint32_t i = 0; i < image.record.palette_size * 4; ++i)
          image.record.palette[i] = uint8_t(rng());
        image.record.flags = 0;
      }
      // An inner area: the file is the area alone.
      image.record.left = 2, image.record.top = 1, image.record.right = 40,
      image.record.bottom = 17;
      const std::string out = dir.file("w.png");
      ASSERT_EQ(writepng(out.c_str(), image.get(), option), 0);
      bool ok = false;
      const std::string report = glint::test::run_command("pngcheck -v '" + out + "'", &ok);
      EXPECT_TRUE(ok) << report;
      EXPECT_NE(report.find("No errors"), std::string::npos) << report;
      const std::string bytes = dir.read("w.png");
      EXPECT_EQ(be32_at(bytes, 16), 39u);
      EXPECT_EQ(be32_at(bytes, 20), 17u);
      EXPECT_EQ(int(bytes[24]), c.depth);
      EXPECT_EQ(int(bytes[25]), c.colour_type);
      EXPECT_EQ(int(bytes[28]), option & 1);
      EXPECT_EQ(bytes.find("PLTE") != std::string::npos, c.colour_type == 3);
      const size_t phys = bytes.find("pHYs");
      ASSERT_NE(phys, std::string::npos);
      EXPECT_EQ(be32_at(bytes, phys + 4), 11812u);
      EXPECT_EQ(be32_at(bytes, phys + 8), 11812u);
      EXPECT_EQ(bytes[phys + 12], 1);
      EXPECT_EQ(check_decode(image.record, pngtopam(out)), "");
      // And our own reader agrees with the source (16-bit grey as its high bytes).
      if (c.bits != 16) {
        Image back;
        ASSERT_EQ(allocimage(back.get(), 39, 17, c.bits), 0);
        ASSERT_EQ(readpng(out.c_str(), back.get()), 0);
        for (int y = 0; y < 17; ++y)
          for (int x = 0; x < 39; ++x) {
            uint8_t a[3], b[3];
            glint::test::pixel_rgb(image.record, x + 2, y + 1, a);
            glint::test::pixel_rgb(back.record, x, y, b);
            ASSERT_EQ(std::memcmp(a, b, 3), 0) << x << "," << y;
          }
      }
    }
}

TEST(PngWrite, FilterOptionsChooseTheRowFilters) {
  glint::test::TempDir dir;
  Image image;
  ASSERT_EQ(allocimage(image.get(), 16, 8, 24), 0);
  fill_random(image.record, 1);
  // The filter byte of each row, read back through an independent inflate.
  auto filters = [&](int option) {
    const std::string out = dir.file("f.png");
    EXPECT_EQ(writepng(out.c_str(), image.get(), option), 0);
    const std::string bytes = dir.read("f.png");
    const size_t idat = bytes.find("IDAT");
    const uint32_t length = be32_at(bytes, idat - 4);
    std::string raw(8 * 49, '\0');
    uLongf size = uLongf(raw.size());
    uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
               reinterpret_cast<const Bytef*>(bytes.data() + idat + 4), length);
    std::string seen;
    for (int r = 0; r < 8; ++r) seen += char('0' + raw[size_t(r) * 49]);
    return seen;
  };
  EXPECT_EQ(filters(2), "00000000");
  EXPECT_EQ(filters(4), "11111111");
  EXPECT_EQ(filters(6), "22222222");
  EXPECT_EQ(filters(8), "33333333");
  EXPECT_EQ(filters(10), "44444444");
  // Adaptive: a picture made of vertical stripes is best coded with Up
  // after its first row.
  for (int y = 0; y < 8; ++y) {
    uint8_t* row = image.record.pixels + int64_t(7 - y) * image.record.pitch;
    for (int i = 0; i < 48; ++i) row[i] = uint8_t(i * 37);
  }
  EXPECT_EQ(filters(0).substr(1), "2222222");
}

TEST(PngWrite, GreyOnlyWhenEveryEntryIsGreyAndWrittenAsItsGreyValue) {
  SKIP_WITHOUT("pngtopam");
  glint::test::TempDir dir;
  // A 16-entry ramp (as a 4-bit file gives) in an 8-bit image: pixel values
  // are indices 0..15, the file must hold their greys 0..255.
  Image image;
  ASSERT_EQ(allocimage(image.get(), 16, 2, 8), 0);
  for (uint32_t i = 0; i < 16; ++i) std::memset(image.record.palette + 4 * i, int(i * 17), 3);
  image.record.palette_size = 16;
  image.record.flags = ORX_IMAGE_GREY;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) image.record.pixels[y * image.record.pitch + x] = uint8_t(x);
  const std::string out = dir.file("g.png");
  ASSERT_EQ(writepng(out.c_str(), image.get(), 0), 0);
  EXPECT_EQ(dir.read("g.png")[25], 0);
  const Pnm grey = pngtopam(out);
  ASSERT_EQ(grey.channels, 1);
  EXPECT_EQ(grey.at(15, 0, 0), 255u);
  EXPECT_EQ(grey.at(1, 1, 0), 17u);
  // One coloured entry: the grey flag is not enough, the file is a palette.
  image.record.palette[4 * 7] = 1;
  ASSERT_EQ(writepng(out.c_str(), image.get(), 0), 0);
  EXPECT_EQ(dir.read("g.png")[25], 3);
  EXPECT_EQ(check_decode(image.record, pngtopam(out)), "");
}

TEST(PngWrite, RefusalsLeaveTheOldFile) {
  glint::test::TempDir dir;
  dir.write("old.png", "old contents");
  const std::string old = dir.file("old.png");
  Image image;
  ASSERT_EQ(allocimage(image.get(), 4, 4, 8), 0);
  // A palette image with palette size 0: never a file with an empty PLTE.
  image.record.palette_size = 0;
  image.record.flags = 0;
  EXPECT_EQ(writepng(old.c_str(), image.get(), 0), ORX_IMAGE_BAD_AREA);
  image.record.flags = ORX_IMAGE_GREY;
  EXPECT_EQ(writepng(old.c_str(), image.get(), 0), ORX_IMAGE_BAD_AREA);
  EXPECT_EQ(dir.read("old.png"), "old contents");
  image.record.palette_size = 256;
  EXPECT_EQ(writepng(dir.file("no/such/dir.png").c_str(), image.get(), 0), ORX_IMAGE_CANNOT_CREATE);
  EXPECT_EQ(writepng(nullptr, image.get(), 0), ORX_IMAGE_BAD_AREA);
  EXPECT_EQ(writepng(old.c_str(), nullptr, 0), ORX_IMAGE_BAD_AREA);
  EXPECT_EQ(dir.read("old.png"), "old contents");
  // A successful write replaces it.
  ASSERT_EQ(writepng(old.c_str(), image.get(), 1), 0);
  EXPECT_EQ(dir.read("old.png").substr(1, 3), "PNG");
}

}  // namespace
