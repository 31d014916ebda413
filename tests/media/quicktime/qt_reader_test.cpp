// The QuickTime reader: movies made by GStreamer's muxer compared with
// GStreamer's own decode (pictures and sound), hand-built movies for the
// animation codec, frame timing from the video track's own media, a
// compressed movie atom, refusals, and the media input's kind 33.
#include "media/quicktime/qt_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "image/jpeg/jpeg.h"
#include "media/avi/avi_test_support.h"
#include "media/gfile_fixtures.h"
#include "orxutil/image.h"
#include "qt_test_support.h"
#include "support/qt_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace avitest;
using namespace media::qt;
using namespace qtbuild;
using namespace qttest;

// GStreamer's muxer: the pictures equal GStreamer's decode (2vuy within
// the rounding of the colour conversion), the sound GStreamer's samples
// converted to what the sound input expects.
TEST(QtReaderGst, GStreamerMoviesMatchItsOwnDecode) {
  if (!have_gstreamer() || std::system("gst-inspect-1.0 qtmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GStreamer's tools, qtmux or qtdemux missing";
  // 2vuy in one flat colour: GStreamer interpolates chroma between pixel
  // pairs and rounds its own way, so only flat areas compare, within 3.
  const struct {
    const char *pattern, *video, *audio, *wanted;
    int tolerance;
  } cases[] = {
      {"smpte", "RGB", "S16BE,rate=11025,channels=2", "S16LE", 0},
      {"smpte", "RGB", "S16LE,rate=8000,channels=1", "S16LE", 0},
      {"smpte", "RGB", "U8,rate=8000,channels=2", "U8", 0},
      {"smpte", "RGB", "S8,rate=8000,channels=1", "U8", 0},
      {"solid-color foreground-color=0xff3c8cd2", "UYVY,colorimetry=bt601",
       "S16BE,rate=22050,channels=1", "S16LE", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " " + c.audio);
    glint::test::TempDir dir;
    const std::string mov = dir.file("g.mov");
    shell_output("gst-launch-1.0 -q videotestsrc num-buffers=5 pattern=" + std::string(c.pattern) +
                 " ! video/x-raw,format=" + std::string(c.video) +
                 ",width=38,height=21,framerate=25/1 ! qtmux name=m ! "
                 "filesink location='" +
                 mov +
                 "' audiotestsrc num-buffers=4 samplesperbuffer=999 ! "
                 "audio/x-raw,format=" +
                 c.audio + " ! m. 2>&1");
    Opened r(mov);
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const VideoInfo* v = qt_video(r.file);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frame_count, 5u);
    EXPECT_EQ(v->rate_numerator, 25u);
    EXPECT_EQ(v->rate_denominator, 1u);
    shell_output("gst-launch-1.0 -q filesrc location='" + mov +
                 "' ! qtdemux ! videoconvert ! "
                 "video/x-raw,format=RGBx ! filesink location='" +
                 dir.file("v.rgbx") + "' 2>&1");
    const Bytes want = clear_x(read_file(dir.file("v.rgbx")));
    ASSERT_EQ(want.size(), 5u * 38 * 21 * 4);
    for (uint32_t n = 0; n < 5; ++n) {
      const Bytes got = frame_rgbx(r.file, n);
      int worst = 0;
      for (size_t k = 0; k < got.size(); ++k)
        worst = std::max(worst, std::abs(int(got[k]) - int(want[n * got.size() + k])));
      EXPECT_LE(worst, c.tolerance) << "frame " << n;
    }
    shell_output("gst-launch-1.0 -q filesrc location='" + mov +
                 "' ! qtdemux name=d d.audio_0 ! "
                 "audioconvert dithering=none noise-shaping=none ! audio/x-raw,format=" +
                 c.wanted + " ! filesink location='" + dir.file("s.pcm") + "' 2>&1");
    const Bytes pcm = read_file(dir.file("s.pcm"));
    EXPECT_FALSE(pcm.empty());
    ASSERT_NE(qt_sound(r.file), nullptr);
    EXPECT_TRUE(qt_sound(r.file)->supported);
    EXPECT_EQ(qt_sound(r.file)->total_bytes, pcm.size());
    EXPECT_TRUE(sound_all(r.file, 1001) == pcm);
  }
}

// The animation codec: a whole first frame (runs, literals, a skip inside
// a line), then a frame that changes only lines 1 and 2 from pixel 1 on;
// the same pictures at 16 and 32 bits; and behind a compressed movie atom.
TEST(QtReader, AnimationCodecAtEveryDepth) {
  const struct {
    int depth;
    bool compress;
  } cases[] = {{24, false}, {32, false}, {16, false}, {24, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    SCOPED_TRACE(c.compress);
    // Colours that 5-bit components give back exactly (c << 3 | c >> 2).
    const auto px = [&](uint8_t r, uint8_t g, uint8_t b) {
      Bytes p;
      if (c.depth == 16) {
        be16(p, uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3));
      } else {
        if (c.depth == 32) p.push_back(0x80);  // alpha
        p.insert(p.end(), {r, g, b});
      }
      return p;
    };
    const Bytes A = px(8, 16, 24), B = px(206, 99, 41), C = px(255, 255, 255);
    Bytes f1 = {0, 0, 0, 0, 0, 0};  // size (ignored), header without line range
    auto add = [&](std::initializer_list<Bytes> parts) {
      for (const Bytes& p : parts) f1.insert(f1.end(), p.begin(), p.end());
    };
    // Line 0: A x4. Line 1: literal A B, then skip 1, then C. Line 2: B x4.
    add({{1, uint8_t(-4)}, A, {uint8_t(-1)}});
    add({{1, 2}, A, B, {0, 2, 1}, C, {uint8_t(-1)}});
    add({{1, uint8_t(-4)}, B, {uint8_t(-1)}, {0}});
    Bytes f2 = {0, 0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 2, 0, 0};  // lines 1 and 2
    for (int k = 0; k < 2; ++k) {
      f2.insert(f2.end(), {2, uint8_t(-3)});
      f2.insert(f2.end(), C.begin(), C.end());
      f2.push_back(uint8_t(-1));
    }
    const MovieTrack t{"vide",  video_entry("rle ", 4, 3, uint32_t(c.depth)), 600, 1200, {600, 600},
                       {f1, f2}};
    glint::test::TempDir dir;
    const Bytes file = movie({t}, c.compress);
    dir.write("a.mov", std::string(file.begin(), file.end()));
    Opened r(dir.file("a.mov"));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const Bytes a = {8, 16, 24, 0}, b = {206, 99, 41, 0}, cc = {255, 255, 255, 0}, z = {0, 0, 0, 0};
    const auto picture = [&](std::initializer_list<Bytes> pixels) {
      Bytes out;
      for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
      return out;
    };
    EXPECT_EQ(frame_rgbx(r.file, 0), picture({a, a, a, a, a, b, z, cc, b, b, b, b}));
    EXPECT_EQ(frame_rgbx(r.file, 1), picture({a, a, a, a, a, cc, cc, cc, b, cc, cc, cc}));
    EXPECT_EQ(qt_video(r.file)->has_alpha, c.depth == 32);
  }
}

// Frames are taken at equal steps of the video track's own media time:
// samples lasting 300, 100 and 200 units show as samples 0, 0 and 2, at
// 3 x 600 / 600 = 3 frames per second, whatever a longer sound track says;
// a track without duration is refused.
TEST(QtReader, FramesAtEqualStepsOfTheVideoTrack) {
  const auto solid = [](uint8_t v) {
    Bytes s;
    for (int k = 0; k < 4; ++k) s.insert(s.end(), {v, v, v});
    return s;
  };
  Bytes sound_entry(28, 0);
  sound_entry[7] = 1;
  sound_entry[17] = 1;                             // channels
  sound_entry[19] = 8;                             // bits
  sound_entry[24] = 0x1F, sound_entry[25] = 0x40;  // 8000 Hz
  const MovieTrack sound{"soun", atom("raw ", {sound_entry}), 8000, 80000, {10}, {Bytes(10, 0x90)}};
  const MovieTrack video{"vide",          video_entry("raw ", 2, 2, 24),    600, 600,
                         {300, 100, 200}, {solid(10), solid(20), solid(30)}};
  glint::test::TempDir dir;
  const Bytes file = movie({sound, video});
  dir.write("t.mov", std::string(file.begin(), file.end()));
  {
    Opened r(dir.file("t.mov"));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const VideoInfo* v = qt_video(r.file);
    EXPECT_EQ(v->frame_count, 3u);
    EXPECT_EQ(v->rate_numerator, 3u);
    EXPECT_EQ(v->rate_denominator, 1u);
    const uint8_t shown[3] = {10, 10, 30};
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(frame_rgbx(r.file, n)[0], shown[n]) << n;
    Bytes pcm(20);
    EXPECT_EQ(qt_read_sound(r.file, 0, pcm.data(), pcm.size()), 10u);
    EXPECT_EQ(pcm[9], 0x90);  // `raw ` is unsigned already
  }
  GFile* g = media::test::open_simple(dir.file("t.mov"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_QUICKTIME));
  EXPECT_STREQ(g->kind_name, "QuickTime");
  EXPECT_EQ(g->source_rate_num, 3u);
  EXPECT_EQ(g->source_rate_den, 1u);
  EXPECT_EQ(g->has_sound, 1u);
  ASSERT_TRUE(media::test::get(g));
  EXPECT_EQ(media::test::pixel32(g, 1, 1) & 0xFFFFFF, 0x0A0A0Au);
  GFileClose(g);

  MovieTrack timeless = video;
  timeless.duration = 0;
  timeless.durations = {0, 0, 0};
  const Bytes bad = movie({timeless});
  dir.write("z.mov", std::string(bad.begin(), bad.end()));
  Opened r(dir.file("z.mov"));
  EXPECT_EQ(r.file, nullptr);
}

}  // namespace

