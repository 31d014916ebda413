// writebmp: files that netpbm decodes to the image's area (uncompressed
// and RLE8), the exact RLE8 coding, refusals, and failed writes that leave
// the old file alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "image/image_test_support.h"
#include "image/image_writers.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

// Fills an image with a pattern that has long runs, short runs and noise.
void fill(ImageRecord& image) {
  // Every byte up to the pitch is set, including the row padding, so stray bytes would show up in
  // the output.
  const int bits = image.header->bit_count;
  for (int y = 0; y < image.header->height; ++y) {
    // Rows are stored bottom-up, so row y is at buffer row height - 1 - y.
    uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
    for (int x = 0; x < image.pitch; ++x) {
      // The first 300 + y bytes repeat y % 5, making runs longer than 255 in 8-bit images; the
      // rest are mixed values. At 24 bits the values are scaled and offset by x and y.
      uint8_t v = x < 300 + y ? uint8_t(y % 5) : uint8_t((x * 7 + y * 13) ^ (x >> 2));
      if (bits == 24) v = uint8_t(v * 29 + x + y);
      row[x] = v;
    }
  }
  // Only palettes of images up to 8 bits are filled, and only the first three bytes of each 4-byte
  // entry are set.
  if (bits <= 8)
    for (uint32_t i = 0; i < image.palette_size; ++i) {
      image.palette[4 * i] = uint8_t(i * 3);
      image.palette[4 * i + 1] = uint8_t(255 - i);
      image.palette[4 * i + 2] = uint8_t(i * 7);
    }
}

// The image's area as RGB.
Rgb area_rgb(const ImageRecord& image) {
  // The area's bounds are inclusive on all four sides, and pixels are taken top row first as RGB
  // through pixel_rgb.
  Rgb out;
  out.width = image.right - image.left + 1;
  out.height = image.bottom - image.top + 1;
  for (int y = image.top; y <= image.bottom; ++y)
    for (int x = image.left; x <= image.right; ++x) {
      uint8_t rgb[3];
      pixel_rgb(image, x, y, rgb);
      out.pixels.insert(out.pixels.end(), rgb, rgb + 3);
    }
  return out;
}

TEST(BmpWrite, NetpbmDecodesTheArea) {
  SKIP_WITHOUT("bmptopnm");
  struct Case {
    int bits;
    int run_length;
    int left, top, right, bottom;
  };
  // The cases cover the whole 601-pixel width, areas at odd offsets, 1-bit areas whose left edge
  // is not on a byte boundary (11) or is (8), and a single RLE pixel.
  const Case cases[] = {
      {24, 0, 0, 0, 600, 9}, {24, 0, 3, 2, 41, 7}, {8, 0, 0, 0, 600, 9}, {8, 0, 5, 1, 300, 8},
      {8, 1, 0, 0, 600, 9},  {8, 1, 1, 3, 258, 9}, {1, 0, 0, 0, 600, 9}, {1, 0, 11, 2, 37, 6},
      {1, 0, 8, 0, 23, 9},   {8, 1, 7, 7, 7, 7},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, rle " << c.run_length << ", area "
                                    << c.left << "," << c.top << "-" << c.right << "," << c.bottom);
    Image image(601, 10, c.bits);
    fill(image.record);
    image->left = c.left;
    image->top = c.top;
    image->right = c.right;
    image->bottom = c.bottom;
    const std::string name = dir.file("out.bmp");
    // The third argument is the compression: 0 writes uncompressed data and 1 writes RLE8; it is
    // checked later as the header's compression field.
    ASSERT_EQ(image::writebmp(name.c_str(), image.get(), c.run_length), 0);
    const Rgb decoded = netpbm_decode(name);
    const Rgb expected = area_rgb(image.record);
    ASSERT_EQ(decoded.width, expected.width);
    ASSERT_EQ(decoded.height, expected.height);
    EXPECT_TRUE(decoded.pixels == expected.pixels);

    // And our own reader gives back the same indices or colours.
    ORXBitmapInfoHeader info{};
    ASSERT_EQ(bmpinfo(name.c_str(), &info), 0);
    EXPECT_EQ(info.compression, uint32_t(c.run_length));
    // Round trip: the file is loaded with its own header size and must give back the same area.
    Image back(info.width, info.height, c.bits);
    ASSERT_EQ(loadbmp(name.c_str(), back.get()), 0);
    EXPECT_EQ(compare_area(back.record, expected), "");
  }
  // Only the output itself: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

std::string pixels_of(const std::string& file) {
  // Only the low two bytes of the pixel-data offset at bytes 10 to 11 are read; this is enough for
  // these small files.
  const uint32_t offset = uint8_t(file[10]) | uint8_t(file[11]) << 8;
  return file.substr(offset);
}

