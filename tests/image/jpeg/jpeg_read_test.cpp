// JPEG reading against the libjpeg-turbo tools: every coding variant they
// produce decodes to their own reference picture (integer IDCT, samples
// repeated) within 2 per channel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_test_support.h"
#include "image/jpeg/jpeg.h"
#include "jpeg_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace {

using glint::test::Rgb;
using glint::test::TempDir;
using namespace jpeg_test;

struct Variant {
  const char* name;
  const char* cjpeg;  // options
  int frame_type;
  int components;
};

constexpr Variant kVariants[] = {
    {"baseline 4:2:0", "-baseline -quality 85", 0, 3},
    {"progressive 4:2:0", "-progressive -quality 85", 2, 3},
    {"grey", "-grayscale -quality 90", 0, 1},
    {"grey progressive", "-grayscale -progressive", 2, 1},
    {"4:4:4", "-sample 1x1", 0, 3},
    {"4:2:2", "-sample 2x1", 0, 3},
    {"4:4:0", "-sample 1x2", 0, 3},
    {"4:1:1", "-sample 4x1", 0, 3},
    {"3x2 luminance", "-sample 3x2", 0, 3},
    {"2x4 luminance", "-sample 2x4", 0, 3},
    {"mixed chrominance", "-sample 2x2,1x2,2x1", 0, 3},
    {"progressive 4:2:2", "-progressive -sample 2x1", 2, 3},
    {"restart every row", "-restart 1", 0, 3},
    {"restart every 3 MCUs", "-restart 3B", 0, 3},
    {"progressive restarts", "-progressive -restart 2B", 2, 3},
    {"16-bit tables", "-quality 1", 1, 3},
    {"optimised tables", "-optimize -quality 95", 0, 3},
    {"RGB without transform", "-rgb", 0, 3},
};

TEST(JpegRead, EveryVariantMatchesTheReferenceDecode) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 203, 117);
  ASSERT_FALSE(src.empty());
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const std::string file = dir.file("case.jpg");
    ASSERT_TRUE(shell(std::string("cjpeg ") + v.cjpeg + " -outfile " + file + " " + src));
    Rgb ours;
    JpegInfo info{};
    ASSERT_EQ(load(file, ours, &info), 0);
    EXPECT_EQ(info.frame_type, v.frame_type);
    EXPECT_EQ(info.components, v.components);
    EXPECT_EQ(info.width, 203);
    EXPECT_EQ(info.height, 117);
    EXPECT_EQ(info.precision, 8);
    EXPECT_EQ(info.image_bits, v.components == 1 ? 8 : 24);
    const Difference d = difference(ours, djpeg_reference(file));
    EXPECT_LE(d.max, 2);
    EXPECT_GE(d.psnr, 45.0);
  }
}

// The AVX2 code and the plain code give the same pixels, in both pixel
// orders and at odd widths (where the vector loops leave a tail).
TEST(JpegRead, PlainAndVectorCodeAgree) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 157, 67);
  for (const char* options :
       {"-quality 90", "-progressive -sample 2x1", "-sample 1x1 -quality 40"}) {
    SCOPED_TRACE(options);
    const std::string file = dir.file("v.jpg");
    ASSERT_TRUE(shell(std::string("cjpeg ") + options + " -outfile " + file + " " + src));
    const std::string bytes = read_file(file);
    std::vector<uint8_t> results[2][2];
    for (int simd = 0; simd < 2; ++simd) {
      image::jpeg_set_simd(simd == 1);
      for (int order = 0; order < 2; ++order) {
        image::JpegDecodeRequest request;
        request.data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        results[simd][order].assign(157 * 67 * 3, 0);
        const image::JpegDestination out{results[simd][order].data(), 157 * 3, 157, 67,
                                         order ? image::JpegPixels::bgr : image::JpegPixels::rgb};
        ASSERT_EQ(image::jpeg_decode(request, out), 0);
      }
    }
    image::jpeg_set_simd(true);
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
    // The two orders hold the same colours.
    for (size_t i = 0; i < results[0][0].size(); i += 3)
      ASSERT_EQ(results[1][0][i], results[1][1][i + 2]) << i;
  }
}

