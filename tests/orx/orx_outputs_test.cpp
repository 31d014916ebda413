// What `orx convert` writes keeps what the input had: a grey picture stays
// grey, JPEG files stay baseline at low qualities, animated GIF delays add
// up to the frames' length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;
using orx_test::ToolRun;

void put16(std::string& out, uint32_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An 8-bit BMP whose palette is `palette(i)` (blue, green, red) and whose
// pixel (x, y) is index (x * 16 + y * 5) & 255.
template <typename Palette>
std::string bmp8(uint32_t w, uint32_t h, Palette palette) {
  const uint32_t stride = (w + 3) & ~3u;
  std::string b = "BM";
  put32(b, 54 + 1024 + stride * h);
  put32(b, 0);
  put32(b, 54 + 1024);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, 8);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t bgr = palette(i);
    b.push_back(char(bgr));
    b.push_back(char(bgr >> 8));
    b.push_back(char(bgr >> 16));
    b.push_back(0);
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < stride; ++x) b.push_back(char(x < w ? (x * 16 + y * 5) & 255 : 0));
  return b;
}

// The marker segments of a JPEG file up to the first scan: marker and body.
std::vector<std::pair<uint8_t, std::string>> jpeg_segments(const std::string& f) {
  std::vector<std::pair<uint8_t, std::string>> out;
  size_t at = 2;
  while (at + 4 <= f.size() && uint8_t(f[at]) == 0xFF) {
    const uint8_t marker = uint8_t(f[at + 1]);
    const size_t length = size_t(uint8_t(f[at + 2])) << 8 | uint8_t(f[at + 3]);
    if (length < 2 || at + 2 + length > f.size()) break;
    out.push_back({marker, f.substr(at + 4, length - 2)});
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return out;
}

// The delays of an animated GIF's graphic control extensions.
std::vector<unsigned> gif_delays(const std::string& f) {
  std::vector<unsigned> delays;
  for (size_t at = f.find("\x21\xF9\x04"); at != std::string::npos && at + 6 < f.size();
       at = f.find("\x21\xF9\x04", at + 1))
    delays.push_back(uint8_t(f[at + 4]) | unsigned(uint8_t(f[at + 5])) << 8);
  return delays;
}

TEST(OrxOutputs, GreyStaysGrey) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("grey.bmp", bmp8(16, 8, [](uint32_t i) { return i * 0x010101u; }));
  dir.write("tinted.bmp",
            bmp8(16, 8, [](uint32_t i) { return i * 0x010101u ^ (i == 7 ? 0x40u : 0u); }));
  struct Case {
    const char* input;
    bool grey;
  };
  for (const Case& c : {Case{"grey.bmp", true}, Case{"tinted.bmp", false}}) {
    SCOPED_TRACE(c.input);
    ToolRun run = run_orx("convert " + dir.file(c.input) + " " + dir.file("out.png") + " -y");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string png = dir.read("out.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(int(png[25]), c.grey ? 0 : 3) << "PNG colour type";
    run = run_orx("convert " + dir.file(c.input) + " " + dir.file("out.jpg") + " -y");
    ASSERT_EQ(run.status, 0) << run.output;
    bool seen = false;
    for (const auto& [marker, body] : jpeg_segments(dir.read("out.jpg")))
      if (marker == 0xC0) {
        seen = true;
        ASSERT_GE(body.size(), 6u);
        EXPECT_EQ(int(body[5]), c.grey ? 1 : 3) << "JPEG components";
      }
    EXPECT_TRUE(seen) << "a baseline frame header";
  }
}

// Low qualities scale the tables past 255: they are clamped so the file
// stays baseline (8-bit tables, SOF0).
TEST(OrxOutputs, LowJpegQualitiesStayBaseline) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("in.bmp", bmp8(16, 8, [](uint32_t i) { return i * 0x030507u; }));
  for (const char* quality : {"1", "10", "23", "24", "90"}) {
    SCOPED_TRACE(quality);
    const ToolRun run = run_orx("convert " + dir.file("in.bmp") + " " + dir.file("q.jpg") +
                                " --quality " + quality + " -y");
    ASSERT_EQ(run.status, 0) << run.output;
    int tables = 0, frames = 0;
    for (const auto& [marker, body] : jpeg_segments(dir.read("q.jpg"))) {
      EXPECT_NE(marker, 0xC1) << "extended frame";
      frames += marker == 0xC0;
      if (marker != 0xDB) continue;
      for (size_t at = 0; at < body.size(); at += 65, ++tables) {
        EXPECT_EQ(uint8_t(body[at]) >> 4, 0) << "8-bit table";
      }
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(tables, 2);
  }
}

// Each frame ends at its exact time rounded down to 1/100 s, so the delays
// add up to the frames' length.
TEST(OrxOutputs, AnimatedGifDelaysFollowTheExactFrameTimes) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(30));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
  struct Case {
    const char* rate;  // read and output rate: the same 30 frames
    std::vector<unsigned> first;
    unsigned total;  // hundredths of a second for 30 frames
  };
  const Case cases[] = {
      {"/F30 /A30", {3, 3, 4, 3, 3, 4}, 100},
      {"/F15 /A15", {6, 7, 7, 6, 7, 7}, 200},
      {"/F25 /A25", {4, 4, 4, 4, 4, 4}, 120},
      {"/F30000;1001 /A30000;1001", {3, 3, 4, 3, 3, 4}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const ToolRun run = run_orx("convert " + dir.file("clip.gnt") + " " + dir.file("a.gif") +
                                " --animate -y '" + c.rate + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<unsigned> delays = gif_delays(dir.read("a.gif"));
    ASSERT_EQ(delays.size(), 30u);
    EXPECT_EQ(std::vector<unsigned>(delays.begin(), delays.begin() + 6), c.first);
    unsigned total = 0;
    for (unsigned d : delays) total += d;
    EXPECT_EQ(total, c.total);
  }
}

// .fli names get true FLI data when the frames fit 320 x 200 (magic
// 0xAF11, speed in 1/70 s, 64-level palettes), and are refused with a hint
// otherwise; .flc takes any size, and its summary gives the file's width.
TEST(OrxOutputs, FliIsTrueFliOrRefused) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(3));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
  ToolRun run =
      run_orx("convert " + dir.file("clip.gnt") + " " + dir.file("a.fli") + " /W320 /H200");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string fli = dir.read("a.fli");
  ASSERT_GT(fli.size(), 128u);
  EXPECT_EQ(uint8_t(fli[4]) | uint8_t(fli[5]) << 8, 0xAF11);
  EXPECT_EQ(uint8_t(fli[16]) | uint8_t(fli[17]) << 8, 3) << "40 ms in 1/70 s";
  // The first frame's first chunk is the 64-level palette (type 11).
  EXPECT_EQ(uint8_t(fli[128 + 16 + 4]), 11);
  run = run_orx("decode " + dir.file("a.fli") + " " + dir.file("d"));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string ppm = dir.read("d/frame00001.ppm");
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  // The clip's pixels are index 3 of a palette whose entries are 0x10.
  EXPECT_EQ(ppm.substr(header.size(), 3), std::string(3, '\x10'));

  run = run_orx("convert " + dir.file("clip.gnt") + " " + dir.file("b.fli") + " /W452 /H200");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("FLI holds pictures up to 320 x 200 (these are 452 x 200): write .flc"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(dir.read("b.fli"), "");
  run = run_orx("convert " + dir.file("clip.gnt") + " " + dir.file("b.flc") + " /W451 /H200");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string flc = dir.read("b.flc");
  EXPECT_EQ(uint8_t(flc[4]) | uint8_t(flc[5]) << 8, 0xAF12);
  EXPECT_NE(run.output.find(": 3 frames, 452 x 200,"), std::string::npos) << run.output;
}