TEST(BmpWrite, Rle8Coding) {
  struct Case {
    std::vector<int> row;
    std::vector<int> coded;
  };
  // For the first row: a run of three 5s is 3,5; four distinct values are an absolute literal 0,4
  // followed by them; two 7s are 2,7; then end of row 0,0 and end of bitmap 0,1. Pairs of distinct
  // values go out as runs of 1; the odd 3-byte literal gets a zero pad byte.
  const Case cases[] = {
      {{5, 5, 5, 1, 2, 3, 4, 7, 7}, {3, 5, 0, 4, 1, 2, 3, 4, 2, 7, 0, 0, 0, 1}},
      {{1, 2, 9, 9}, {1, 1, 1, 2, 2, 9, 0, 0, 0, 1}},
      {{1, 2, 3, 8, 8}, {0, 3, 1, 2, 3, 0, 2, 8, 0, 0, 0, 1}},
      {{4}, {1, 4, 0, 0, 0, 1}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Image image(int(c.row.size()), 1, 8);
    for (size_t i = 0; i < c.row.size(); ++i) image->pixels[i] = uint8_t(c.row[i]);
    ASSERT_EQ(image::writebmp(dir.file("r.bmp").c_str(), image.get(), 1), 0);
    std::string want;
    for (int v : c.coded) want.push_back(char(v));
    EXPECT_EQ(pixels_of(dir.read("r.bmp")), want);
  }
  // A row of 600 equal bytes: pieces of at most 255.
  Image image(600, 1, 8);
  std::memset(image->pixels, 3, 600);
  ASSERT_EQ(image::writebmp(dir.file("r.bmp").c_str(), image.get(), 1), 0);
  // 600 = 255 + 255 + 90, so there are two full runs of 0xFF followed by a run of 0x5A.
  EXPECT_EQ(pixels_of(dir.read("r.bmp")),
            std::string("\xFF\x03\xFF\x03\x5A\x03\x00\x00\x00\x01", 10));
}

TEST(BmpWrite, HeaderAndPalette) {
  TempDir dir;
  Image image(3, 2, 8);
  image->header->x_pels_per_meter = 1234;
  image->header->y_pels_per_meter = 567;
  image->palette_size = 0;  // still written with all 256 entries
  ASSERT_EQ(image::writebmp(dir.file("p.bmp").c_str(), image.get(), 0), 0);
  const std::string f = dir.read("p.bmp");
  Bytes want;
  // 54 header bytes plus 256 entries of 4 bytes; the pixel data is 2 rows of 3 bytes, each padded
  // to 4, for 8 bytes. The resolution fields are copied from the header, and both colour counts
  // are 256.
  want.raw("BM").u32(54 + 1024 + 8).u32(0).u32(54 + 1024);
  want.u32(40).u32(3).u32(2).u16(1).u16(8).u32(0).u32(8).u32(1234).u32(567).u32(256).u32(256);
  EXPECT_EQ(f.substr(0, 54), want.data);
  EXPECT_EQ(f.size(), 54u + 1024 + 8);
  // The last palette entry is written as white with a zero fourth byte.
  EXPECT_EQ(f.substr(54 + 4 * 255, 4), std::string("\xFF\xFF\xFF\x00", 4));

  Image mono(9, 1, 1);
  mono->palette_size = 2;
  ASSERT_EQ(image::writebmp(dir.file("m.bmp").c_str(), mono.get(), 0), 0);
  // Nine 1-bit pixels fill 2 bytes, padded to 4, after a 2-entry palette of 8 bytes.
  EXPECT_EQ(dir.read("m.bmp").size(), 54u + 8 + 4);
}

TEST(BmpWrite, RefusalsLeaveNoFile) {
  TempDir dir;
  for (int bits : {1, 24}) {
    Image image(4, 4, bits);
    // RLE is refused at 1 and 24 bits, and a 16-bit image is refused at any compression, all
    // before any file is created.
    EXPECT_EQ(image::writebmp(dir.file("x.bmp").c_str(), image.get(), 1), ORX_IMAGE_UNSUPPORTED);
  }
  Image grey(4, 4, 16);
  EXPECT_EQ(image::writebmp(dir.file("x.bmp").c_str(), grey.get(), 0), ORX_IMAGE_BAD_BITS);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  Image image(4, 4, 8);
  EXPECT_EQ(image::writebmp(dir.file("missing/x.bmp").c_str(), image.get(), 0),
            ORX_IMAGE_CANNOT_CREATE);
  // A path whose directory does not exist and a path that is itself a directory both fail to open
  // for writing.
  EXPECT_EQ(image::writebmp(dir.path().c_str(), image.get(), 0), ORX_IMAGE_CANNOT_CREATE);
}

// A write that fails half-way (the file size limit) reports -3 and leaves
// the old file and no temporary file behind.
TEST(BmpWrite, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.write("old.bmp", "old contents");
  const std::string name = dir.file("old.bmp");
  // The write runs in a child process so that the file size limit and the ignored signal do not
  // affect the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    die_with_parent();
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    ImageRecord image{};
    // A 200 x 200 24-bit image needs 120000 bytes, well past the 4096-byte limit; exit code 100
    // marks a failed allocation, as distinct from a wrong result.
    if (allocimage(&image, 200, 200, 24) != 0) _exit(100);
    const int result = image::writebmp(name.c_str(), &image, 0);
    _exit(result == ORX_IMAGE_SHORT_WRITE ? 0 : 1);
  }
  const ChildRun run = wait_child(child, 60);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  // The old contents are intact, and the directory holds only the old file.
  EXPECT_EQ(dir.read("old.bmp"), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace glint::test