// Damaged scan data decodes to the same pixels in both forms too: garbage
// codes give coefficients far beyond any picture's (large tables make them
// larger still), which both forms clamp alike before the transform.
TEST(JpegRead, PlainAndVectorCodeAgreeOnDamagedScans) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 157, 67);
  for (const char* options : {"-quality 1", "-sample 1x1 -quality 5", "-quality 60"}) {
    const std::string file = dir.file("d.jpg");
    ASSERT_TRUE(shell(std::string("cjpeg ") + options + " -outfile " + file + " " + src));
    const std::string clean = read_file(file);
    const size_t scan = clean.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const size_t data = scan + 2 + ((uint8_t(clean[scan + 2]) << 8) | uint8_t(clean[scan + 3]));
    ASSERT_LT(data + 64, clean.size());
    // Runs of one byte that read as long codes with many magnitude bits.
    for (const uint8_t fill : {uint8_t(0xFE), uint8_t(0x7B), uint8_t(0xEF)}) {
      SCOPED_TRACE(std::string(options) + ", fill " + std::to_string(fill));
      std::string bytes = clean;
      for (size_t at = data + 8; at + 24 < bytes.size(); at += (bytes.size() - data) / 5)
        std::memset(&bytes[at], fill, 24);
      std::vector<uint8_t> results[2];
      for (int simd = 0; simd < 2; ++simd) {
        image::jpeg_set_simd(simd == 1);
        image::JpegDecodeRequest request;
        request.data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        results[simd].assign(157 * 67 * 3, 0);
        const image::JpegDestination out{results[simd].data(), 157 * 3, 157, 67,
                                         image::JpegPixels::rgb};
        image::jpeg_decode(request, out);  // damage is reported; the pixels are what counts
      }
      image::jpeg_set_simd(true);
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

// Smoothed chrominance (TIFF strips ask for it) against the reference
// decoder's default, interpolating decode: every sampling layout, edges of
// blocks and MCU rows included, and a destination shorter than the picture
// (its last row still looks at the row below).
TEST(JpegRead, SmoothedChrominanceMatchesTheInterpolatingDecode) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 203, 117);
  ASSERT_FALSE(src.empty());
  for (const Variant& v : kVariants) {
    if (v.components != 3) continue;
    SCOPED_TRACE(v.name);
    const std::string file = dir.file("case.jpg");
    ASSERT_TRUE(shell(std::string("cjpeg ") + v.cjpeg + " -outfile " + file + " " + src));
    const Rgb reference = smoothed_reference(file);
    const std::string bytes = read_file(file);
    for (const int rows : {117, 40}) {
      Rgb ours;
      ours.width = 203;
      ours.height = rows;
      ours.pixels.assign(size_t(203) * rows * 3, 0);
      image::JpegDecodeRequest request;
      request.data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
      request.smooth_chroma = true;
      const image::JpegDestination out{ours.pixels.data(), 203 * 3, 203, rows,
                                       image::JpegPixels::rgb};
      ASSERT_EQ(image::jpeg_decode(request, out), 0);
      Rgb expected = reference;
      expected.height = rows;
      expected.pixels.resize(ours.pixels.size());
      EXPECT_EQ(difference(ours, expected).max, 0) << rows << " rows";
    }
  }
}

// Lossless conversion to progressive keeps every coefficient, so both forms
// must give the same picture exactly.
TEST(JpegRead, ProgressiveFormOfTheSameCoefficientsIsIdentical) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("jpegtran");
  TempDir dir;
  const std::string src = make_source(dir, 150, 90);
  for (const char* options : {"-quality 75", "-grayscale", "-sample 1x1 -restart 1"}) {
    SCOPED_TRACE(options);
    const std::string base = dir.file("base.jpg"), prog = dir.file("prog.jpg");
    ASSERT_TRUE(shell(std::string("cjpeg ") + options + " -outfile " + base + " " + src));
    ASSERT_TRUE(shell("jpegtran -progressive -outfile " + prog + " " + base));
    Rgb a, b;
    JpegInfo info{};
    ASSERT_EQ(load(base, a), 0);
    ASSERT_EQ(load(prog, b, &info), 0);
    EXPECT_EQ(info.frame_type, 2);
    EXPECT_EQ(difference(a, b).max, 0);
  }
}

// Four components: ImageMagick writes YCCK (Adobe transform 2), Pillow
// plain Adobe CMYK (transform 0); both store the inks inverted. Our RGB must
// match ImageMagick's reading of either.
TEST(JpegRead, CmykAndYcckMatchImageMagick) {
  SKIP_WITHOUT("convert");
  TempDir dir;
  const std::string src = make_source(dir, 64, 48);
  struct Maker {
    const char* name;
    std::string command;
    int transform;
  };
  const std::string out = dir.file("cmyk.jpg");
  const Maker makers[] = {
      {"ImageMagick", "convert " + src + " -colorspace CMYK -quality 95 " + out, 2},
      {"Pillow",
       "/usr/bin/python3 -c \"import sys; from PIL import Image; "
       "Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], quality=95)\" " +
           src + " " + out,
       0},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.name);
    if (!shell(maker.command)) {
      if (maker.transform == 0) GTEST_SKIP() << "Pillow is not installed";
      FAIL() << maker.command;
    }
    const std::string bytes = read_file(out);
    const size_t adobe = bytes.find("Adobe");
    ASSERT_NE(adobe, std::string::npos);
    EXPECT_EQ(bytes[adobe + 11], char(maker.transform));
    Rgb ours;
    JpegInfo info{};
    ASSERT_EQ(load(out, ours, &info), 0);
    EXPECT_EQ(info.components, 4);
    EXPECT_EQ(info.image_bits, 24);
    const Rgb theirs = glint::test::parse_ppm(glint::test::run_command(
        "convert " + out + " -colorspace sRGB -depth 8 ppm:- 2>/dev/null"));
    EXPECT_LE(difference(ours, theirs).max, 3);
    // And the picture is near the source it came from, so not inverted.
    EXPECT_GE(difference(ours, glint::test::parse_ppm(read_file(src))).psnr, 30.0);
  }
}