// A 24-bit BMP of smooth gradients with a little texture, as photos are.
std::string photo_bmp(uint32_t w, uint32_t h) {
  const uint32_t stride = (3 * w + 3) & ~3u;
  std::string b = "BM";
  put32(b, 54 + stride * h);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < stride; ++x) {
      const uint32_t c = x / 3, k = x % 3;
      b.push_back(char(x < 3 * w ? (c * (k + 1) + y * (3 - k) + ((c * 7 + y * 13) % 5)) / 2 : 0));
    }
  return b;
}

// TIFF deflate and the horizontal predictor: files every reader decodes to
// the same pixels as the uncompressed one (libtiff's tiffcmp as the
// oracle), and the predictor makes photos smaller.
TEST(OrxOutputs, TiffDeflateAndPredictor) {
  REQUIRE_ORX();
  if (std::system("command -v tiffcmp >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tiffcmp";
  glint::test::TempDir dir;
  dir.write("photo.bmp", photo_bmp(160, 120));
  ASSERT_EQ(run_orx("convert " + dir.file("photo.bmp") + " " + dir.file("plain.tif")).status, 0);
  struct Case {
    const char* options;
    const char* name;
  };
  const Case cases[] = {
      {"--compress lzw", "lzw.tif"},
      {"--compress lzw --predictor 2", "lzw2.tif"},
      {"--compress deflate", "deflate.tif"},
      {"--compress deflate --predictor 2", "deflate2.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run =
        run_orx("convert " + dir.file("photo.bmp") + " " + dir.file(c.name) + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    // tiffcmp lists differing tags (the compression) and stops at the
    // first differing pixel data; pixels must agree.
    const std::string compare = "tiffcmp " + dir.file("plain.tif") + " " + dir.file(c.name) +
                                " 2>&1 | grep -vi '^Compression' | grep -q .";
    EXPECT_NE(std::system(compare.c_str()), 0) << "pixels differ";
  }
  EXPECT_LT(dir.read("lzw2.tif").size(), dir.read("lzw.tif").size());
  EXPECT_LT(dir.read("deflate2.tif").size(), dir.read("deflate.tif").size());
  EXPECT_LT(dir.read("deflate2.tif").size(), dir.read("plain.tif").size());
  // The predictor where nothing uses it is a usage error.
  const ToolRun refused =
      run_orx("convert " + dir.file("photo.bmp") + " " + dir.file("x.png") + " --predictor 2");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("--predictor 2: only TIFF"), std::string::npos) << refused.output;
}

}  // namespace
