// Raw YUV movies: AVI and QuickTime files made by GStreamer's muxers
// compared with GStreamer's own conversion of the same pictures, and the
// converter's layouts, anchors and cut frames.
#include "media/yuv/yuv_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "media/avi/avi_reader.h"
#include "media/avi/avi_test_support.h"
#include "media/gfile_fixtures.h"
#include "media/quicktime/qt_reader.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace {

using avitest::Bytes;
using avitest::read_file;
using avitest::shell_output;
using media::yuv::Layout;

// GStreamer's 8-bit conversion takes a shortcut that drops part of the luma
// offset (Y 235 comes out 253, not 255) and rounds in 16-bit halves: its
// pictures are up to 6 levels darker than the BT.601 values we give. Swapped
// chroma, a wrong plane or row, or chroma placed on the wrong pixel differ
// by far more. Grey is copied by both.
constexpr int kGstColourTolerance = 6;

struct GstCase {
  const char* container;  // "avi" or "mov"
  const char* format;     // GStreamer's name of the layout
  uint32_t width, height;
  const char* pattern;
};

std::string source(const GstCase& c, const std::string& format) {
  return "gst-launch-1.0 -q videotestsrc num-buffers=3 pattern=" + std::string(c.pattern) +
         " ! video/x-raw,format=" + format + ",width=" + std::to_string(c.width) +
         ",height=" + std::to_string(c.height) + ",framerate=10/1";
}