namespace {

// Writes the QuickTime reader's fuzz seeds. Runs only when
// GLINT_WRITE_FUZZ_SEEDS names the corpus directory (fuzz/corpus).
TEST(QtFuzzSeeds, Write) {
  const char* dir = std::getenv("GLINT_WRITE_FUZZ_SEEDS");
  if (!dir) GTEST_SKIP() << "set GLINT_WRITE_FUZZ_SEEDS to the corpus directory";
  const std::string out = std::string(dir) + "/quicktime/";
  const auto save = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream file(out + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
  };
  const Bytes rle24 = {0,           0, 0, 0, 0,           8, 0, 1, 0, 0, 0, 2, 0, 0,           2,
                       uint8_t(-3), 1, 2, 3, uint8_t(-1), 1, 2, 9, 8, 7, 6, 5, 4, uint8_t(-1), 0};
  for (const int depth : {16, 24, 32}) {
    const MovieTrack t{
        "vide", video_entry("rle ", 4, 3, uint32_t(depth)), 600, 1200, {600, 600}, {rle24, rle24}};
    save("rle" + std::to_string(depth) + ".mov", movie({t}, depth == 32));
  }
  Bytes sound_entry(28, 0);
  sound_entry[7] = 1, sound_entry[17] = 2, sound_entry[19] = 16, sound_entry[24] = 0x1F;
  const MovieTrack sound{"soun", atom("twos", {sound_entry}), 8000, 8000, {6}, {Bytes(24, 0x11)}};
  const MovieTrack raw{"vide",     video_entry("raw ", 2, 2, 24),     600, 600,
                       {300, 300}, {Bytes(12, 0x40), Bytes(12, 0x80)}};
  save("raw_twos.mov", movie({sound, raw}));
  const MovieTrack yuv{"vide", video_entry("2vuy", 4, 2, 24), 10, 10, {10}, {Bytes(16, 0x80)}};
  save("2vuy.mov", movie({yuv}));

  // Indexed pictures: 8 bits with the description's own table, 1 and 4 bits
  // with the standard ones, raw and animation-coded.
  const std::vector<std::array<uint8_t, 3>> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  // Line 0: two literal units; line 1: one unit skipped, then a run of two.
  const Bytes rle8 = {0, 0, 0, 0,           0, 0,           1, 2, 0, 1, 2,           1, 2,
                      0, 1, 2, uint8_t(-1), 2, uint8_t(-2), 1, 2, 1, 2, uint8_t(-1), 0};
  const MovieTrack indexed8{"vide", video_entry("rle ", 9, 2, 8, table), 600, 600, {600}, {rle8}};
  save("rle8_table.mov", movie({indexed8}));
  const Bytes rle1 = {0,    0,    0,    0, 0, 0,    1,    2,           0xF0, 0x0F,
                      0xAA, 0x55, 0xFF, 2, 1, 0x12, 0x34, uint8_t(-1), 0};
  const MovieTrack indexed1{"vide", video_entry("rle ", 20, 2, 1), 600, 600, {600}, {rle1}};
  save("rle1.mov", movie({indexed1}));
  const MovieTrack raw4{"vide", video_entry("raw ", 5, 2, 36), 600, 600, {600}, {Bytes(6, 0x5A)}};
  save("raw4_grey.mov", movie({raw4}));

  // A PNG-coded frame (2 x 2, RGBA) and a JPEG-coded one.
  Bytes rows = {0, 1, 2, 3, 255, 4, 5, 6, 128, 0, 7, 8, 9, 0, 10, 11, 12, 64};
  uLongf zsize = compressBound(uLong(rows.size()));
  Bytes z(zsize);
  compress2(z.data(), &zsize, rows.data(), uLong(rows.size()), 9);
  z.resize(zsize);
  const auto chunk = [](Bytes& out, const char* type, const Bytes& body) {
    be32(out, uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  };
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  chunk(png, "IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0});
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  const MovieTrack png_track{"vide", video_entry("png ", 2, 2, 32), 10, 10, {10}, {png}};
  save("png.mov", movie({png_track}));
  ImageRecord image{};
  ASSERT_EQ(allocimage(&image, 8, 8, 24), 0);
  for (int k = 0; k < 8 * 8 * 3; ++k) image.pixels[k / 24 * image.pitch + k % 24] = uint8_t(k * 5);
  Bytes jpeg;
  ASSERT_EQ(image::jpeg_encode(&image, 75, 0, jpeg), 0);
  freeimage(&image);
  const MovieTrack jpeg_track{"vide", video_entry("jpeg", 8, 8, 24), 10, 10, {10}, {jpeg}};
  save("jpeg.mov", movie({jpeg_track}));

  // Linear PCM behind a delayed, then started, edit list; video with the
  // same edits.
  MovieTrack lpcm{"soun", lpcm_entry(2, 16, 8000, 2 | 4 | 8), 8000, 6, {6}, {Bytes(24, 0x21)}};
  lpcm.edits = {{5, -1}, {600, 2}};
  MovieTrack edited = raw;
  edited.edits = {{100, -1}, {600, 300}};
  save("lpcm_edits.mov", movie({lpcm, edited}));

  // Every new seed decodes, so that the fuzzer starts inside each path.
  for (const char* name :
       {"rle8_table.mov", "rle1.mov", "raw4_grey.mov", "png.mov", "jpeg.mov", "lpcm_edits.mov"}) {
    Opened r(out + name);
    ASSERT_NE(r.file, nullptr) << name;
    const uint8_t* p = nullptr;
    uint32_t bytes = 0;
    EXPECT_TRUE(qt_read_frame(r.file, qt_video(r.file)->frame_count - 1, p, bytes)) << name;
  }
}

}  // namespace

namespace {

// The same pictures in other layouts decode alike: `raw ` at 16 bits as at
// 24 (colours that 5 bits keep), `yuv2` (signed chroma, luma first) as
// `2vuy`.
TEST(QtReader, EquivalentLayoutsDecodeAlike) {
  const uint8_t rgb[4][3] = {{8, 16, 24}, {206, 99, 41}, {255, 255, 255}, {0, 132, 66}};
  Bytes raw24, raw16;
  for (const auto& p : rgb) {
    raw24.insert(raw24.end(), {p[0], p[1], p[2]});
    be16(raw16, uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3));
  }
  const Bytes uyvy = {90, 60, 200, 180, 16, 235, 128, 128};  // U Y0 V Y1, two pairs
  Bytes yuy2;
  for (size_t k = 0; k < uyvy.size(); k += 4)
    yuy2.insert(yuy2.end(),
                {uyvy[k + 1], uint8_t(uyvy[k] ^ 0x80), uyvy[k + 3], uint8_t(uyvy[k + 2] ^ 0x80)});
  const auto decode = [](const std::string& coding, uint32_t depth, const Bytes& sample) {
    const MovieTrack t{"vide", video_entry(coding, 4, 1, depth), 10, 10, {10}, {sample}};
    glint::test::TempDir dir;
    const Bytes file = movie({t});
    dir.write("e.mov", std::string(file.begin(), file.end()));
    Opened r(dir.file("e.mov"));
    EXPECT_NE(r.file, nullptr) << coding;
    return r.file ? frame_rgbx(r.file, 0) : Bytes();
  };
  const Bytes want24 = decode("raw ", 24, raw24);
  EXPECT_EQ(want24[4], 206);
  EXPECT_EQ(decode("raw ", 16, raw16), want24);
  const Bytes want2vuy = decode("2vuy", 24, uyvy);
  // Pixel 2 (Y 235) takes 3/4 of its pair's chroma (U 16, V 128) and 1/4 of
  // the pair on its left (U 90, V 200): U 35, V 146; full red and green,
  // blue (298 x 219 - 516 x 93 + 128) / 256.
  EXPECT_EQ(Bytes(want2vuy.begin() + 8, want2vuy.begin() + 11), (Bytes{255, 255, 67}));
  EXPECT_EQ(decode("yuv2", 24, yuy2), want2vuy);
}

// Sample counts come from what the file holds: tables whose chunk offsets
// all name the same bytes (500 samples of 4,000 bytes in a file of a few
// kilobytes) give the samples the file can hold, not 500 frames.
TEST(QtReader, SampleCountsBoundedByTheFile) {
  constexpr uint32_t kSamples = 500, kClaimed = 4000;
  const MovieTrack video{"vide",
                         video_entry("raw ", 2, 2, 32),
                         600,
                         600 * kSamples,
                         std::vector<uint32_t>(kSamples, 600),
                         std::vector<Bytes>(kSamples, Bytes(16, 0x40))};
  Bytes file = movie({video});
  const auto table = [&](const char* type) {
    return size_t(std::search(file.begin(), file.end(), type, type + 4) - file.begin()) + 4;
  };
  const auto put = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) file[at + size_t(b)] = uint8_t(v >> (24 - 8 * b));
  };
  const size_t stsz = table("stsz"), stco = table("stco");
  for (uint32_t k = 0; k < kSamples; ++k) {
    put(stsz + 12 + 4 * k, kClaimed);  // every sample 4,000 bytes ...
    put(stco + 8 + 4 * k, 8);          // ... from the start of the data
  }
  ASSERT_GT(file.size(), size_t(8 + kClaimed));
  glint::test::TempDir dir;
  dir.write("b.mov", std::string(file.begin(), file.end()));
  Opened r(dir.file("b.mov"));
  ASSERT_NE(r.file, nullptr) << int(r.error);
  EXPECT_EQ(qt_video(r.file)->frame_count, file.size() / kClaimed);
}

// A movie whose video coding we cannot decode is refused at open with the
// coding named, not as a file no reader knows.
TEST(QtReader, UndecodableCodingNamedAtOpen) {
  const MovieTrack video{"vide", video_entry("avc1", 4, 2, 24), 600, 600, {600}, {Bytes(20, 1)}};
  const Bytes file = movie({video});
  glint::test::TempDir dir;
  dir.write("h.mov", std::string(file.begin(), file.end()));
  std::string unsupported;
  QtError error;
  EXPECT_EQ(qt_open(dir.file("h.mov"), QuickTimeLimits{}, error, false, &unsupported), nullptr);
  EXPECT_EQ(error, QtError::no_decompressor);
  media::test::messages().clear();
  EXPECT_EQ(media::test::open_simple(dir.file("h.mov"), 0, 0, 0, 0, 0, 0, 0, media::test::collect),
            nullptr);
  ASSERT_FALSE(media::test::messages().empty());
  EXPECT_EQ(
      media::test::messages().back(),
      "2:" + dir.file("h.mov") + ": QuickTime video format 'avc1' at depth 24 is not supported");
}

}  // namespace
