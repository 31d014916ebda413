// The AVI reader: files from our writer (every layout, OpenDML included,
// palettes followed through changes and seeks), files made by GStreamer
// compared with GStreamer's own decode, hand-built files for each coding,
// the indexes and damaged files, and the media input's kind 32.
#include "media/avi/avi_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "avi_test_support.h"
#include "media/gfile_fixtures.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace avitest;
using namespace media::avi;
namespace riff = glint::test::riff;

// A decoded frame as top-down RGBx.
Bytes rgbx_of(const DecodedFrame& f, uint32_t width, uint32_t height) {
  Bytes out;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = f.first + ptrdiff_t(y) * f.stride;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (f.bits == 8) {
        r = f.palette[3 * row[x]], g = f.palette[3 * row[x] + 1], b = f.palette[3 * row[x] + 2];
      } else if (f.bits == 16) {
        const uint32_t v = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
        r = uint8_t((v >> 10 & 31) << 3), g = uint8_t((v >> 5 & 31) << 3),
        b = uint8_t((v & 31) << 3);
      } else {
        const uint8_t* p = row + x * (f.bits / 8);
        r = p[2], g = p[1], b = p[0];
      }
      out.insert(out.end(), {r, g, b, 0});
    }
  }
  return out;
}

struct Opened {
  AviFile* file = nullptr;
  AviError error = AviError::none;
  explicit Opened(const std::string& path, bool undecodable = false) {
    file = avi_open(path, AviLimits{}, error, undecodable);
  }
  ~Opened() { avi_close(file); }
};

