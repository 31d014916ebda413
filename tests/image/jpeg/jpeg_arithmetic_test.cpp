// Arithmetic-coded JPEG: files written by cjpeg -arithmetic decode to
// djpeg's own picture; the same coefficients coded both ways (jpegtran
// converts losslessly) give identical pixels; conditioning segments are
// checked; and data that is cut or damaged ends cleanly, keeping the rows
// it has and saying so.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "image/image_test_support.h"
#include "image/jpeg/jpeg.h"
#include "image/load_note.h"
#include "jpeg_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace {

using glint::test::Rgb;
using glint::test::TempDir;
using namespace jpeg_test;

// Some builds of cjpeg leave arithmetic coding out.
bool arithmetic_tools() {
  return shell("printf 'P5 1 1 255\\n\\200' | cjpeg -arithmetic >/dev/null");
}

#define SKIP_WITHOUT_ARITHMETIC() \
  SKIP_WITHOUT("convert");        \
  SKIP_WITHOUT("cjpeg");          \
  SKIP_WITHOUT("djpeg");          \
  if (!arithmetic_tools()) GTEST_SKIP() << "cjpeg without arithmetic coding"

struct Case {
  const char* name;
  const char* cjpeg;  // options beside -arithmetic
  int frame_type;
  int components;
};

constexpr Case kCases[] = {
    {"sequential 4:2:0", "-quality 85", 9, 3},
    {"sequential 4:4:4", "-sample 1x1", 9, 3},
    {"sequential 4:2:2", "-sample 2x1", 9, 3},
    {"sequential 2x2 explicit", "-sample 2x2 -quality 95", 9, 3},
    {"sequential grey", "-grayscale", 9, 1},
    {"restart every MCU row", "-restart 1", 9, 3},
    {"restart every 3 MCUs, grey", "-grayscale -restart 3B", 9, 1},
    {"progressive 4:2:0", "-progressive", 10, 3},
    {"progressive 4:4:4", "-progressive -sample 1x1 -quality 95", 10, 3},
    {"progressive 4:2:2", "-progressive -sample 2x1", 10, 3},
    {"progressive grey", "-progressive -grayscale", 10, 1},
    {"progressive restarts", "-progressive -restart 1", 10, 3},
    {"16-bit quantisation tables", "-quality 3", 9, 3},
};

TEST(JpegArithmetic, EveryCaseMatchesTheReferenceDecode) {
  SKIP_WITHOUT_ARITHMETIC();
  TempDir dir;
  const std::string src = make_source(dir, 203, 117);
  ASSERT_FALSE(src.empty());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("case.jpg");
    ASSERT_TRUE(
        shell(std::string("cjpeg -arithmetic ") + c.cjpeg + " -outfile " + file + " " + src));
    Rgb ours;
    JpegInfo info{};
    image::clear_load_note();
    ASSERT_EQ(load(file, ours, &info), 0);
    EXPECT_EQ(image::last_load_note().damage, image::LoadDamage::none);
    EXPECT_EQ(info.frame_type, c.frame_type);
    EXPECT_EQ(info.components, c.components);
    const Rgb reference = djpeg_reference(file);
    ASSERT_EQ(reference.width, 203);
    EXPECT_EQ(difference(ours, reference).max, 0);
  }
}

