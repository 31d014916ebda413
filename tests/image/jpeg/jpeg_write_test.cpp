// JPEG writing: the quality tables, and files that the libjpeg-turbo tools
// accept strictly, close to cjpeg's own in quality and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "image/image_test_support.h"
#include "image/jpeg/jpeg.h"
#include "jpeg_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace {

using glint::test::Rgb;
using glint::test::TempDir;
using namespace jpeg_test;

void fill_image(ImageRecord& image, const Rgb& picture) {
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = image.pixels + int64_t(picture.height - 1 - y) * image.pitch;
    for (int x = 0; x < picture.width; ++x) {
      row[3 * x] = picture.at(x, y)[2];
      row[3 * x + 1] = picture.at(x, y)[1];
      row[3 * x + 2] = picture.at(x, y)[0];
    }
  }
}

int count_markers(const std::string& jpeg, uint8_t marker) {
  int n = 0;
  for (size_t at = 2; (at = find_marker(jpeg, marker, at)) != std::string::npos; ++n)
    at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]));
  return n;
}

TEST(JpegWrite, QualityScalesTheBaseTables) {
  struct Case {
    int quality, scale;
  };
  for (const Case c : {Case{75, 50}, Case{100, 0}, Case{101, 0}, Case{50, 100}, Case{10, 500},
                       Case{1, 5000}, Case{0, 5000}, Case{-20, 5000}, Case{25, 200}}) {
    EXPECT_EQ(image::jpeg_quality_scale(c.quality), c.scale) << c.quality;
  }
  uint16_t table[64];
  EXPECT_FALSE(image::jpeg_scaled_table(std::array<uint8_t, 64>{16, 11, 10}.data(), 50,
                                        table));  // 16 -> 8, 11 -> 6 (rounded)
  EXPECT_EQ(table[0], 8);
  EXPECT_EQ(table[1], 6);
  EXPECT_EQ(table[3], 1);  // 0 becomes 1
  uint8_t base[64];
  std::fill(base, base + 64, 121);
  EXPECT_FALSE(image::jpeg_scaled_table(base, 0, table));
  EXPECT_EQ(table[5], 1);
  EXPECT_TRUE(image::jpeg_scaled_table(base, 5000, table));  // 6050: 16-bit entries
  EXPECT_EQ(table[5], 6050);
}

// At equal quality our files are within 0.3 dB of cjpeg's and within 5 % of
// its size, and djpeg reads them without complaint.
TEST(JpegWrite, ColourFilesMatchTheReferenceEncoder) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 251, 163);
  const Rgb picture = glint::test::parse_ppm(read_file(src));
  ASSERT_EQ(picture.width, 251);
  glint::test::Image image(251, 163, 24);
  fill_image(image.record, picture);
  for (int quality : {30, 75, 85, 95, 100}) {
    SCOPED_TRACE(quality);
    const std::string ours = dir.file("ours.jpg"), theirs = dir.file("theirs.jpg");
    ASSERT_EQ(image::writejpg(ours.c_str(), image.get(), quality, 0), 0);
    ASSERT_TRUE(
        shell("cjpeg -quality " + std::to_string(quality) + " -outfile " + theirs + " " + src));
    ASSERT_TRUE(shell("djpeg -strict -outfile /dev/null " + ours));
    const double our_psnr = difference(djpeg_reference(ours), picture).psnr;
    const double their_psnr = difference(djpeg_reference(theirs), picture).psnr;
    EXPECT_GE(our_psnr, their_psnr - 0.3);
    const double size_ratio = double(read_file(ours).size()) / double(read_file(theirs).size());
    EXPECT_LE(size_ratio, 1.05);
    EXPECT_GE(size_ratio, 0.95);
    JpegInfo info{};
    ASSERT_EQ(jpeginfo(ours.c_str(), &info), 0);
    EXPECT_EQ(info.frame_type, 0);
    EXPECT_EQ(info.components, 3);
    // Our own reader agrees with the reference decode of our file.
    Rgb back;
    ASSERT_EQ(load(ours, back), 0);
    EXPECT_LE(difference(back, djpeg_reference(ours)).max, 2);
  }
}