Bytes all_frames(AviFile* file) {
  const VideoInfo* v = avi_video(file);
  Bytes out;
  for (uint32_t n = 0; n < v->frame_count; ++n) {
    DecodedFrame f;
    EXPECT_TRUE(avi_read_frame(file, n, f)) << n;
    const Bytes one = rgbx_of(f, v->width, v->height);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

Bytes all_sound(AviFile* file, size_t piece) {
  Bytes out;
  Bytes buffer(piece);
  size_t n;
  while ((n = avi_read_sound(file, out.size(), buffer.data(), piece)) > 0) {
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

struct WriteCase {
  const char* name;
  uint32_t width, height;
  uint16_t bits;
  VideoCodec codec;
  uint64_t riff_limit;
  uint16_t channels, sound_bits;
  bool extended;
};

// Our own files read back exactly: frames in order and out of order (the
// palette in force and the key frames must follow), the sound at any offset.
TEST(AviReader, ReadsBackWhatTheWriterWrote) {
  const WriteCase cases[] = {
      {"24-bit", 31, 7, 24, VideoCodec::none, 1 << 30, 0, 0, false},
      {"8-bit, palette changes, stereo", 17, 9, 8, VideoCodec::none, 1 << 30, 2, 16, false},
      {"RLE8, palette changes", 40, 30, 8, VideoCodec::rle8, 1 << 30, 1, 8, false},
      {"OpenDML 8-bit", 120, 90, 8, VideoCodec::none, 64 * 1024, 1, 8, true},
      {"OpenDML RLE8", 200, 150, 8, VideoCodec::rle8, 64 * 1024, 2, 16, true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    glint::test::TempDir dir;
    VideoFormat v;
    v.width = c.width;
    v.height = c.height;
    v.bits = c.bits;
    v.codec = c.codec;
    v.riff_limit = c.riff_limit;
    std::string error;
    Writer* w = avi_create(dir.file("a.avi"), v, error);
    ASSERT_NE(w, nullptr) << error;
    if (c.channels) {
      SoundFormat s;
      s.channels = c.channels;
      s.bits = c.sound_bits;
      ASSERT_TRUE(avi_add_sound(w, s));
    }
    std::vector<Bytes> expected;
    Bytes sound;
    Bytes palette = palette_bgrx(0);
    const uint32_t frames = 30;
    for (uint32_t n = 0; n < frames; ++n) {
      const Bytes dib = c.bits == 8 ? frame8(c.width, c.height, n) : frame24(c.width, c.height, n);
      if (n % 4 == 3) palette = palette_bgrx(n);
      ASSERT_GT(avi_put_frame(w, dib.data(), palette.data()), 0);
      expected.push_back(dib_to_rgbx(dib, c.width, c.height, c.bits, palette));
      if (c.channels) {
        const Bytes s = sound_bytes(size_t(1000 + n) * c.channels * c.sound_bits / 8, n);
        ASSERT_EQ(avi_put_sound(w, s.data(), s.size()), int64_t(s.size()));
        sound.insert(sound.end(), s.begin(), s.end());
      }
    }
    ASSERT_GT(avi_commit(w), 0);

    Opened r(dir.file("a.avi"));
    ASSERT_NE(r.file, nullptr);
    EXPECT_EQ(avi_extended(r.file), c.extended);
    const VideoInfo* info = avi_video(r.file);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->frame_count, frames);
    EXPECT_EQ(info->rate, 15u);
    EXPECT_EQ(info->scale, 1u);
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 29u, 5u, 17u, 16u, 0u, 28u}) {
      DecodedFrame f;
      ASSERT_TRUE(avi_read_frame(r.file, n, f)) << n;
      EXPECT_TRUE(rgbx_of(f, c.width, c.height) == expected[n]) << "frame " << n;
    }
    DecodedFrame past;
    EXPECT_FALSE(avi_read_frame(r.file, frames, past));
    if (c.channels) {
      const PcmInfo* p = avi_sound(r.file);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(p->pcm);
      EXPECT_EQ(p->channels, c.channels);
      EXPECT_EQ(p->bits, c.sound_bits);
      EXPECT_EQ(p->sample_rate, 44100u);
      EXPECT_EQ(p->total_bytes, sound.size());
      EXPECT_TRUE(all_sound(r.file, 777) == sound);
      Bytes middle(5000);
      ASSERT_EQ(avi_read_sound(r.file, 12345, middle.data(), middle.size()), middle.size());
      EXPECT_TRUE(std::equal(middle.begin(), middle.end(), sound.begin() + 12345));
      EXPECT_EQ(avi_read_sound(r.file, sound.size(), middle.data(), 10), 0u);
    }
  }
}

// Files made by GStreamer's muxer: our frames equal GStreamer's own decode,
// our sound its demuxed PCM.
TEST(AviReaderGst, GStreamerFilesMatchItsOwnDecode) {
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  const struct {
    const char *video, *audio;
  } cases[] = {{"BGR", "format=S16LE,rate=11025,channels=2"},
               {"BGRx", "format=U8,rate=8000,channels=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    glint::test::TempDir dir;
    const std::string avi = dir.file("g.avi");
    shell_output(
        "gst-launch-1.0 -q videotestsrc num-buffers=6 pattern=smpte ! video/x-raw,format=" +
        std::string(c.video) +
        ",width=37,height=21,framerate=25/1 ! avimux name=m ! filesink location='" + avi +
        "' audiotestsrc num-buffers=5 samplesperbuffer=999 ! audio/x-raw," + c.audio +
        " ! m. 2>&1");
    Opened r(avi);
    ASSERT_NE(r.file, nullptr);
    const VideoInfo* v = avi_video(r.file);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 37u);
    EXPECT_EQ(v->height, 21u);
    EXPECT_EQ(v->frame_count, 6u);
    const Bytes want = clear_x(gst_video_rgbx(avi, dir.file("v.rgbx")));
    EXPECT_EQ(want.size(), 6u * 37 * 21 * 4);
    EXPECT_TRUE(all_frames(r.file) == want);
    const Bytes pcm = gst_sound(avi, dir.file("s.pcm"));
    EXPECT_FALSE(pcm.empty());
    EXPECT_TRUE(all_sound(r.file, 4096) == pcm);
  }
}

using Grid = std::vector<std::vector<uint8_t>>;  // palette indices, top row first

Bytes grey_colours(int n) {
  Bytes c;
  for (int k = 0; k < n; ++k)
    c.insert(c.end(), {uint8_t(k * 10), uint8_t(k * 10 + 1), uint8_t(k * 10 + 2), 0});
  return c;
}

Bytes indices_rgbx(const Grid& g) {
  Bytes out;
  for (const auto& row : g)
    for (uint8_t i : row)
      out.insert(out.end(), {uint8_t(i * 10 + 2), uint8_t(i * 10 + 1), uint8_t(i * 10), 0});
  return out;
}

Bytes video_file(const Bytes& strf, const std::string& handler,
                 const std::vector<riff::DataChunk>& chunks,
                 riff::Index index = riff::Index::relative) {
  return riff::avi(
      {riff::list("LIST", "strl", {riff::stream_header("vids", handler, 1, 10, 1, 0), strf})},
      chunks, index);
}

struct CodingCase {
  const char* name;
  Bytes file;
  uint32_t width, height;
  std::vector<Bytes> frames;  // top-down RGBx
};

uint16_t rgb555(int r, int g, int b) { return uint16_t(r << 10 | g << 5 | b); }
Bytes rgbx555(uint16_t v) {
  return {uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3), 0};
}

std::vector<CodingCase> coding_cases() {
  std::vector<CodingCase> cases;
  // 1 bit, 13 wide: rows of 4 bytes (a partial byte at the end), the first
  // pixel in the top bit; rows stored bottom-up.
  cases.push_back({"1-bit",
                   video_file(riff::bitmap_format(13, 2, 1, 0, grey_colours(2)), "DIB ",
                              {{"00db", {0x80, 0x08, 0x00, 0x00, 0xFF, 0xF8, 0x00, 0x00}}}),
                   13,
                   2,
                   {indices_rgbx({{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                  {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}})}});
  // 4 bits, 5 wide: the high nibble first; rows of 4 bytes.
  cases.push_back({"4-bit",
                   video_file(riff::bitmap_format(5, 2, 4, 0, grey_colours(16)), "DIB ",
                              {{"00db", {0x12, 0x34, 0x50, 0, 0xAB, 0xCD, 0xE0, 0}}}),
                   5,
                   2,
                   {indices_rgbx({{10, 11, 12, 13, 14}, {1, 2, 3, 4, 5}})}});
  // 16-bit 5-5-5, 3 wide (rows of 8 bytes), and 32-bit stored top-down.
  {
    Bytes px;
    const uint16_t a = rgb555(31, 0, 0), b = rgb555(0, 31, 0), c = rgb555(1, 2, 3);
    for (uint16_t v : {a, b, c, uint16_t(0)}) riff::put16(px, v);
    Bytes want;
    for (uint16_t v : {a, b, c}) {
      const Bytes one = rgbx555(v);
      want.insert(want.end(), one.begin(), one.end());
    }
    cases.push_back({"16-bit",
                     video_file(riff::bitmap_format(3, 1, 16, 0), "DIB ", {{"00db", px}}),
                     3,
                     1,
                     {want}});
  }
  cases.push_back({"32-bit top-down",
                   video_file(riff::bitmap_format(2, -2, 32, 0), "DIB ",
                              {{"00db", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}}}),
                   2,
                   2,
                   {{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0}}});
  // RLE4: a run alternating nibbles, a literal, a move, end of line and
  // bitmap; the second frame changes only what it codes.
  cases.push_back({"RLE4",
                   video_file(riff::bitmap_format(6, 3, 4, 2, grey_colours(16)), "mrle",
                              {{"00dc", {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 6, 0x77, 0, 1}},
                               {"00dc", {0, 2, 2, 1, 2, 0x99, 0, 1}}}),
                   6,
                   3,
                   {indices_rgbx({{7, 7, 7, 7, 7, 7}, {3, 4, 5, 0, 0, 0}, {1, 2, 1, 2, 1, 0}}),
                    indices_rgbx({{7, 7, 7, 7, 7, 7}, {3, 4, 9, 9, 0, 0}, {1, 2, 1, 2, 1, 0}})}});
  // RLE8 with a literal of odd length (padded) and a run clipped at the edge.
  cases.push_back({"RLE8",
                   video_file(riff::bitmap_format(4, 2, 8, 1, grey_colours(20)), "mrle",
                              {{"00dc", {0, 3, 5, 6, 7, 0, 9, 8, 0, 0, 2, 1, 0, 1}}}),
                   4,
                   2,
                   {indices_rgbx({{1, 1, 0, 0}, {5, 6, 7, 8}})}});
  // Video 1, 8-bit, 8 x 4: a two-colour block and an eight-colour block;
  // then a frame that skips the first block and fills the second.
  {
    const uint16_t flags = 0x00F0;  // second row from the bottom takes colour A
    Bytes f1;
    riff::put16(f1, flags);
    f1.insert(f1.end(), {3, 4});       // A, B
    riff::put16(f1, 0x9000 | 0x0F0F);  // eight colours: bottom and third rows set
    f1.insert(f1.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes f2;
    riff::put16(f2, 0x8401);      // skip one block
    riff::put16(f2, 0x8000 | 9);  // one colour
    // The code word is the flags: its top row is 1001 (0x9...).
    const Grid g1 = {{4, 4, 4, 4, 5, 6, 8, 7},  // top: quadrants top-left 5/6, top-right 7/8
                     {4, 4, 4, 4, 5, 5, 7, 7},
                     {3, 3, 3, 3, 2, 2, 4, 4},  // bottom quadrants 1/2, 3/4
                     {4, 4, 4, 4, 1, 1, 3, 3}};
    Grid g2 = g1;
    for (auto& row : g2)
      for (int x = 4; x < 8; ++x) row[x] = 9;
    cases.push_back({"Video 1, 8-bit",
                     video_file(riff::bitmap_format(8, 4, 8, riff::code("CRAM"), grey_colours(10)),
                                "CRAM", {{"00dc", f1}, {"00dc", f2}}),
                     8,
                     4,
                     {indices_rgbx(g1), indices_rgbx(g2)}});
  }
  // Video 1, 16-bit, 4 x 8 (two blocks up): two colours, then eight colours
  // marked by the first colour's top bit; then one colour over the top.
  {
    const uint16_t A = rgb555(31, 0, 0), B = rgb555(0, 0, 31);
    Bytes f1;
    riff::put16(f1, 0x0001);  // bottom-left pixel takes A
    riff::put16(f1, A);
    riff::put16(f1, B);
    riff::put16(f1, 0x7FFF);  // all but the top-right pixel take their quadrant's first colour
    const uint16_t q[8] = {uint16_t(rgb555(1, 0, 0) | 0x8000),
                           0,
                           rgb555(2, 0, 0),
                           0,
                           rgb555(3, 0, 0),
                           0,
                           rgb555(4, 0, 0),
                           0};
    for (uint16_t v : q) riff::put16(f1, v);
    Bytes f2;
    riff::put16(f2, 0x8401);
    riff::put16(f2, uint16_t(0x8000 | rgb555(0, 31, 0)));
    auto picture = [&](bool second) {
      Bytes out;
      for (int y = 0; y < 8; ++y) {  // top-down
        for (int x = 0; x < 4; ++x) {
          uint16_t v;
          if (!second && y == 0 && x == 3) {
            v = 0;
          } else if (y < 4) {
            v = second ? rgb555(0, 31, 0)
                       : (y < 2 ? (x < 2 ? rgb555(3, 0, 0) : rgb555(4, 0, 0))
                                : (x < 2 ? rgb555(1, 0, 0) : rgb555(2, 0, 0)));
          } else {
            v = (y == 7 && x == 0) ? A : B;
          }
          const Bytes one = rgbx555(v);
          out.insert(out.end(), one.begin(), one.end());
        }
      }
      return out;
    };
    cases.push_back({"Video 1, 16-bit",
                     video_file(riff::bitmap_format(4, 8, 16, riff::code("MSVC")), "MSVC",
                                {{"00dc", f1}, {"00dc", f2}}),
                     4,
                     8,
                     {picture(false), picture(true)}});
  }
  return cases;
}

TEST(AviReader, DecodesEachCoding) {
  for (const CodingCase& c : coding_cases()) {
    SCOPED_TRACE(c.name);
    glint::test::TempDir dir;
    dir.write("c.avi", std::string(c.file.begin(), c.file.end()));
    Opened r(dir.file("c.avi"));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const VideoInfo* v = avi_video(r.file);
    ASSERT_EQ(v->frame_count, c.frames.size());
    ASSERT_EQ(v->width, c.width);
    for (uint32_t n = 0; n < c.frames.size(); ++n) {
      DecodedFrame f;
      EXPECT_TRUE(avi_read_frame(r.file, n, f));
      EXPECT_EQ(rgbx_of(f, c.width, c.height), c.frames[n]) << "frame " << n;
    }
  }
}

}  // namespace

namespace {

Bytes solid(uint8_t index) { return Bytes(8, index); }  // a 4 x 2 8-bit frame

Bytes hdrl_8bit() {
  return riff::list("LIST", "hdrl",
                    {riff::chunk("avih", Bytes(56, 0)),
                     riff::list("LIST", "strl",
                                {riff::stream_header("vids", "DIB ", 1, 10, 3, 0),
                                 riff::bitmap_format(4, 2, 8, 0, grey_colours(8))})});
}

const std::vector<riff::DataChunk> kThreeFrames = {{"00db", solid(1)},
                                                   {"00db", solid(2)},
                                                   {"00pc", {1, 1, 0, 0, 200, 100, 50, 0}},
                                                   {"00db", solid(1)}};

Bytes three_frames(riff::Index index) {
  return riff::avi({riff::list("LIST", "strl",
                               {riff::stream_header("vids", "DIB ", 1, 10, 3, 0),
                                riff::bitmap_format(4, 2, 8, 0, grey_colours(8))})},
                   kThreeFrames, index);
}

size_t idx1_at(const Bytes& f) {
  for (const Chunk& c : chunks_of(f)) {
    if (c.id == "idx1") return c.at;
  }
  return 0;
}

// The first pixel of each frame as red, green, blue.
std::vector<std::array<uint8_t, 3>> first_pixels(AviFile* file) {
  std::vector<std::array<uint8_t, 3>> out;
  const VideoInfo* v = avi_video(file);
  for (uint32_t n = 0; n < v->frame_count; ++n) {
    DecodedFrame f;
    avi_read_frame(file, n, f);
    const Bytes rgbx = rgbx_of(f, v->width, v->height);
    out.push_back({rgbx[0], rgbx[1], rgbx[2]});
  }
  return out;
}

// However the chunks are found (either kind of idx1 offset, no index, an
// index that points outside the file or at the wrong chunks, `rec ` lists),
// the frames and the palette change come out the same; a file cut short
// keeps the frames that are whole.
TEST(AviReader, IndexesAndDamagedFiles) {
  const std::array<uint8_t, 3> grey1{12, 11, 10}, grey2{22, 21, 20}, changed{200, 100, 50};
  const std::vector<std::array<uint8_t, 3>> all = {grey1, grey2, changed};
  struct Variant {
    const char* name;
    Bytes file;
    std::vector<std::array<uint8_t, 3>> want;
  };
  std::vector<Variant> variants;
  variants.push_back({"idx1 from movi", three_frames(riff::Index::relative), all});
  variants.push_back({"idx1 from the file's start", three_frames(riff::Index::absolute), all});
  variants.push_back({"no index", three_frames(riff::Index::none), all});
  {
    Bytes f = three_frames(riff::Index::relative);
    const size_t e = idx1_at(f) + 8 + 16 * 3;  // the last frame's entry
    f[e + 8] = 0xF0, f[e + 9] = 0xFF, f[e + 10] = 0xFF, f[e + 11] = 0x7F;
    variants.push_back({"an entry outside the file", f, all});
  }
  {
    Bytes f = three_frames(riff::Index::relative);
    f[idx1_at(f) + 8 + 8] += 2;  // the first entry does not point at a chunk
    variants.push_back({"an index off by two", f, all});
  }
  {
    Bytes f = three_frames(riff::Index::relative);
    f.resize(idx1_at(f) - 3);  // the last frame cut, idx1 gone
    variants.push_back({"cut short", f, {grey1, grey2}});
  }
  {
    Bytes f = three_frames(riff::Index::relative);
    f[4] = 0xFF, f[5] = 0xFF, f[6] = 0xFF, f[7] = 0x7F;  // RIFF size past the file
    variants.push_back({"RIFF size past the end", f, all});
    f[4] = f[5] = f[6] = f[7] = 0;  // a writer that never closed the RIFF
    variants.push_back({"RIFF size 0", f, all});
  }
  {
    std::vector<Bytes> rec;
    for (const riff::DataChunk& c : kThreeFrames) rec.push_back(riff::chunk(c.id, c.data));
    variants.push_back(
        {"rec lists",
         riff::list("RIFF", "AVI ",
                    {hdrl_8bit(), riff::list("LIST", "movi", {riff::list("LIST", "rec ", rec)})}),
         all});
  }
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    glint::test::TempDir dir;
    dir.write("i.avi", std::string(v.file.begin(), v.file.end()));
    Opened r(dir.file("i.avi"));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    EXPECT_EQ(first_pixels(r.file), v.want);
  }
}

// An OpenDML super index whose entries all name one large standard index:
// the entries stop at the limit, and the index is read once, not once per
// entry (work that grew with the square of the file's size).
TEST(AviReader, SuperIndexNamingOneIndexManyTimes) {
  constexpr uint32_t kSuper = 4000, kCount = 100000;
  Bytes indx;
  riff::put16(indx, 4);             // longs per entry
  indx.insert(indx.end(), {0, 0});  // sub-type, type: an index of indexes
  riff::put32(indx, kSuper);
  riff::put_id(indx, "00db");
  indx.resize(24, 0);
  indx.resize(24 + 16 * size_t(kSuper), 0);  // offsets filled in below
  Bytes ix;
  riff::put16(ix, 2);
  ix.insert(ix.end(), {0, 1});  // an index of chunks
  riff::put32(ix, kCount);
  riff::put_id(ix, "00db");
  ix.resize(24, 0);  // base offset filled in below
  for (uint32_t k = 0; k < kCount; ++k) {
    riff::put32(ix, 0);  // every entry: the one frame, a key frame
    riff::put32(ix, 8);
  }
  Bytes f = riff::list(
      "RIFF", "AVI ",
      {riff::list("LIST", "hdrl",
                  {riff::chunk("avih", Bytes(56, 0)),
                   riff::list("LIST", "strl",
                              {riff::stream_header("vids", "DIB ", 1, 10, 1, 0),
                               riff::bitmap_format(4, 2, 8, 0, grey_colours(8)),
                               riff::chunk("indx", indx)})}),
       riff::list("LIST", "movi", {riff::chunk("ix00", ix), riff::chunk("00db", solid(3))})});
  const auto find = [&](const char* id, uint64_t from) {
    return uint64_t(std::search(f.begin() + ptrdiff_t(from), f.end(), id, id + 4) - f.begin());
  };
  const uint64_t indx_at = find("indx", 0), ix_at = find("ix00", 0);
  const uint64_t frame_data = find("00db", ix_at + 8 + ix.size()) + 8;
  for (uint32_t k = 0; k < kSuper; ++k) {
    for (int b = 0; b < 8; ++b) f[indx_at + 8 + 24 + 16 * k + b] = uint8_t(ix_at >> 8 * b);
  }
  for (int b = 0; b < 8; ++b) f[ix_at + 8 + 12 + b] = uint8_t(frame_data >> 8 * b);

  glint::test::TempDir dir;
  dir.write("s.avi", std::string(f.begin(), f.end()));
  AviLimits limits;
  limits.max_entries = 1000;
  AviError error;
  AviFile* file = avi_open(dir.file("s.avi"), limits, error);
  ASSERT_NE(file, nullptr) << int(error);
  EXPECT_TRUE(avi_extended(file));
  EXPECT_EQ(avi_video(file)->frame_count, 1000u);
  EXPECT_EQ(first_pixels(file).back(), (std::array<uint8_t, 3>{32, 31, 30}));
  avi_close(file);
  // Without a caller's limit the count is what the file holds: one index of
  // kCount entries (8 bytes each), not kSuper x kCount frames.
  file = avi_open(dir.file("s.avi"), AviLimits{}, error);
  ASSERT_NE(file, nullptr) << int(error);
  EXPECT_EQ(avi_video(file)->frame_count, kCount);
  avi_close(file);
}

// Frame counts come from the chunks the file holds, never from its headers:
// a main header and a stream header that claim millions of frames, and an
// idx1 whose size runs past the file, give the three frames there are.
TEST(AviReader, FrameCountsComeFromTheFile) {
  Bytes f = three_frames(riff::Index::relative);
  const auto put32_at = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) f[at + size_t(b)] = uint8_t(v >> 8 * b);
  };
  const auto find = [&](const char* id) {
    return size_t(std::search(f.begin(), f.end(), id, id + 4) - f.begin());
  };
  put32_at(find("avih") + 8 + 16, 0xFFFFFFFFu);  // total frames
  put32_at(find("strh") + 8 + 32, 0xFFFFFFFFu);  // stream length
  put32_at(idx1_at(f) + 4, 0x7FFFFFF0u);         // idx1 size
  glint::test::TempDir dir;
  dir.write("c.avi", std::string(f.begin(), f.end()));
  Opened r(dir.file("c.avi"));
  ASSERT_NE(r.file, nullptr) << int(r.error);
  EXPECT_EQ(avi_video(r.file)->frame_count, 3u);
  EXPECT_EQ(first_pixels(r.file).size(), 3u);
}