// jpegtran moves the coefficients between the codings unchanged, so the
// pixels must be identical. A scan script gives what cjpeg does not write:
// a sequential picture with one scan per component (the coefficient store
// path), and progressive bands split differently from the default.
TEST(JpegArithmetic, SameCoefficientsAsHuffmanGiveTheSamePixels) {
  SKIP_WITHOUT_ARITHMETIC();
  SKIP_WITHOUT("jpegtran");
  TempDir dir;
  const std::string src = make_source(dir, 150, 90);
  const std::string huffman = dir.file("h.jpg"), arithmetic = dir.file("a.jpg");
  struct Transcode {
    const char* cjpeg;
    const char* jpegtran;  // options beside -arithmetic (the output is sequential without any)
    const char* scans;     // a scan script, or ""
    int frame_type;
  };
  const Transcode cases[] = {
      {"-quality 75", "", "", 9},
      {"-progressive -sample 1x1", "", "", 9},
      {"-sample 1x1", "-progressive", "", 10},
      {"-grayscale -restart 2", "-progressive", "", 10},
      {"-sample 2x1 -quality 100", "", "", 9},
      {"-sample 1x1 -restart 1", "", "0; 2; 1;", 9},
      {"-quality 90", "",
       "0 1 2: 0-0, 0, 1; 0: 1-9, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;"
       "0: 10-63, 0, 2; 0: 10-63, 2, 1; 0: 10-63, 1, 0; 0 1 2: 0-0, 1, 0;",
       10},
  };
  for (const Transcode& t : cases) {
    SCOPED_TRACE(std::string(t.cjpeg) + " / " + t.jpegtran + t.scans);
    ASSERT_TRUE(shell(std::string("cjpeg ") + t.cjpeg + " -outfile " + huffman + " " + src));
    std::string options = std::string("-arithmetic ") + t.jpegtran;
    if (*t.scans) {
      dir.write("scans.txt", t.scans);
      options += " -scans " + dir.file("scans.txt");
    }
    ASSERT_TRUE(shell("jpegtran " + options + " -outfile " + arithmetic + " " + huffman));
    Rgb a, h;
    JpegInfo info{};
    ASSERT_EQ(load(huffman, h), 0);
    ASSERT_EQ(load(arithmetic, a, &info), 0);
    EXPECT_EQ(info.frame_type, t.frame_type);
    EXPECT_EQ(difference(a, h).max, 0);
  }
}

// Conditioning values other than the defaults change how the data is
// read; broken segments are refused like broken Huffman tables.
TEST(JpegArithmetic, ConditioningSegments) {
  SKIP_WITHOUT_ARITHMETIC();
  TempDir dir;
  const std::string src = make_source(dir, 48, 40);
  ASSERT_TRUE(shell("cjpeg -arithmetic -sample 1x1 -outfile " + dir.file("a.jpg") + " " + src));
  const std::string good = read_file(dir.file("a.jpg"));
  const size_t dac = find_marker(good, 0xCC);
  ASSERT_NE(dac, std::string::npos);
  // cjpeg writes the defaults: DC table 0 L=0 U=1, AC table 0 Kx=5, ...
  ASSERT_EQ(good.substr(dac + 4, 4), std::string("\x00\x10\x10\x05", 4));
  struct Damage {
    const char* name;
    size_t offset;  // from the segment's first entry
    char value;
  };
  const Damage damages[] = {
      {"table class 2", 0, 0x20}, {"table number 4", 0, 0x04},
      {"L above U", 1, 0x12},     {"Kx 0", 3, 0x00},
      {"Kx 64", 3, 64},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = good;
    bytes[dac + 4 + damage.offset] = damage.value;
    dir.write("d.jpg", bytes);
    glint::test::Image image(48, 40, 24);
    EXPECT_EQ(loadjpg(dir.file("d.jpg").c_str(), image.get()), ORX_IMAGE_JPEG_BAD);
  }
  // A valid but different Kx is a different reading of the same data: no
  // failure is promised, but the picture changes.
  std::string other = good;
  other[dac + 7] = 40;
  dir.write("k.jpg", other);
  Rgb ours, reference;
  load(dir.file("k.jpg"), ours);
  ASSERT_EQ(load(dir.file("a.jpg"), reference), 0);
  EXPECT_GT(difference(ours, reference).max, 0);
  // An odd length (half an entry) is refused.
  std::string odd = good;
  odd[dac + 3] = char(odd[dac + 3] - 1);
  odd.erase(dac + 4 + 7, 1);
  dir.write("o.jpg", odd);
  glint::test::Image image(48, 40, 24);
  EXPECT_EQ(loadjpg(dir.file("o.jpg").c_str(), image.get()), ORX_IMAGE_JPEG_BAD);
}