// Very low quality needs 16-bit tables and the extended frame; progressive
// output codes the same coefficients, so it decodes to the same picture.
TEST(JpegWrite, ExtendedAndProgressiveForms) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 77, 45);
  const Rgb picture = glint::test::parse_ppm(read_file(src));
  glint::test::Image image(77, 45, 24);
  fill_image(image.record, picture);
  // The lowest quality scales the tables past 255: clamped to 8 bits
  // (baseline) by default, kept as 16-bit tables (extended) when asked.
  const std::string low = dir.file("low.jpg");
  JpegInfo info{};
  for (const int flags : {0, image::kJpegExtendedTables}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(image::writejpg(low.c_str(), image.get(), 0, flags), 0);
    ASSERT_TRUE(shell("djpeg -strict -outfile /dev/null " + low));
    ASSERT_EQ(jpeginfo(low.c_str(), &info), 0);
    const int wide = flags ? 1 : 0;
    EXPECT_EQ(info.frame_type, wide);
    EXPECT_EQ(uint8_t(read_file(low)[find_marker(read_file(low), 0xDB) + 4]) >> 4, wide);
  }

  const std::string sequential = dir.file("s.jpg");
  ASSERT_EQ(image::writejpg(sequential.c_str(), image.get(), 80, 0), 0);
  const Rgb reference = djpeg_reference(sequential);
  for (int flag : {1, 2}) {
    SCOPED_TRACE(flag);
    const std::string file = dir.file("p.jpg");
    ASSERT_EQ(image::writejpg(file.c_str(), image.get(), 80, flag), 0);
    ASSERT_TRUE(shell("djpeg -strict -outfile /dev/null " + file));
    ASSERT_EQ(jpeginfo(file.c_str(), &info), 0);
    EXPECT_EQ(info.frame_type, 2);
    EXPECT_EQ(difference(djpeg_reference(file), reference).max, 0);
    Rgb ours;
    ASSERT_EQ(load(file, ours), 0);
    EXPECT_LE(difference(ours, reference).max, 2);
  }
}

// The AVX2 and the plain code write the same bytes (odd sizes leave tails
// for the plain code after the vector loops).
TEST(JpegWrite, PlainAndVectorCodeAgree) {
  SKIP_WITHOUT("convert");
  TempDir dir;
  const Rgb picture = glint::test::parse_ppm(read_file(make_source(dir, 101, 37)));
  glint::test::Image image(101, 37, 24);
  fill_image(image.record, picture);
  for (const int quality : {5, 50, 97}) {
    std::string written[2];
    for (int simd = 0; simd < 2; ++simd) {
      image::jpeg_set_simd(simd == 1);
      const std::string file = dir.file("v.jpg");
      ASSERT_EQ(image::writejpg(file.c_str(), image.get(), quality, quality == 50 ? 1 : 0), 0);
      written[simd] = read_file(file);
    }
    image::jpeg_set_simd(true);
    EXPECT_EQ(written[0], written[1]) << quality;
  }
}

TEST(JpegWrite, GreyAndPaletteImages) {
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  // A grey ramp image: one component, one quantisation table, one pair of
  // Huffman tables.
  glint::test::Image grey(40, 24, 8);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      grey->pixels[(23 - y) * grey->pitch + x] = uint8_t(x * 5 + y);  // bottom-up rows
  const std::string g = dir.file("g.jpg");
  ASSERT_EQ(image::writejpg(g.c_str(), grey.get(), 90, 0), 0);
  ASSERT_TRUE(shell("djpeg -strict -outfile /dev/null " + g));
  JpegInfo info{};
  ASSERT_EQ(jpeginfo(g.c_str(), &info), 0);
  EXPECT_EQ(info.components, 1);
  const std::string bytes = read_file(g);
  EXPECT_EQ(count_markers(bytes, 0xDB), 1);
  const size_t dqt = find_marker(bytes, 0xDB), dht = find_marker(bytes, 0xC4);
  EXPECT_EQ(uint8_t(bytes[dqt + 3]), 2 + 1 + 64);  // one 8-bit table
  EXPECT_EQ(count_markers(bytes, 0xC4), 1);
  EXPECT_EQ(uint8_t(bytes[dht + 2]) << 8 | uint8_t(bytes[dht + 3]), 2 + 17 + 12 + 17 + 162);
  Rgb back;
  ASSERT_EQ(load(g, back), 0);
  int worst = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) worst = std::max(worst, std::abs(back.at(x, y)[0] - (x * 5 + y)));
  EXPECT_LE(worst, 6);

  // A palette image without the grey flag is written in colour through its
  // palette.
  glint::test::Image palette(16, 16, 8);
  palette->flags = 0;
  palette->palette[4 * 1 + 2] = 255;  // entry 1: red
  palette->palette[4 * 1 + 1] = palette->palette[4 * 1] = 0;
  std::memset(palette->pixels, 1, size_t(palette->pitch) * 16);
  const std::string p = dir.file("p.jpg");
  ASSERT_EQ(image::writejpg(p.c_str(), palette.get(), 95, 0), 0);
  ASSERT_EQ(jpeginfo(p.c_str(), &info), 0);
  EXPECT_EQ(info.components, 3);
  ASSERT_EQ(load(p, back), 0);
  EXPECT_GE(back.at(8, 8)[0], 245);
  EXPECT_LE(back.at(8, 8)[1], 10);
}