TEST(AviReader, RefusesWhatItCannotRead) {
  const auto strl_with = [](const Bytes& strf, const std::string& handler = "DIB ") {
    return riff::list("LIST", "strl", {riff::stream_header("vids", handler, 1, 10, 1, 0), strf});
  };
  const Bytes sound_strl = riff::list("LIST", "strl",
                                      {riff::stream_header("auds", "    ", 4, 44100 * 4, 10, 4),
                                       riff::wave_format(1, 2, 44100, 16)});
  const std::vector<riff::DataChunk> one = {{"00db", Bytes(64, 1)}, {"01wb", Bytes(40, 7)}};
  Bytes bad_header = riff::bitmap_format(4, 4, 24, 0);
  bad_header[8] = 200;  // a header size past the format
  const struct {
    const char* name;
    Bytes file;
    AviError error;
  } cases[] = {
      {"WAVE", riff::list("RIFF", "WAVE", {riff::chunk("fmt ", Bytes(16, 0))}), AviError::not_avi},
      {"not RIFF", Bytes(64, 'x'), AviError::not_avi},
      {"no streams", riff::list("RIFF", "AVI ", {riff::list("LIST", "movi", {})}),
       AviError::no_header},
      {"NV12",
       riff::avi({strl_with(riff::bitmap_format(4, 4, 12, riff::code("NV12")), "NV12"), sound_strl},
                 one),
       AviError::no_decompressor},
      {"RLE8 top-down", riff::avi({strl_with(riff::bitmap_format(4, -4, 8, 1))}, one),
       AviError::no_decompressor},
      {"12 bits", riff::avi({strl_with(riff::bitmap_format(4, 4, 12, 0))}, one),
       AviError::no_decompressor},
      {"width 0", riff::avi({strl_with(riff::bitmap_format(0, 4, 24, 0))}, one),
       AviError::bad_video},
      {"width 40000", riff::avi({strl_with(riff::bitmap_format(40000, 4, 24, 0))}, one),
       AviError::bad_video},
      {"header size", riff::avi({strl_with(bad_header)}, one), AviError::bad_video},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glint::test::TempDir dir;
    dir.write("r.avi", std::string(c.file.begin(), c.file.end()));
    Opened r(dir.file("r.avi"));
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(r.error, c.error);
  }
  // The sound input still gets the sound of a file whose pictures we cannot
  // decode.
  glint::test::TempDir dir;
  const Bytes nv12 = cases[3].file;
  dir.write("y.avi", std::string(nv12.begin(), nv12.end()));
  Opened r(dir.file("y.avi"), true);
  ASSERT_NE(r.file, nullptr);
  EXPECT_EQ(avi_video(r.file), nullptr);
  ASSERT_NE(avi_sound(r.file), nullptr);
  Bytes pcm(100);
  EXPECT_EQ(avi_read_sound(r.file, 0, pcm.data(), pcm.size()), 40u);
  EXPECT_EQ(pcm[39], 7);
}