// The three frames as top-down RGB without padding, as we decode them.
Bytes decode_avi(const std::string& path, uint32_t& frames) {
  media::avi::AviError error;
  media::avi::AviFile* file = media::avi::avi_open(path, media::avi::AviLimits{}, error);
  EXPECT_NE(file, nullptr) << int(error);
  if (!file) return {};
  const media::avi::VideoInfo* v = media::avi::avi_video(file);
  frames = v->frame_count;
  Bytes out;
  for (uint32_t n = 0; n < v->frame_count; ++n) {
    media::avi::DecodedFrame f;
    EXPECT_TRUE(media::avi::avi_read_frame(file, n, f)) << n;
    EXPECT_EQ(f.bits, 24);
    for (uint32_t y = 0; y < v->height; ++y) {
      const uint8_t* row = f.first + ptrdiff_t(y) * f.stride;
      for (uint32_t x = 0; x < v->width; ++x)
        out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
  }
  media::avi::avi_close(file);
  return out;
}

Bytes decode_mov(const std::string& path, uint32_t& frames) {
  media::qt::QtError error;
  media::qt::QtFile* file = media::qt::qt_open(path, media::qt::QuickTimeLimits{}, error);
  EXPECT_NE(file, nullptr) << int(error);
  if (!file) return {};
  const media::qt::VideoInfo* v = media::qt::qt_video(file);
  frames = v->frame_count;
  Bytes out;
  for (uint32_t n = 0; n < v->frame_count; ++n) {
    const uint8_t* p = nullptr;
    uint32_t bytes = 0;
    EXPECT_TRUE(media::qt::qt_read_frame(file, n, p, bytes)) << n;
    for (size_t k = 0; k < size_t(v->width) * v->height; ++k)
      out.insert(out.end(), {p[4 * k + 2], p[4 * k + 1], p[4 * k]});
  }
  media::qt::qt_close(file);
  return out;
}

// Rewrites an I420 AVI from GStreamer's muxer (which takes no YV12) as
// YV12: the four-character codes and, in every frame, the chroma planes
// swapped. Frames are GStreamer's (4-byte rows, luma rows even).
Bytes i420_avi_as_yv12(Bytes file, uint32_t width, uint32_t height) {
  const size_t luma = size_t((width + 3) / 4 * 4) * ((height + 1) / 2 * 2);
  const size_t chroma = size_t(((width + 1) / 2 + 3) / 4 * 4) * ((height + 1) / 2);
  for (size_t k = 0; k + 8 <= file.size(); ++k) {
    if (std::equal(file.begin() + ptrdiff_t(k), file.begin() + ptrdiff_t(k) + 4, "I420"))
      std::copy_n("YV12", 4, file.begin() + ptrdiff_t(k));
  }
  // Frames: "00db" chunks of the whole frame's size.
  const size_t frame = luma + 2 * chroma;
  for (size_t k = 0; k + 8 + frame <= file.size(); ++k) {
    const uint8_t* p = file.data() + k;
    const uint32_t size =
        uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    if (!std::equal(p, p + 4, "00db") || size != frame) continue;
    uint8_t* u = file.data() + k + 8 + luma;
    std::swap_ranges(u, u + chroma, u + chroma);
    k += 8 + frame - 1;
  }
  return file;
}

TEST(YuvGst, MoviesMatchGStreamersConversion) {
  if (!avitest::have_gstreamer() || std::system("gst-inspect-1.0 qtmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GStreamer's tools, avimux or qtmux missing";
  // Odd and even sides; patterns with colour edges at odd columns and rows
  // (where the chroma placement shows) and random grey.
  const GstCase cases[] = {
      {"avi", "I420", 33, 17, "colors"},   {"avi", "I420", 32, 18, "pinwheel"},
      {"avi", "YV12", 33, 17, "colors"},   {"avi", "YUY2", 33, 17, "colors"},
      {"avi", "YUY2", 34, 16, "smpte"},    {"avi", "UYVY", 35, 19, "pinwheel"},
      {"avi", "GRAY8", 33, 17, "snow"},    {"mov", "UYVY", 33, 17, "colors"},
      {"mov", "UYVY", 32, 16, "pinwheel"},
  };
  for (const GstCase& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + c.format + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + " " + c.pattern);
    glint::test::TempDir dir;
    const std::string movie = dir.file(std::string("m.") + c.container);
    const bool yv12 = std::string(c.format) == "YV12";
    const char* muxer = std::string(c.container) == "avi" ? "avimux" : "qtmux";
    shell_output(source(c, yv12 ? "I420" : c.format) + " ! " + muxer + " ! filesink location='" +
                 movie + "' 2>&1");
    if (yv12) {
      const Bytes yv = i420_avi_as_yv12(read_file(movie), c.width, c.height);
      dir.write("m.avi", std::string(yv.begin(), yv.end()));
    }
    // GStreamer's conversion of the frames the file holds (the source leaves
    // the unused half of an odd width's last pair undefined).
    shell_output("gst-launch-1.0 -q filesrc location='" + movie + "' ! " +
                 (std::string(c.container) == "avi" ? "avidemux" : "qtdemux") +
                 " ! videoconvert ! video/x-raw,format=RGB ! filesink location='" +
                 dir.file("want.rgb") + "' 2>&1");
    const Bytes padded = read_file(dir.file("want.rgb"));
    const size_t stride = (size_t(c.width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(padded.size(), 3 * stride * c.height);
    Bytes want;
    for (size_t n = 0; n < 3; ++n)
      for (size_t y = 0; y < c.height; ++y) {
        const auto row = padded.begin() + ptrdiff_t((n * c.height + y) * stride);
        want.insert(want.end(), row, row + 3 * c.width);
      }
    uint32_t frames = 0;
    const Bytes got =
        std::string(c.container) == "avi" ? decode_avi(movie, frames) : decode_mov(movie, frames);
    EXPECT_EQ(frames, 3u);
    ASSERT_EQ(got.size(), want.size());
    const int tolerance = std::string(c.format) == "GRAY8" ? 0 : kGstColourTolerance;
    int worst = 0;
    size_t worst_at = 0;
    for (size_t k = 0; k < got.size(); ++k) {
      const int d = std::abs(int(got[k]) - int(want[k]));
      if (d > worst) worst = d, worst_at = k;
    }
    EXPECT_LE(worst, tolerance) << "at pixel " << worst_at / 3 % c.width << ","
                                << worst_at / 3 / c.width % c.height << " of frame "
                                << worst_at / 3 / c.width / c.height;
  }
}

// One pixel of `layout` converted alone.
std::array<uint8_t, 3> convert_one(Layout layout, const Bytes& data, uint32_t width = 1,
                                   uint32_t height = 1) {
  std::vector<uint8_t> out(size_t(width) * height * 3, 0x55);
  const media::yuv::Destination d{out.data(), ptrdiff_t(width) * 3, 3};
  EXPECT_EQ(media::yuv::convert_frame(data, layout, width, height, d), height);
  return {out[2], out[1], out[0]};
}

// BT.601 studio range (the values a floating-point conversion rounds to):
// black, white, grey and colour-bar primaries, whatever the layout.
TEST(YuvFrame, StudioRangeAnchors) {
  const struct {
    uint8_t y, u, v;
    std::array<uint8_t, 3> rgb;
  } anchors[] = {
      {16, 128, 128, {0, 0, 0}},        {235, 128, 128, {255, 255, 255}},
      {126, 128, 128, {128, 128, 128}}, {82, 90, 240, {255, 1, 0}},
      {144, 54, 34, {0, 254, 0}},       {41, 240, 110, {0, 0, 255}},
      {210, 16, 146, {255, 255, 0}},
  };
  for (const auto& a : anchors) {
    SCOPED_TRACE(int(a.y));
    EXPECT_EQ(convert_one(Layout::i420, {a.y, a.u, a.v}), a.rgb);
    EXPECT_EQ(convert_one(Layout::yv12, {a.y, a.v, a.u}), a.rgb);
    EXPECT_EQ(convert_one(Layout::yuy2, {a.y, a.u, a.y, a.v}), a.rgb);
    EXPECT_EQ(convert_one(Layout::uyvy, {a.u, a.y, a.v, a.y}), a.rgb);
    EXPECT_EQ(
        convert_one(Layout::yuy2_signed, {a.y, uint8_t(a.u ^ 0x80), a.y, uint8_t(a.v ^ 0x80)}),
        a.rgb);
  }
  EXPECT_EQ(convert_one(Layout::grey, {16}), (std::array<uint8_t, 3>{16, 16, 16}));
}

// A 4:2:0 frame packed without padding and the same frame as media
// frameworks lay it out (rows to 4 bytes, luma rows even) decode alike; a
// frame cut short gives the rows it holds and leaves the rest.
TEST(YuvFrame, PlanarLayoutsAndCutFrames) {
  constexpr uint32_t W = 5, H = 3;
  Bytes y(W * H), u(3 * 2), v(3 * 2);
  for (size_t k = 0; k < y.size(); ++k) y[k] = uint8_t(20 + 13 * k);
  for (size_t k = 0; k < u.size(); ++k) u[k] = uint8_t(60 + 31 * k), v[k] = uint8_t(200 - 23 * k);
  Bytes packed = y;
  packed.insert(packed.end(), u.begin(), u.end());
  packed.insert(packed.end(), v.begin(), v.end());
  ASSERT_EQ(packed.size(), media::yuv::packed_frame_bytes(Layout::i420, W, H));
  Bytes aligned(8 * 4 + 2 * 4 * 2, 0xEE);  // luma 8 x 4 rows, chroma 4 x 2 each
  for (uint32_t r = 0; r < H; ++r) std::copy_n(&y[r * W], W, &aligned[r * 8]);
  for (uint32_t r = 0; r < 2; ++r) {
    std::copy_n(&u[r * 3], 3, &aligned[32 + r * 4]);
    std::copy_n(&v[r * 3], 3, &aligned[40 + r * 4]);
  }
  const auto convert = [&](const Bytes& data, uint32_t rows_wanted) {
    Bytes out(W * H * 4, 0x55);
    const media::yuv::Destination d{out.data(), W * 4, 4};
    EXPECT_EQ(media::yuv::convert_frame(data, Layout::i420, W, H, d), rows_wanted);
    return out;
  };
  const Bytes want = convert(packed, H);
  EXPECT_EQ(convert(aligned, H), want);
  // Pixel (4, 2) takes the last chroma sample of the second chroma row.
  const int c = 298 * (y[14] - 16) + 128, d = u[5] - 128, e = v[5] - 128;
  EXPECT_EQ(want[4 * 14 + 2], uint8_t(std::clamp((c + 409 * e) >> 8, 0, 255)));
  EXPECT_EQ(want[4 * 14 + 0], uint8_t(std::clamp((c + 516 * d) >> 8, 0, 255)));
  EXPECT_EQ(want[4 * 14 + 3], 0);
  // Cut inside the last chroma plane's second row: the first two rows of
  // pixels are there.
  const Bytes cut(packed.begin(), packed.end() - 1);
  const Bytes partial = convert(cut, 2);
  EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 2 * W * 4, want.begin()));
  EXPECT_TRUE(
      std::all_of(partial.begin() + 2 * W * 4, partial.end(), [](uint8_t b) { return b == 0x55; }));
  EXPECT_EQ(convert(Bytes(), 0), Bytes(W * H * 4, 0x55));
}

// Through the media input: an I420 AVI (packed frames, 4 x 4) opens as an
// AVI input of 24-bit frames; a frame whose chunk ends inside its chroma
// planes keeps the rows it has and is reported cut, not as a fault.
TEST(YuvGFile, I420FramesAndACutFrame) {
  namespace riff = glint::test::riff;
  constexpr uint32_t W = 4, H = 4;
  Bytes whole(W * H, 235);  // white luma
  whole.resize(W * H + 2 * 4, 128);
  Bytes cut(whole.begin(), whole.end() - 2);  // the last row of the V plane lost
  const Bytes file =
      riff::avi({riff::list("LIST", "strl",
                            {riff::stream_header("vids", "I420", 1, 10, 2, 0),
                             riff::bitmap_format(int32_t(W), int32_t(H), 12, riff::code("I420"))})},
                {{"00db", whole}, {"00db", cut}});
  glint::test::TempDir dir;
  dir.write("i.avi", std::string(file.begin(), file.end()));
  media::test::messages().clear();
  GFile* g = media::test::open_simple(dir.file("i.avi"), 0, 0, 0, 0, 0, 0, 0, media::test::collect);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_AVI));
  EXPECT_EQ(g->source_frame_count, 2u);
  EXPECT_EQ(g->source_bits, 24u);
  ASSERT_TRUE(media::test::get(g));
  EXPECT_EQ(GFileFrameDamage(g, nullptr, 0), 0u);
  EXPECT_EQ(media::test::pixel32(g, 3, 3) & 0xFFFFFF, 0xFFFFFFu);
  ASSERT_TRUE(media::test::get(g));
  char reason[128];
  EXPECT_EQ(GFileFrameDamage(g, reason, sizeof reason), uint32_t(GFILE_DAMAGE_CUT));
  EXPECT_STREQ(reason, "data ends at row 2 of 4");
  for (const std::string& m : media::test::messages())  // progress only, no fault text
    EXPECT_EQ(m.find("rash"), std::string::npos) << m;
  GFileClose(g);
}

}  // namespace