TEST(JpegWrite, Thumbnails) {
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  glint::test::Image colour(200, 100, 24);
  std::memset(colour->pixels, 0x40, size_t(colour->pitch) * 100);
  const std::string c = dir.file("c.jpg");
  ASSERT_EQ(image::writejpg(c.c_str(), colour.get(), 75, image::kJpegThumbnail), 0);
  ASSERT_TRUE(shell("djpeg -strict -outfile /dev/null " + c));
  std::string bytes = read_file(c);
  // JFIF first, then the extension with three bytes per pixel, 80 x 40.
  size_t jfxx = find_marker(bytes, 0xE0, find_marker(bytes, 0xE0) + 18);
  ASSERT_NE(jfxx, std::string::npos);
  EXPECT_EQ(bytes.substr(jfxx + 4, 5), std::string("JFXX\0", 5));
  EXPECT_EQ(uint8_t(bytes[jfxx + 9]), 0x13);
  EXPECT_EQ(uint8_t(bytes[jfxx + 10]), 80);
  EXPECT_EQ(uint8_t(bytes[jfxx + 11]), 40);
  EXPECT_EQ(uint8_t(bytes[jfxx + 12]), 0x40);

  glint::test::Image grey(30, 60, 8);
  const std::string g = dir.file("g.jpg");
  ASSERT_EQ(image::writejpg(g.c_str(), grey.get(), 75, image::kJpegThumbnail), 0);
  bytes = read_file(g);
  jfxx = find_marker(bytes, 0xE0, find_marker(bytes, 0xE0) + 18);
  ASSERT_NE(jfxx, std::string::npos);
  EXPECT_EQ(uint8_t(bytes[jfxx + 9]), 0x11);  // one byte per pixel with a palette
  EXPECT_EQ(uint8_t(bytes[jfxx + 10]), 30);   // never enlarged
  EXPECT_EQ(uint8_t(bytes[jfxx + 11]), 60);

  // A thumbnail side of 0 fails, and the old file stays as it was.
  glint::test::Image thin(200, 1, 24);
  dir.write("old.jpg", "old");
  EXPECT_EQ(image::writejpg(dir.file("old.jpg").c_str(), thin.get(), 75, image::kJpegThumbnail),
            ORX_IMAGE_JPEG_THUMBNAIL);
  EXPECT_EQ(dir.read("old.jpg"), "old");
}

// The still-image output's quality: the profile key, 100 without it.
TEST(JpegWrite, QualityFromTheProfile) {
  TempDir dir;
  const char* old = std::getenv("GLINT_PROFILE");
  const std::string saved = old ? old : "";
  setenv("GLINT_PROFILE", dir.file("profile.ini").c_str(), 1);
  EXPECT_EQ(image::jpeg_profile_quality(), 100);
  dir.write("profile.ini", "[ORX Video Tools]\nJPEGLevel=42\n");
  EXPECT_EQ(image::jpeg_profile_quality(), 42);
  dir.write("profile.ini", "[Other]\nJPEGLevel=42\n");
  EXPECT_EQ(image::jpeg_profile_quality(), 100);
  if (old)
    setenv("GLINT_PROFILE", saved.c_str(), 1);
  else
    unsetenv("GLINT_PROFILE");
}

TEST(JpegWrite, Failures) {
  TempDir dir;
  glint::test::Image image(8, 8, 24);
  EXPECT_EQ(image::writejpg(dir.file("no/such/dir.jpg").c_str(), image.get(), 75, 0),
            ORX_IMAGE_CANNOT_CREATE);
  glint::test::Image one(8, 8, 1);
  EXPECT_EQ(image::writejpg(dir.file("one.jpg").c_str(), one.get(), 75, 0), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(dir.read("one.jpg"), "");
  ImageRecord empty{};
  EXPECT_NE(image::writejpg(dir.file("e.jpg").c_str(), &empty, 75, 0), 0);
}

}  // namespace