// The sound format: PCM by tag 1 or by the extensible form's sub-format.
TEST(AviReader, SoundFormats) {
  Bytes pcm_tail = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  Bytes extensible = {16, 0, 3, 0, 0, 0};  // valid bits, channel mask
  extensible.insert(extensible.end(), {1, 0});
  extensible.insert(extensible.end(), pcm_tail.begin(), pcm_tail.end());
  Bytes not_pcm = extensible;
  not_pcm[6] = 3;  // float sub-format
  const struct {
    const char* name;
    Bytes strf;
    bool pcm;
  } cases[] = {{"tag 1", riff::wave_format(1, 1, 8000, 8), true},
               {"extensible PCM", riff::wave_format(0xFFFE, 2, 48000, 16, extensible), true},
               {"extensible float", riff::wave_format(0xFFFE, 2, 48000, 16, not_pcm), false},
               {"ADPCM", riff::wave_format(2, 1, 8000, 4), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glint::test::TempDir dir;
    const Bytes file = riff::avi(
        {riff::list("LIST", "strl", {riff::stream_header("auds", "    ", 1, 8000, 1, 1), c.strf})},
        {{"00wb", Bytes(10, 0x80)}});
    dir.write("s.avi", std::string(file.begin(), file.end()));
    Opened r(dir.file("s.avi"));
    ASSERT_NE(r.file, nullptr);
    ASSERT_NE(avi_sound(r.file), nullptr);
    EXPECT_EQ(avi_sound(r.file)->pcm, c.pcm);
    EXPECT_EQ(avi_sound(r.file)->total_bytes, 10u);
  }
}

// Through the media input: detection picks kind 32 (with or without the
// extension given), the stream's size, rate and sound flag, and GFileGet
// delivers the frames with their palette changes.
TEST(GFileAvi, OpensAsKind32AndDeliversFrames) {
  glint::test::TempDir dir;
  VideoFormat v;
  v.width = 6;
  v.height = 4;
  v.bits = 8;
  v.rate_numerator = 30000;
  v.rate_denominator = 1001;
  std::string error;
  Writer* w = avi_create(dir.file("clip.avi"), v, error);
  ASSERT_NE(w, nullptr);
  SoundFormat s;
  ASSERT_TRUE(avi_add_sound(w, s));
  std::vector<Bytes> expected;
  for (uint32_t n = 0; n < 4; ++n) {
    const Bytes dib = frame8(6, 4, n);
    const Bytes pal = palette_bgrx(n / 2);
    ASSERT_GT(avi_put_frame(w, dib.data(), pal.data()), 0);
    expected.push_back(dib_to_rgbx(dib, 6, 4, 8, pal));
    const Bytes pcm(400, 0);
    ASSERT_EQ(avi_put_sound(w, pcm.data(), pcm.size()), 400);
  }
  ASSERT_GT(avi_commit(w), 0);

  for (const std::string& name : {dir.file("clip.avi"), dir.file("clip")}) {
    SCOPED_TRACE(name);
    GFile* g = media::test::open_simple(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_AVI));
    EXPECT_STREQ(g->kind_name, "AVI");
    EXPECT_EQ(g->source_width, 6u);
    EXPECT_EQ(g->source_height, 4u);
    EXPECT_EQ(g->source_frame_count, 4u);
    EXPECT_EQ(g->source_rate_num, 30000u);
    EXPECT_EQ(g->source_rate_den, 1001u);
    EXPECT_EQ(g->has_sound, 1u);
    for (uint32_t n = 0; n < 4; ++n) {
      ASSERT_TRUE(media::test::get(g));
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
          const uint8_t* e = &expected[n][4 * (y * 6 + x)];
          ASSERT_EQ(media::test::pixel32(g, x, y) & 0xFFFFFF,
                    uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2])
              << n << " " << x << " " << y;
        }
      }
    }
    GFileClose(g);
  }
  // A coding we cannot decode is not an AVI input: the open fails, naming
  // the coding.
  const Bytes nv12 = riff::avi({riff::list("LIST", "strl",
                                           {riff::stream_header("vids", "NV12", 1, 10, 1, 0),
                                            riff::bitmap_format(4, 4, 12, riff::code("NV12"))})},
                               {{"00db", Bytes(24, 0)}});
  dir.write("y.avi", std::string(nv12.begin(), nv12.end()));
  media::test::messages().clear();
  EXPECT_EQ(media::test::open_simple(dir.file("y.avi"), 0, 0, 0, 0, 0, 0, 0, media::test::collect),
            nullptr);
  ASSERT_FALSE(media::test::messages().empty());
  EXPECT_EQ(media::test::messages().back(),
            "2:" + dir.file("y.avi") + ": AVI video format 'NV12' is not supported");
}

}  // namespace