// A file cut short: the rows above the reported one equal the reference,
// the load succeeds and leaves the cut in the load note, as a cut Huffman
// file does. The whole file reports nothing.
TEST(JpegArithmetic, CutDataKeepsTheRowsItHas) {
  SKIP_WITHOUT_ARITHMETIC();
  TempDir dir;
  const std::string src = make_source(dir, 64, 96);
  for (const char* options : {"-sample 1x1", "-restart 1", "-progressive", "-grayscale"}) {
    SCOPED_TRACE(options);
    const std::string file = dir.file("whole.jpg");
    ASSERT_TRUE(
        shell(std::string("cjpeg -arithmetic ") + options + " -outfile " + file + " " + src));
    const std::string whole = read_file(file);
    const Rgb reference = djpeg_reference(file);
    const bool grey = std::string(options) == "-grayscale";
    for (const size_t percent : {size_t(60), size_t(97)}) {
      SCOPED_TRACE(percent);
      const std::string cut = whole.substr(0, whole.size() * percent / 100);
      image::JpegDecodeRequest request;
      request.data = {reinterpret_cast<const uint8_t*>(cut.data()), cut.size()};
      // Grey pictures go into grey pixels, widened to RGB to compare.
      const int channels = grey ? 1 : 3;
      std::vector<uint8_t> pixels(size_t(64) * 96 * channels, 0xEE);
      const image::JpegDestination out{pixels.data(), 64 * channels, 64, 96,
                                       grey ? image::JpegPixels::grey : image::JpegPixels::rgb};
      image::JpegDecodeReport report;
      ASSERT_EQ(image::jpeg_decode(request, out, &report), 0);
      EXPECT_TRUE(report.truncated);
      EXPECT_LT(report.truncated_row, 96);
      Rgb partial;
      partial.width = 64;
      partial.height = 96;
      for (const uint8_t v : pixels) partial.pixels.insert(partial.pixels.end(), grey ? 3 : 1, v);
      if (std::string(options) != "-progressive") {
        EXPECT_GT(report.truncated_row, 0);
        int worst = 0;
        for (int y = 0; y < report.truncated_row; ++y)
          for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
              worst = std::max(worst, std::abs(int(partial.at(x, y)[c]) - reference.at(x, y)[c]));
        EXPECT_EQ(worst, 0);
      } else {
        for (uint8_t v : pixels) ASSERT_NE(v, 0xEE);
      }
      dir.write("cut.jpg", cut);
      glint::test::Image image(64, 96, grey ? 8 : 24);
      image::clear_load_note();
      EXPECT_EQ(loadjpg(dir.file("cut.jpg").c_str(), image.get()), 0);
      EXPECT_EQ(image::last_load_note().damage, image::LoadDamage::cut);
      EXPECT_EQ(image::last_load_note().rows, 96);
    }
  }
}

// Damaged data inside the scans never reads outside the data or the
// picture (the sanitizer build checks): each result is a success or the
// corrupt-data code.
TEST(JpegArithmetic, DamagedDataEndsCleanly) {
  SKIP_WITHOUT_ARITHMETIC();
  TempDir dir;
  const std::string src = make_source(dir, 40, 32);
  for (const char* options : {"-sample 1x1", "-progressive", "-restart 1"}) {
    SCOPED_TRACE(options);
    const std::string file = dir.file("a.jpg");
    ASSERT_TRUE(
        shell(std::string("cjpeg -arithmetic ") + options + " -outfile " + file + " " + src));
    const std::string good = read_file(file);
    const size_t data = good.find("\xFF\xDA") + 20;
    uint32_t seed = 12345;
    for (int round = 0; round < 60; ++round) {
      std::string bytes = good;
      for (int n = 0; n < 1 + round % 4; ++n) {
        seed = seed * 1103515245u + 12345u;
        const size_t at = data + (seed >> 8) % (bytes.size() - data - 2);
        bytes[at] = char(bytes[at] ^ (1 << ((seed >> 4) % 8)));
      }
      if (round % 10 == 9) bytes.insert(data + round, std::string("\xFF\xFF\xFF", 3));
      image::JpegDecodeRequest request;
      request.data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
      std::vector<uint8_t> pixels(40 * 32 * 3);
      const image::JpegDestination out{pixels.data(), 40 * 3, 40, 32, image::JpegPixels::rgb};
      const int rc = image::jpeg_decode(request, out);
      EXPECT_TRUE(rc == 0 || rc == ORX_IMAGE_JPEG_BAD) << rc;
    }
  }
}

}  // namespace
