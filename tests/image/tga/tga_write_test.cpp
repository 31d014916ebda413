// TGA writing: the layout of a small file, the packets of known rows, files
// read back by an independent decoder and by our reader, and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/pcx_tga_support.h"
#include "image/pcx_tga_writers.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;

namespace {

// Copies `count` bytes starting at offset `from`; the caller must keep `from + count` within `s`,
// because the iterators are not checked.
std::vector<uint8_t> bytes_of(const std::string& s, size_t from, size_t count) {
  return std::vector<uint8_t>(s.begin() + long(from), s.begin() + long(from + count));
}

TEST(TgaWrite, SmallUncompressedFileLayout) {
  glint::test::TempDir dir;
  Image image(3, 1, 24);
  for (int i = 0; i < 9; ++i) image->pixels[i] = uint8_t(i + 1);
  ASSERT_EQ(writetga(dir.file("s.tga").c_str(), image.get(), 0), 0);
  const std::string s = dir.read("s.tga");
  // Expected size 99 = 18 header + 13 ID + 33 zero pad + 9 pixel bytes + 26 footer, so the pixels
  // start at offset 64.
  ASSERT_EQ(s.size(), 99u);
  // Byte 0 is the ID length: 46 = 13 + 33. Byte 2 is 2, uncompressed true colour. Bytes 12–15 hold
  // width 3 and height 1, little-endian, and byte 16 is 24 bits per pixel.
  EXPECT_EQ(bytes_of(s, 0, 18),
            (std::vector<uint8_t>{46, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 24, 0}));
  EXPECT_EQ(s.substr(18, 13), std::string("Tamber Image\0", 13));
  EXPECT_EQ(s.substr(31, 33), std::string(33, '\0'));
  EXPECT_EQ(bytes_of(s, 64, 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The footer is 8 zero bytes (the two offsets) followed by the 18-byte signature, 26 bytes in
  // all.
  EXPECT_EQ(s.substr(73), std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18));
}

TEST(TgaWrite, PacketGrouping) {
  glint::test::TempDir dir;
  // Rows as grey levels (each pixel's three bytes equal); expected packets
  // as header bytes followed by the levels they carry.
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    std::vector<uint8_t> packets;  // header, then one level per pixel carried
  };
  std::vector<uint8_t> distinct(129), long_run(130, 4);
  for (int i = 0; i < 129; ++i) distinct[size_t(i)] = uint8_t(i);
  // The 129 distinct levels split into a raw packet of 128 (header 127, levels 0–127) and a raw
  // packet of one (header 0, level 128).
  std::vector<uint8_t> distinct_packets = {127};
  distinct_packets.insert(distinct_packets.end(), distinct.begin(), distinct.begin() + 128);
  distinct_packets.insert(distinct_packets.end(), {0, 128});
  const Case cases[] = {
      {"a pair between singles stays raw", {1, 2, 2, 3}, {3, 1, 2, 2, 3}},
      {"a pair at the start is a run", {2, 2, 3}, {0x81, 2, 0, 3}},
      {"a pair at the end is a run", {1, 2, 2}, {0, 1, 0x81, 2}},
      {"a run of three between singles", {1, 5, 5, 5, 3}, {0, 1, 0x82, 5, 0, 3}},
      {"runs stop at 128", long_run, {0xFF, 4, 0x81, 4}},
      {"raw packets stop at 128", distinct, distinct_packets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = int(c.row.size());
    Image image(w, 1, 24);
    for (int x = 0; x < w; ++x) std::memset(image->pixels + 3 * x, c.row[size_t(x)], 3);
    ASSERT_EQ(writetga(dir.file("p.tga").c_str(), image.get(), 1), 0);
    const std::string s = dir.read("p.tga");
    // With run length 1 the image type becomes 10, run-length encoded true colour.
    EXPECT_EQ(uint8_t(s[2]), 10);
    // Expand the expected packets to bytes: each level becomes 3 bytes.
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < c.packets.size();) {
      const uint8_t h = c.packets[i++];
      expected.push_back(h);
      // A header with the high bit set is a run carrying one level. Otherwise it is raw, carrying
      // `(h & 0x7F) + 1` levels: 0x82 is a run of 3, header 3 is four raw levels.
      const size_t levels = h & 0x80 ? 1 : (h & 0x7F) + 1u;
      for (size_t k = 0; k < levels; ++k, ++i) expected.insert(expected.end(), 3, c.packets[i]);
    }
    // 64 bytes of header, ID and padding come before the packets, and the 26-byte footer comes
    // after them.
    ASSERT_EQ(s.size(), 64 + expected.size() + 26);
    EXPECT_EQ(bytes_of(s, 64, expected.size()), expected);
  }
}

// Both encodings, each with the whole picture and with an inner area, must read back the same
// through netpbm's tgatoppm and through `tgainfo` plus `loadtga`.
TEST(TgaWrite, IndependentDecoderReadsTheArea) {
  if (!have_tool("tgatoppm")) GTEST_SKIP() << "netpbm missing";
  glint::test::TempDir dir;
  Image image(83, 21, 24);
  std::mt19937 rng(3);
  // Steps one 24-bit pixel at a time.
  for (int32_t i = 0; i < image->pitch * 21; i += 3) {
    // Stretches of equal pixels among random ones, for both packet kinds.
    const bool repeat = i >= 3 && rng() % 4 != 0;
    for (int k = 0; k < 3; ++k)
      image->pixels[i + k] = repeat ? image->pixels[i + k - 3] : uint8_t(rng());
  }
  for (int run_length : {0, 1}) {
    for (auto area : {std::array<int, 4>{0, 0, 82, 20}, std::array<int, 4>{5, 2, 60, 19}}) {
      SCOPED_TRACE(run_length);
      image->left = area[0], image->top = area[1], image->right = area[2], image->bottom = area[3];
      const std::string name = dir.file("w.tga");
      ASSERT_EQ(writetga(name.c_str(), image.get(), run_length), 0);
      const Rgb written = image_rgb(image.record);
      EXPECT_TRUE(parse_pnm(capture("tgatoppm " + name)) == written);
      TgaInfo info{};
      ASSERT_EQ(tgainfo(name.c_str(), &info), 0);
      Image back(info.width, info.height, 24);
      ASSERT_EQ(loadtga(name.c_str(), back.get()), 0);
      EXPECT_TRUE(image_rgb(back.record) == written);
    }
  }
}

TEST(TgaWrite, FailuresLeaveNoFile) {
  glint::test::TempDir dir;
  Image indexed(2, 2, 8), mono(2, 2, 1), colour(2, 2, 24);
  // 8-bit and 1-bit images are both refused, uncompressed and run-length alike.
  EXPECT_EQ(writetga(dir.file("x.tga").c_str(), indexed.get(), 0), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(writetga(dir.file("x.tga").c_str(), mono.get(), 1), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(writetga(dir.file("no/dir/x.tga").c_str(), colour.get(), 0), ORX_IMAGE_CANNOT_CREATE);
  // None of the failed writes is expected to leave `x.tga` readable.
  EXPECT_EQ(dir.read("x.tga"), "");
  // A right edge of 5 on a 2-pixel-wide image.
  colour->right = 5;  // an area outside the image
  EXPECT_EQ(writetga(dir.file("x.tga").c_str(), colour.get(), 0), ORX_IMAGE_BAD_AREA);
}

}  // namespace