namespace {

// Writes the AVI reader's fuzz seeds. Runs only when GLINT_WRITE_FUZZ_SEEDS
// names the corpus directory (fuzz/corpus): the seeds are committed.
TEST(AviFuzzSeeds, Write) {
  const char* dir = std::getenv("GLINT_WRITE_FUZZ_SEEDS");
  if (!dir) GTEST_SKIP() << "set GLINT_WRITE_FUZZ_SEEDS to the corpus directory";
  const std::string out = std::string(dir) + "/avi/";
  const auto save = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream file(out + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
  };
  int k = 0;
  for (const CodingCase& c : coding_cases()) save("coding" + std::to_string(k++) + ".avi", c.file);
  save("no_index.avi", three_frames(riff::Index::none));
  save("absolute.avi", three_frames(riff::Index::absolute));
  // From the writer: 8-bit with palette changes and sound, RLE8, and the
  // extension with the smallest RIFFs.
  const struct {
    const char* name;
    uint32_t width, height;
    VideoCodec codec;
    uint32_t frames;
    uint64_t limit;
  } written[] = {{"written8.avi", 5, 3, VideoCodec::none, 4, 1 << 30},
                 {"rle8.avi", 12, 5, VideoCodec::rle8, 3, 1 << 30},
                 {"opendml.avi", 4, 4, VideoCodec::rle8, 1200, 64 * 1024}};
  glint::test::TempDir temp;
  for (const auto& w : written) {
    VideoFormat v;
    v.width = w.width;
    v.height = w.height;
    v.bits = 8;
    v.codec = w.codec;
    v.riff_limit = w.limit;
    std::string error;
    Writer* writer = avi_create(temp.file("w.avi"), v, error);
    ASSERT_NE(writer, nullptr);
    SoundFormat s;
    s.channels = 1;
    s.bits = 8;
    ASSERT_TRUE(avi_add_sound(writer, s));
    for (uint32_t n = 0; n < w.frames; ++n) {
      const Bytes dib = frame8(w.width, w.height, n);
      const Bytes pal = palette_bgrx(w.frames > 100 ? 0 : n / 2);
      ASSERT_GT(avi_put_frame(writer, dib.data(), pal.data()), 0);
      const Bytes pcm = sound_bytes(5, n);
      ASSERT_EQ(avi_put_sound(writer, pcm.data(), pcm.size()), 5);
    }
    ASSERT_GT(avi_commit(writer), 0);
    save(w.name, read_file(temp.file("w.avi")));
  }
}

}  // namespace

