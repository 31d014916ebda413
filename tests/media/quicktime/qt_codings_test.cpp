// The QuickTime reader's indexed pictures: `raw ` and `rle ` at 1, 2, 4 and
// 8 bits and the grey depths, with the sample description's own colour
// table or the standard one of the depth.
#include <gtest/gtest.h>

#include <array>

#include "media/avi/avi_test_support.h"
#include "orxutil/image.h"
#include "qt_test_support.h"

namespace {

using namespace qtbuild;
using namespace qttest;

using Colours = std::vector<std::array<uint8_t, 3>>;

// Rows of `bits`-bit indices, leftmost in the high bits, each padded to
// `pad` bytes.
Bytes pack_rows(const std::vector<std::vector<uint32_t>>& rows, int bits, size_t pad) {
  Bytes out;
  for (const auto& row : rows) {
    Bytes r((row.size() * size_t(bits) + 7) / 8, 0);
    for (size_t x = 0; x < row.size(); ++x)
      r[x * bits / 8] |= uint8_t(row[x] << (8 - bits - int(x * bits % 8)));
    r.resize((r.size() + pad - 1) / pad * pad, 0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// An indexed picture coded both ways decodes to the same colours. The width
// (37) is no multiple of any code unit, so the last unit of each line is
// cut at the picture's edge. The animation frame: line 0 all literal units,
// line 1 skips one unit (kept from the previous, black, picture) and then
// repeats its second unit to the end.
TEST(QtIndexed, RawAndAnimationAtEveryIndexedDepth) {
  constexpr uint32_t kWidth = 37, kHeight = 2;
  const struct {
    int depth;  // as stored in the description
    bool own;   // a colour table in the description
  } cases[] = {{1, true},  {2, true},  {4, true},   {8, true},   {1, false},  {2, false},
               {4, false}, {8, false}, {33, false}, {34, false}, {36, false}, {40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    SCOPED_TRACE(c.own);
    const int bits = c.depth > 32 ? c.depth - 32 : c.depth;
    const uint32_t entries = 1u << bits;
    Colours colours;
    for (uint32_t k = 0; k < entries; ++k)
      colours.push_back({uint8_t(k * 7 + 1), uint8_t(200 - k * 3), uint8_t(k * 13 + 5)});
    // Expected colour of an index: the own table, else a few known entries of
    // the standard ones.
    const auto colour = [&](uint32_t index) -> std::array<uint8_t, 3> {
      if (c.own) return colours[index];
      if (c.depth > 32) {
        const uint8_t v = uint8_t(255 - index * 255 / (entries - 1));
        return {v, v, v};
      }
      static const std::array<uint8_t, 3> two[4] = {
          {255, 255, 255}, {0xAC, 0xAC, 0xAC}, {0x55, 0x55, 0x55}, {0, 0, 0}};
      if (bits == 1) return index ? std::array<uint8_t, 3>{0, 0, 0} : two[0];
      if (bits == 2) return two[index];
      if (bits == 4) {
        static const std::array<uint8_t, 3> sixteen[16] = {
            {0xFF, 0xFF, 0xFF}, {0xFC, 0xF3, 0x05}, {0xFF, 0x64, 0x02}, {0xDD, 0x08, 0x06},
            {0xF2, 0x08, 0x84}, {0x46, 0x00, 0xA5}, {0x00, 0x00, 0xD4}, {0x02, 0xAB, 0xEA},
            {0x1F, 0xB7, 0x14}, {0x00, 0x64, 0x11}, {0x56, 0x2C, 0x05}, {0x90, 0x71, 0x3A},
            {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40}, {0x00, 0x00, 0x00}};
        return sixteen[index];
      }
      // 8 bits: the cube from white down, then the ramps, black last.
      if (index < 215) {
        const uint8_t r = uint8_t(255 - 51 * (index / 36)), g = uint8_t(255 - 51 * (index / 6 % 6)),
                      b = uint8_t(255 - 51 * (index % 6));
        return {r, g, b};
      }
      if (index == 255) return {0, 0, 0};
      static const uint8_t ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
      const uint8_t v = ramp[(index - 215) % 10];
      switch ((index - 215) / 10) {
        case 0:
          return {v, 0, 0};
        case 1:
          return {0, v, 0};
        case 2:
          return {0, 0, v};
        default:
          return {v, v, v};
      }
    };
    std::vector<std::vector<uint32_t>> rows(kHeight, std::vector<uint32_t>(kWidth));
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) rows[y][x] = (x * 37 + y * 11 + 3) % entries;
    const auto picture_of = [&](const std::vector<std::vector<uint32_t>>& idx,
                                uint32_t black_columns) {
      Bytes out;
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          if (y == 1 && x < black_columns) {
            out.insert(out.end(), {0, 0, 0, 0});
            continue;
          }
          const auto rgb = colour(idx[y][x]);
          out.insert(out.end(), {rgb[0], rgb[1], rgb[2], 0});
        }
      return out;
    };
    const Bytes entry =
        video_entry("raw ", kWidth, kHeight, uint32_t(c.depth), c.own ? colours : Colours{});
    glint::test::TempDir dir;
    {
      const MovieTrack raw{"vide", entry, 10, 10, {10}, {pack_rows(rows, bits, 2)}};
      Opened r(write_movie(dir, "raw.mov", movie({raw})));
      ASSERT_NE(r.file, nullptr) << int(r.error);
      EXPECT_EQ(frame_rgbx(r.file, 0), picture_of(rows, 0));
      EXPECT_FALSE(qt_video(r.file)->has_alpha);
    }
    // The animation frame.
    const size_t unit = bits == 1 ? 2 : 4;
    const uint32_t per_unit = uint32_t(unit * 8 / size_t(bits));
    const uint32_t units = (kWidth + per_unit - 1) / per_unit;
    std::vector<std::vector<uint32_t>> padded = rows;
    for (auto& row : padded) row.resize(size_t(units) * per_unit, 0);
    const Bytes line0 = pack_rows({padded[0]}, bits, 1), line1 = pack_rows({padded[1]}, bits, 1);
    Bytes f = {0, 0, 0, 0, 0, 0, 1, uint8_t(units)};
    f.insert(f.end(), line0.begin(), line0.end());
    f.insert(f.end(), {uint8_t(-1), 2, uint8_t(-int(units - 1))});
    f.insert(f.end(), line1.begin() + unit, line1.begin() + 2 * unit);
    f.insert(f.end(), {uint8_t(-1), 0});
    std::vector<std::vector<uint32_t>> want = padded;
    for (uint32_t x = per_unit; x < kWidth; ++x) want[1][x] = padded[1][per_unit + x % per_unit];
    Bytes rle_entry = entry;
    std::copy_n("rle ", 4, rle_entry.begin() + 4);
    const MovieTrack rle{"vide", rle_entry, 10, 10, {10}, {f}};
    Opened r(write_movie(dir, "rle.mov", movie({rle})));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    EXPECT_EQ(frame_rgbx(r.file, 0), picture_of(want, per_unit));
  }
}

// A colour table that runs past its description, or claims more than 256
// entries, makes the track unusable; depths that are no pixel size are
// refused as codings we cannot decode.
TEST(QtIndexed, DamagedColourTablesAndOddDepthsAreRefused) {
  glint::test::TempDir dir;
  Colours four(4, {1, 2, 3});
  Bytes cut = video_entry("raw ", 4, 1, 8, four);
  cut.resize(cut.size() - 9);
  cut[3] = uint8_t(cut.size());
  Bytes many = video_entry("raw ", 4, 1, 8, four);
  many[86 + 6] = 0x01;  // 257 entries
  const struct {
    Bytes entry;
    QtError error;
  } cases[] = {{cut, QtError::bad_video},
               {many, QtError::bad_video},
               {video_entry("raw ", 4, 1, 3), QtError::no_decompressor},
               {video_entry("rle ", 4, 1, 35), QtError::no_decompressor},
               {video_entry("raw ", 4, 1, 48), QtError::no_decompressor}};
  for (const auto& c : cases) {
    const MovieTrack t{"vide", c.entry, 10, 10, {10}, {Bytes(8, 0)}};
    Opened r(write_movie(dir, "bad.mov", movie({t})));
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace

namespace {

using namespace qtbuild;
using namespace qttest;

bool have_gst_elements(const char* names) {
  if (!avitest::have_gstreamer()) return false;
  return std::system(("gst-inspect-1.0 " + std::string(names) + " >/dev/null 2>&1").c_str()) == 0;
}

// Our still codec's picture of a JPEG file, as RGBx.
Bytes loadjpg_rgbx(const std::string& path) {
  JpegInfo info{};
  EXPECT_EQ(jpeginfo(path.c_str(), &info), 0);
  ImageRecord image{};
  EXPECT_EQ(allocimage(&image, info.width, info.height, 24), 0);
  EXPECT_EQ(loadjpg(path.c_str(), &image), 0);
  Bytes out;
  for (int32_t y = 0; y < info.height; ++y) {
    const uint8_t* row = image.pixels + int64_t(info.height - 1 - y) * image.pitch;
    for (int32_t x = 0; x < info.width; ++x)
      out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x], 0});
  }
  freeimage(&image);
  return out;
}

// PNG- and JPEG-coded movies made by GStreamer: PNG frames equal
// GStreamer's PNG decode, JPEG frames our still decoder's picture of the
// samples GStreamer's demuxer takes out.
TEST(QtStillsGst, PngAndJpegMoviesDecodeAsTheirStills) {
  if (!have_gst_elements("qtmux") || !have_gst_elements("pngenc") ||
      !have_gst_elements("jpegenc") || !have_gst_elements("pngdec"))
    GTEST_SKIP() << "GStreamer's qtmux, pngenc, pngdec or jpegenc missing";
  for (const char* coder : {"pngenc", "jpegenc"}) {
    SCOPED_TRACE(coder);
    const bool png = std::string(coder) == "pngenc";
    glint::test::TempDir dir;
    const std::string mov = dir.file("s.mov");
    avitest::shell_output(
        "gst-launch-1.0 -q videotestsrc num-buffers=4 pattern=smpte ! "
        "video/x-raw,format=" +
        std::string(png ? "RGBA" : "I420") + ",width=45,height=31,framerate=10/1 ! " + coder +
        " ! qtmux ! filesink location='" + mov + "' 2>&1");
    Opened r(mov);
    ASSERT_NE(r.file, nullptr) << int(r.error);
    ASSERT_EQ(qt_video(r.file)->frame_count, 4u);
    if (png) {
      avitest::shell_output("gst-launch-1.0 -q filesrc location='" + mov +
                            "' ! qtdemux ! pngdec ! videoconvert ! video/x-raw,format=RGBx ! "
                            "filesink location='" +
                            dir.file("v.rgbx") + "' 2>&1");
    } else {
      avitest::shell_output("gst-launch-1.0 -q filesrc location='" + mov +
                            "' ! qtdemux ! multifilesink location='" + dir.file("f%d.jpg") +
                            "' 2>&1");
    }
    const Bytes all = png ? avitest::clear_x(avitest::read_file(dir.file("v.rgbx"))) : Bytes();
    const size_t frame = 45 * 31 * 4;
    if (png) {
      ASSERT_EQ(all.size(), 4 * frame);
    }
    for (uint32_t n = 0; n < 4; ++n) {
      const Bytes want = png ? Bytes(all.begin() + n * frame, all.begin() + (n + 1) * frame)
                             : loadjpg_rgbx(dir.file("f" + std::to_string(n) + ".jpg"));
      EXPECT_TRUE(frame_rgbx(r.file, n) == want) << "frame " << n;
    }
  }
}

// A PNG sample's alpha reaches the 32-bit pixels (depth 32 marks the
// track as having alpha); a PNG smaller than the track's picture leaves the
// rest black; a damaged sample is reported.
TEST(QtStillsGst, PngAlphaSizeAndDamage) {
  if (!have_gst_elements("pngenc")) GTEST_SKIP() << "GStreamer's pngenc missing";
  glint::test::TempDir dir;
  avitest::shell_output(
      "gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=solid-color "
      "foreground-color=0x40c08020 ! video/x-raw,format=RGBA,width=3,height=2 ! "
      "pngenc ! filesink location='" +
      dir.file("a.png") + "' 2>&1");
  const Bytes png = avitest::read_file(dir.file("a.png"));
  ASSERT_FALSE(png.empty());
  Bytes broken = png;
  broken[broken.size() / 2] ^= 0x55;
  const MovieTrack t{"vide", video_entry("png ", 4, 2, 32), 10, 20, {10, 10}, {png, broken}};
  Opened r(write_movie(dir, "a.mov", movie({t})));
  ASSERT_NE(r.file, nullptr) << int(r.error);
  EXPECT_TRUE(qt_video(r.file)->has_alpha);
  const uint8_t* p = nullptr;
  uint32_t bytes = 0;
  ASSERT_TRUE(qt_read_frame(r.file, 0, p, bytes));
  EXPECT_EQ(bytes, png.size());
  const Bytes first(p, p + 4 * 4 * 2);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x20, 0x80, 0xC0, 0x40}));
  EXPECT_EQ(Bytes(first.begin() + 12, first.begin() + 16), (Bytes{0, 0, 0, 0}));  // beyond the PNG
  EXPECT_FALSE(qt_read_frame(r.file, 1, p, bytes));
}

}  // namespace