// Lossless and hierarchical frames are named by jpeginfo but not loaded.
TEST(JpegRead, LosslessAndHierarchicalFramesAreReportedButNotLoaded) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 32, 16);
  ASSERT_TRUE(shell("cjpeg -outfile " + dir.file("b.jpg") + " " + src));
  const std::string baseline = read_file(dir.file("b.jpg"));
  const size_t sof = find_marker(baseline, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  for (const int marker : {0xC3, 0xC5, 0xCB}) {
    SCOPED_TRACE(marker);
    std::string bytes = baseline;
    bytes[sof + 1] = char(marker);
    dir.write("f.jpg", bytes);
    JpegInfo info{};
    const int rc = jpeginfo(dir.file("f.jpg").c_str(), &info);
    if (marker != 0xC5) {  // differential frames are not frame headers to jpeginfo
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(info.frame_type, marker & 15);
    }
    glint::test::Image image(32, 16, 24);
    EXPECT_EQ(loadjpg(dir.file("f.jpg").c_str(), image.get()), ORX_IMAGE_JPEG_BAD);
  }
}

// The image's area takes the picture's top-left corner; pixels outside it
// are not touched, and an area smaller than the picture is filled with the
// picture's top-left part.
TEST(JpegRead, LoadsIntoTheAreaOnly) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 40, 30);
  const std::string file = dir.file("a.jpg");
  ASSERT_TRUE(shell("cjpeg -outfile " + file + " " + src));
  const Rgb reference = djpeg_reference(file);
  glint::test::Image image(60, 50, 24);
  std::memset(image->pixels, 0x5A, size_t(image->pitch) * 50);
  image->left = 10;
  image->top = 5;
  image->right = 29;   // 20 columns of the 40
  image->bottom = 44;  // 40 rows: more than the picture's 30
  ASSERT_EQ(loadjpg(file.c_str(), image.get()), 0);
  int worst = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      uint8_t rgb[3];
      glint::test::pixel_rgb(image.record, x, y, rgb);
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 35;
      for (int c = 0; c < 3; ++c) {
        if (!inside) {
          ASSERT_EQ(rgb[c], 0x5A) << x << "," << y;
        } else {
          worst = std::max(worst, std::abs(int(rgb[c]) - reference.at(x - 10, y - 5)[c]));
        }
      }
    }
  EXPECT_LE(worst, 2);
}

TEST(JpegRead, ImageDepthMustFitTheComponents) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 16, 16);
  const std::string colour = dir.file("c.jpg"), grey = dir.file("g.jpg");
  ASSERT_TRUE(shell("cjpeg -outfile " + colour + " " + src));
  ASSERT_TRUE(shell("cjpeg -grayscale -outfile " + grey + " " + src));
  glint::test::Image eight(16, 16, 8), twenty_four(16, 16, 24), one(16, 16, 1);
  EXPECT_EQ(loadjpg(colour.c_str(), eight.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadjpg(grey.c_str(), twenty_four.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadjpg(grey.c_str(), one.get()), ORX_IMAGE_BAD_BITS);
  // A grey picture gets the grey ramp and flag, whatever palette was there.
  eight->palette[4 * 200] = 0;
  eight->flags = 0;
  ASSERT_EQ(loadjpg(grey.c_str(), eight.get()), 0);
  EXPECT_EQ(eight->palette[4 * 200], 200);
  EXPECT_EQ(eight->flags & ORX_IMAGE_GREY, ORX_IMAGE_GREY);
}

TEST(JpegRead, MissingAndNonJpegFiles) {
  TempDir dir;
  JpegInfo info{};
  EXPECT_EQ(jpeginfo(dir.file("none.jpg").c_str(), &info), ORX_IMAGE_CANNOT_READ);
  dir.write("text.jpg", "not a picture at all");
  EXPECT_EQ(jpeginfo(dir.file("text.jpg").c_str(), &info), ORX_IMAGE_JPEG_BAD);
  // SOI then EOI: the image ends before a frame header.
  dir.write("empty.jpg", std::string("\xFF\xD8\xFF\xD9", 4));
  EXPECT_EQ(jpeginfo(dir.file("empty.jpg").c_str(), &info), ORX_IMAGE_JPEG_BAD);
  glint::test::Image image(8, 8, 24);
  EXPECT_EQ(loadjpg(dir.file("empty.jpg").c_str(), image.get()), ORX_IMAGE_JPEG_BAD);
  EXPECT_EQ(loadjpg(dir.file("none.jpg").c_str(), image.get()), ORX_IMAGE_CANNOT_READ);
}

}  // namespace