namespace {

// Frames that change only part of the picture, found by a scan (no index
// says which stand alone): any order of reads gives the same pictures.
TEST(AviReader, SeeksRebuildPartialFrames) {
  const Bytes file = video_file(riff::bitmap_format(4, 1, 8, 1, grey_colours(4)), "mrle",
                                {{"00dc", {4, 1, 0, 1}},               // 1 1 1 1
                                 {"00dc", {0, 2, 1, 0, 1, 2, 0, 1}},   // 1 2 1 1
                                 {"00dc", {0, 2, 3, 0, 1, 3, 0, 1}}},  // 1 2 1 3
                                riff::Index::none);
  const Bytes want[3] = {indices_rgbx({{1, 1, 1, 1}}), indices_rgbx({{1, 2, 1, 1}}),
                         indices_rgbx({{1, 2, 1, 3}})};
  glint::test::TempDir dir;
  dir.write("d.avi", std::string(file.begin(), file.end()));
  Opened r(dir.file("d.avi"));
  ASSERT_NE(r.file, nullptr);
  for (uint32_t n : {2u, 0u, 2u, 1u, 1u, 2u}) {
    DecodedFrame f;
    ASSERT_TRUE(avi_read_frame(r.file, n, f));
    EXPECT_EQ(rgbx_of(f, 4, 1), want[n]) << n;
  }
}

}  // namespace

namespace {

std::vector<std::string> g_warnings;
uint8_t keep_warnings(const char* text, uint32_t kind) {
  if (kind == GFILE_STATUS_WARNING) g_warnings.push_back(text);
  return 0;
}

// Past 2 GB (a sparse tail after the last RIFF) the warning comes only for
// a file without the extension's indexes; both files open and read.
TEST(GFileAvi, TwoGigabyteWarningOnlyWithoutTheExtension) {
  glint::test::TempDir dir;
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    VideoFormat v;
    v.width = 64;
    v.height = 64;
    v.riff_limit = 64 * 1024;
    std::string error;
    Writer* w = avi_create(dir.file("big.avi"), v, error);
    ASSERT_NE(w, nullptr);
    const uint32_t frames = extended ? 8 : 2;  // 12 KB frames: two RIFFs or one
    for (uint32_t n = 0; n < frames; ++n) {
      const Bytes dib = frame24(64, 64, n);
      ASSERT_GT(avi_put_frame(w, dib.data(), nullptr), 0);
    }
    ASSERT_GT(avi_commit(w), 0);
    ASSERT_EQ(truncate(dir.file("big.avi").c_str(), off_t(3) << 30), 0);
    g_warnings.clear();
    GFile* g = media::test::open_simple(dir.file("big.avi"), 0, 0, 0, 0, 0, 0, 0, keep_warnings);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->source_frame_count, frames);
    EXPECT_TRUE(media::test::get(g));
    GFileClose(g);
    EXPECT_EQ(g_warnings.size(), extended ? 0u : 1u);
    if (!g_warnings.empty()) {
      EXPECT_EQ(g_warnings[0].rfind("This AVI file is larger than 2 GB.", 0), 0u);
    }
  }
}

}  // namespace
