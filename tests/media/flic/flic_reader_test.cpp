// The FLIC reader: header rules, every chunk type on hand-built files,
// damage that must stay inside the picture, wrapping and going to a frame,
// and Pillow reading the same files.
#include "media/flic/flic_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "flic_helpers.h"
#include "media/gfile_fixtures.h"
#include "orxutil/gfile.h"
#include "support/flic_builder.h"

namespace {

using glint::test::Bytes;
using glint::test::FlicChunk;
using glint::test::FlicFile;
using glint::test::FlicFrame;
using glint::test::literal_chunk;
using glint::test::palette_chunk;
using glint::test::raw_chunk;

Bytes ramp(size_t n, uint8_t start = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), start);
  return b;
}

// A full 256-entry palette that Pillow and we read alike.
FlicChunk full_palette(uint8_t seed = 0) {
  Bytes rgb(768);
  for (size_t k = 0; k < 768; ++k) rgb[k] = uint8_t(k * 7 + seed);
  return palette_chunk({{0, rgb}});
}

struct Opened {
  ORXFlic* flic = nullptr;
  std::vector<uint8_t> buffer;
  ~Opened() { ORXFlicClose(flic); }
  uint8_t next() { return ORXFlicGetNext(flic, buffer.data()); }
  uint8_t at(uint32_t x, uint32_t y) const { return buffer[size_t(y) * flic->buffer_width + x]; }
  std::string row(uint32_t y) const {
    return std::string(
        reinterpret_cast<const char*>(buffer.data()) + size_t(y) * flic->buffer_width, flic->width);
  }
};

void open_file(Opened& o, const glint::test::TempDir& dir, const FlicFile& file,
               const std::string& name = "a.flc") {
  dir.write(name, file.bytes());
  o.flic = ORXFlicOpen(dir.file(name).c_str());
  ASSERT_NE(o.flic, nullptr);
  o.buffer.assign(size_t(o.flic->buffer_width) * o.flic->buffer_height, 0xEE);
}

TEST(FlicReader, FramePeriodFromTheHeader) {
  struct Case {
    bool fli;
    uint32_t speed;
    int32_t precise;
    int32_t period;
  } cases[] = {
      {false, 0, 0, -20000},     {false, 40, 0, -4000},     {true, 5, 0, -7100},
      {false, 33, -3337, -3337}, {false, 34, -3337, -3400}, {false, 30001, 0, -20000},
      {false, 33, 3337, -3300},  {true, 0, 0, -20000},      {false, 30000, 0, -3000000},
  };
  glint::test::TempDir dir;
  for (const Case& c : cases) {
    FlicFile file;
    file.fli = c.fli;
    file.speed = c.speed;
    file.precise_period = c.precise;
    file.frames = {FlicFrame{}};
    Opened o;
    open_file(o, dir, file);
    EXPECT_EQ(o.flic->frame_period, c.period) << c.speed << " " << c.precise;
  }
}

TEST(FlicReader, RefusesHeadersThatCannotBePlayed) {
  glint::test::TempDir dir;
  auto refused = [&](FlicFile file, const char* why, media::flic::HeaderError expected) {
    dir.write("bad.flc", file.bytes());
    media::flic::OpenError error;
    ORXFlic* flic = media::flic::open(dir.file("bad.flc").c_str(), {}, error);
    EXPECT_EQ(flic, nullptr) << why;
    EXPECT_EQ(media::flic::last_header_error, expected) << why;
    ORXFlicClose(flic);
  };
  FlicFile ok;
  ok.frames = {FlicFrame{}};
  FlicFile f = ok;
  f.width = 0;
  refused(f, "width 0", media::flic::HeaderError::no_width);
  f = ok;
  f.height = 0;
  refused(f, "height 0", media::flic::HeaderError::no_height);
  f = ok;
  f.frame_count = 0;
  refused(f, "no frames", media::flic::HeaderError::no_frames);
  f = ok;
  f.first_frame = 100;
  refused(f, "first frame inside the header", media::flic::HeaderError::bad_first_frame);
  f = ok;
  f.first_frame = 1 << 20;
  refused(f, "first frame past the end", media::flic::HeaderError::bad_first_frame);
  f = ok;
  f.width = 40000;
  refused(f, "too wide", media::flic::HeaderError::too_large);

  std::string bytes = ok.bytes();
  bytes[4] = 0x13;
  dir.write("magic.flc", bytes);
  EXPECT_EQ(ORXFlicOpen(dir.file("magic.flc").c_str()), nullptr);
  dir.write("short.flc", ok.bytes().substr(0, 127));
  EXPECT_EQ(ORXFlicOpen(dir.file("short.flc").c_str()), nullptr);
  EXPECT_EQ(ORXFlicOpen(dir.file("missing.flc").c_str()), nullptr);
  EXPECT_EQ(ORXFlicGetNext(nullptr, nullptr), 0);
}

TEST(FlicReader, NamesWithoutExtensionTryFlcThenFli) {
  glint::test::TempDir dir;
  FlicFile fli;
  fli.fli = true;
  fli.frames = {FlicFrame{}};
  dir.write("clip.fli", fli.bytes());
  ORXFlic* flic = ORXFlicOpen(dir.file("clip").c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(std::string(ORXFlicGetName(flic, nullptr)), dir.file("clip.fli"));
  ORXFlicClose(flic);
  FlicFile flc = fli;
  flc.fli = false;
  dir.write("clip.flc", flc.bytes());
  flic = ORXFlicOpen(dir.file("clip").c_str());
  ASSERT_NE(flic, nullptr);
  char name[256];
  ORXFlicGetName(flic, name);
  EXPECT_EQ(std::string(name), dir.file("clip.flc"));
  ORXFlicClose(flic);
}

// A 321 x 199 picture lands top-left in a 324 x 200 buffer whose margin
// stays 0, whatever the caller's buffer held.
TEST(FlicReader, OddSizesKeepTheMarginClear) {
  glint::test::TempDir dir;
  FlicFile file;
  file.width = 321;
  file.height = 199;
  file.frames = {FlicFrame{{full_palette(), literal_chunk(Bytes(321 * 199, 9))}},
                 FlicFrame{{literal_chunk(Bytes(321 * 199, 7))}}};
  Opened o;
  open_file(o, dir, file);
  EXPECT_EQ(o.flic->buffer_width, 324u);
  EXPECT_EQ(o.flic->buffer_height, 200u);
  EXPECT_EQ(o.next(), 2);
  EXPECT_EQ(o.next(), 1);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 324; ++x)
      ASSERT_EQ(o.at(x, y), x < 321 && y < 199 ? 7 : 0) << x << "," << y;
  EXPECT_EQ(o.flic->last_data_size, 6u + 321 * 199);
  flic_test::expect_pillow_agrees(dir, dir.file("a.flc"));
}

// One frame per chunk type, each drawing on the last; the expected rows are
// written out by hand. Pillow must read the same (type 11 aside: it takes
// 64-level colours times 4 where ours also fills the low bits).
TEST(FlicReader, EveryChunkType) {
  glint::test::TempDir dir;
  FlicFile file;
  file.width = 8;
  file.height = 4;
  // Byte run: row 0 "3 x 5, then 1 2 3 4 5"; other rows all 1.
  Bytes run = {0, 3, 5, uint8_t(-5), 1, 2, 3, 4, 5};
  for (int y = 1; y < 4; ++y) run.insert(run.end(), {0, 8, 1});
  // Byte delta: from line 1, 2 lines; line 1: skip 2, copy 2 (8 9); skip 1, repeat 6 x 2.
  // line 2: no packets.
  Bytes byte_delta = {1, 0, 2, 0, 2, 2, 2, 8, 9, 1, uint8_t(-2), 6};
  byte_delta.push_back(0);
  // Word delta: 2 lines: skip 2 lines, then line 2: 1 packet: skip 2, repeat pair (4,5) x 2;
  // line 3: last-pixel word 0x8000|77, then 1 packet: skip 0, copy 1 pair (10, 11).
  Bytes word_delta = {2, 0, 0xFE, 0xFF, 1, 0, 2, uint8_t(-2), 4, 5, 77, 0x80, 1, 0, 0, 1, 10, 11};
  file.frames = {
      FlicFrame{{full_palette(3), raw_chunk(15, run)}},
      FlicFrame{{raw_chunk(12, byte_delta)}},
      FlicFrame{{raw_chunk(7, word_delta), raw_chunk(99, {1, 2, 3})}},  // 99: skipped
      FlicFrame{{palette_chunk({{2, {1, 2, 3}}, {1, {4, 5, 6, 7, 8, 9}}})}},
      FlicFrame{{glint::test::black_chunk(), raw_chunk(12, {3, 0, 1, 0, 1, 7, 1, 42})}},
  };
  Opened o;
  open_file(o, dir, file);
  ASSERT_EQ(o.next(), 2);
  EXPECT_EQ(o.row(0), std::string("\5\5\5\1\2\3\4\5", 8));
  EXPECT_EQ(o.row(3), std::string(8, '\1'));
  ASSERT_EQ(o.next(), 1);
  EXPECT_EQ(o.row(1), std::string("\1\1\10\11\1\6\6\1", 8));
  EXPECT_EQ(o.row(2), std::string(8, '\1'));
  ASSERT_EQ(o.next(), 1);
  EXPECT_EQ(o.row(2), std::string("\1\1\4\5\4\5\1\1", 8));
  EXPECT_EQ(o.row(3), std::string("\12\13\1\1\1\1\1\115", 8));
  ASSERT_EQ(o.next(), 2);
  const uint8_t* pal = ORXFlicGetPalette(o.flic);
  EXPECT_EQ(Bytes(pal + 6, pal + 9), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(pal + 12, pal + 18), (Bytes{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(pal[9], uint8_t(9 * 7 + 3)) << "entry 3 was skipped";
  ASSERT_EQ(o.next(), 1);
  EXPECT_EQ(o.row(3), std::string("\0\0\0\0\0\0\0\0", 8).replace(7, 1, 1, '*'));
  EXPECT_EQ(o.row(0), std::string(8, '\0'));
  // Pillow refuses chunk types it does not know: it reads the file without.
  file.frames[2].chunks.pop_back();
  dir.write("known.flc", file.bytes());
  flic_test::expect_pillow_agrees(dir, dir.file("known.flc"));
}

TEST(FlicReader, SixtyFourLevelPalettesFillTheLowBits) {
  glint::test::TempDir dir;
  FlicFile file;
  file.fli = true;
  file.frames = {FlicFrame{{palette_chunk({{0, {0, 63, 32}}, {254, {1, 2, 200}}}, true)}}};
  Opened o;
  open_file(o, dir, file, "a.fli");
  EXPECT_EQ(o.next(), 2);
  const uint8_t* pal = o.flic->palette;
  EXPECT_EQ(Bytes(pal, pal + 3), (Bytes{0, 255, 130}));
  // Entry 255; a component above 63 counts as 63.
  EXPECT_EQ(Bytes(pal + 765, pal + 768), (Bytes{4, 8, 255}));
}

// Damaged chunks: every count and skip that points outside the picture or
// the palette is clipped; nothing lands in the margin or the next row.
TEST(FlicReader, HostileChunksStayInsideThePictureAndPalette) {
  glint::test::TempDir dir;
  struct Case {
    const char* what;
    FlicChunk chunk;
  } cases[] = {
      {"byte delta first line past the picture", raw_chunk(12, {200, 0, 5, 0, 1, 0, 3, 1, 2, 3})},
      {"byte delta copy past the line", raw_chunk(12, {0, 0, 1, 0, 1, 5, 100, 1, 2, 3})},
      {"byte delta repeat past the line",
       raw_chunk(12, {3, 0, 1, 0, 2, 250, uint8_t(-120), 9, 250, uint8_t(-120), 9})},
      {"word delta line skip past the picture", raw_chunk(7, {1, 0, 0x00, 0xC0, 1, 0, 0, 1, 9, 9})},
      {"word delta pairs past the line", raw_chunk(7, {1, 0, 1, 0, 7, uint8_t(-100), 9, 9})},
      {"word delta copy past the line", raw_chunk(7, {1, 0, 1, 0, 6, 3, 9, 9, 9, 9, 9, 9})},
      {"byte run past the line", raw_chunk(15, {0, 100, 9, 0, uint8_t(-100), 1})},
      {"palette skip and count past 256", palette_chunk({{250, Bytes(30, 9)}, {200, Bytes(6, 8)}})},
      {"packet count beyond the data", raw_chunk(12, {0, 0, 1, 0, 255, 1, 3, 1})},
      {"palette count beyond the data", raw_chunk(4, {1, 0, 0, 0, 1, 2, 3})},
  };
  for (const Case& c : cases) {
    FlicFile file;
    file.width = 5;  // buffer rows of 8: 3 margin bytes that must stay 0
    file.height = 3;
    file.frames = {FlicFrame{{c.chunk}}, FlicFrame{{c.chunk}}};
    Opened o;
    open_file(o, dir, file);
    o.buffer.assign(o.buffer.size() + 64, 0xEE);  // guard bytes after the buffer
    o.next();
    o.next();
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        if (x >= 5 || y >= 3) {
          ASSERT_EQ(o.at(x, y), 0) << c.what << " at " << x << "," << y;
        }
    for (size_t k = size_t(8) * 4; k < o.buffer.size(); ++k) ASSERT_EQ(o.buffer[k], 0xEE) << c.what;
  }
}

// A frame that claims less than its header, or runs past the end of the
// file, ends the input: 0, and 0 again, until the reader goes back.
TEST(FlicReader, DamagedFramesEndTheInput) {
  glint::test::TempDir dir;
  for (int64_t size : {0, 15, 1 << 30}) {
    FlicFile file;
    FlicFrame bad;
    bad.size_override = size;
    file.frames = {FlicFrame{{literal_chunk(Bytes(32, 4))}}, bad, FlicFrame{}};
    Opened o;
    open_file(o, dir, file);
    EXPECT_EQ(o.next(), 1) << size;
    EXPECT_EQ(o.next(), 0) << size;
    EXPECT_EQ(o.next(), 0) << size;
    EXPECT_EQ(o.flic->frames_decoded, 1u);
    EXPECT_EQ(ORXFlicGoto(o.flic, 3, o.buffer.data()), 0) << size;
    EXPECT_EQ(ORXFlicGoto(o.flic, 1, o.buffer.data()), 1) << size;
    EXPECT_EQ(o.at(0, 0), 4);
  }
  // A file cut inside a frame's data.
  FlicFile file;
  file.frames = {FlicFrame{{literal_chunk(Bytes(32, 4))}},
                 FlicFrame{{literal_chunk(Bytes(32, 5))}}};
  const std::string bytes = file.bytes();
  dir.write("cut.flc", bytes.substr(0, bytes.size() - 10));
  flic_test::Decoded cut = flic_test::read_all(dir.file("cut.flc"));
  EXPECT_EQ(cut.frames.size(), 1u);
}

// Past the last frame playback starts again with a cleared buffer (the
// ring frame is never read); going to a frame replays up to it.
TEST(FlicReader, WrapsAndGoesToFrames) {
  glint::test::TempDir dir;
  FlicFile file;
  // Frame 1 changes row 0 only; the ring frame (not counted) would paint 99.
  file.frames = {FlicFrame{{full_palette(), literal_chunk(ramp(32))}},
                 FlicFrame{{raw_chunk(12, {0, 0, 1, 0, 1, 0, uint8_t(-8), 50})}},
                 FlicFrame{{palette_chunk({{0, {1, 1, 1}}})}},
                 FlicFrame{{literal_chunk(Bytes(32, 99))}}};
  file.frame_count = 3;
  dir.write("a.flc", file.bytes());
  const flic_test::Decoded all = flic_test::read_all(dir.file("a.flc"), 4);
  ASSERT_EQ(all.frames.size(), 7u);
  EXPECT_EQ(all.frames[3], all.frames[0]);
  EXPECT_EQ(all.frames[4], all.frames[1]);
  EXPECT_EQ(all.frames[1].substr(0, 8), std::string(8, '2'));
  for (const std::string& frame : all.frames) EXPECT_EQ(frame.find('c'), std::string::npos);

  Opened o;
  open_file(o, dir, file);
  EXPECT_EQ(ORXFlicGoto(o.flic, 2, o.buffer.data()), 2);
  EXPECT_EQ(o.flic->frames_decoded, 2u);
  EXPECT_EQ(o.at(0, 0), 50);
  EXPECT_EQ(ORXFlicGoto(o.flic, 3, o.buffer.data()), 2);
  EXPECT_EQ(o.flic->palette[0], 1);
  EXPECT_EQ(ORXFlicGoto(o.flic, 1000, o.buffer.data()), 2) << "capped at the frame count";
  EXPECT_EQ(ORXFlicGoto(o.flic, 0, o.buffer.data()), 1);
  EXPECT_EQ(o.flic->frames_decoded, 0u);
  EXPECT_EQ(o.next(), 2);
  const Bytes first = ramp(32);
  EXPECT_EQ(o.row(1), std::string(first.begin() + 8, first.begin() + 16));
}

// Through the media input: kind 128 "Flic", sizes and rate from the header,
// the name the reader opened, frames and palettes, and the reset.
TEST(FlicReader, OpensThroughTheMediaInput) {
  glint::test::TempDir dir;
  FlicFile file;
  file.speed = 33;
  file.precise_period = -3337;
  file.frames = {FlicFrame{{full_palette(), literal_chunk(ramp(32))}},
                 FlicFrame{{literal_chunk(Bytes(32, 5))}}};
  dir.write("clip.flc", file.bytes());
  dir.write("clip.gnt", "not a Glinter file");
  GFile* g = media::test::open_simple(dir.file("clip"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_FLIC));
  EXPECT_STREQ(g->kind_name, "Flic");
  EXPECT_EQ(std::string(g->name), dir.file("clip.flc"));
  EXPECT_EQ(g->source_width, 8u);
  EXPECT_EQ(g->source_height, 4u);
  EXPECT_EQ(g->source_frame_count, 2u);
  EXPECT_EQ(g->source_bits, 8u);
  EXPECT_EQ(g->source_rate_num, 100000u);
  EXPECT_EQ(g->source_rate_den, 3337u);
  // Entry i of full_palette() is (21i, 21i + 7, 21i + 14) modulo 256.
  auto colour = [](uint32_t i) {
    return uint32_t(uint8_t(21 * i)) << 16 | uint32_t(uint8_t(21 * i + 7)) << 8 |
           uint8_t(21 * i + 14);
  };
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(media::test::get(g));
    EXPECT_EQ(media::test::pixel32(g, 3, 1) & 0xFFFFFF, colour(11)) << pass;
    EXPECT_EQ(g->frame_bytes, 6u + 768 + 4 + 6 + 32);
    ASSERT_TRUE(media::test::get(g));
    EXPECT_EQ(media::test::pixel32(g, 3, 1) & 0xFFFFFF, colour(5)) << pass;
    GFileReset(g);
  }
  GFileClose(g);
}

// A header's frame count is bounded by what the file can hold: every frame
// needs at least its 16-byte header after the 128-byte file header.
TEST(FlicReader, AFrameCountTheFileCannotHoldIsBounded) {
  glint::test::TempDir dir;
  for (const int64_t claimed : {int64_t(65535), int64_t(2), int64_t(1)}) {
    SCOPED_TRACE(claimed);
    FlicFile file;
    file.frame_count = claimed;
    file.frames = {FlicFrame{{full_palette(), literal_chunk(ramp(32))}}};
    const std::string bytes = file.bytes();
    dir.write("count.flc", bytes);
    GFile* g = media::test::open_simple(dir.file("count.flc"));
    ASSERT_NE(g, nullptr);
    const uint64_t room = (bytes.size() - 128) / 16;
    EXPECT_LE(g->source_frame_count, std::max<uint64_t>(room, 1));
    EXPECT_LE(g->source_frame_count, uint32_t(claimed));
    if (claimed <= 2) {
      EXPECT_EQ(g->source_frame_count, uint32_t(claimed));  // honest counts stay
    }
    GFileClose(g);
  }
}

}  // namespace

namespace {

// Writes the FLIC fuzz seeds from the builder and the writer. Runs only
// when GLINT_WRITE_FUZZ_SEEDS names the corpus directory (fuzz/corpus).
TEST(FlicFuzzSeeds, Write) {
  const char* dir = std::getenv("GLINT_WRITE_FUZZ_SEEDS");
  if (!dir) GTEST_SKIP() << "set GLINT_WRITE_FUZZ_SEEDS to the corpus directory";
  const std::string out = std::string(dir) + "/flic/";
  glint::test::TempDir temp;
  FlicFile chunks;
  chunks.width = 7;
  chunks.height = 3;
  chunks.frames = {
      FlicFrame{{palette_chunk({{0, ramp(12)}, {3, ramp(6, 9)}}),
                 raw_chunk(15, {0, 3, 5, uint8_t(-4), 1,           2, 3, 4, 0, 7,
                                1, 0, 2, 9,           uint8_t(-5), 1, 2, 3, 4, 5})}},
      FlicFrame{{raw_chunk(12, {1, 0, 2, 0, 2, 2, 2, 8, 9, 1, uint8_t(-2), 6, 0})}},
      FlicFrame{{raw_chunk(
          7, {2, 0, 0xFF, 0xFF, 1, 0, 2, uint8_t(-2), 4, 5, 77, 0x80, 1, 0, 0, 1, 10, 11})}},
      FlicFrame{{glint::test::black_chunk(), literal_chunk(ramp(21))}},
  };
  temp.write("chunks.flc", chunks.bytes());
  FlicFile fli;
  fli.fli = true;
  fli.speed = 5;
  fli.frames = {
      FlicFrame{{palette_chunk({{0, {0, 63, 32, 1, 2, 3}}}, true), literal_chunk(ramp(32))}}};
  temp.write("sixty_four.fli", fli.bytes());
  for (const char* name : {"chunks.flc", "sixty_four.fli"}) {
    std::FILE* f = std::fopen((out + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << out;
    const std::string bytes = temp.read(name);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // A small animation from the writer: runs, deltas, palette changes, ring.
  ORXOFlic* w = ORXOFlicCreate((out + "written.flc").c_str(), 12, 6, -3337);
  ASSERT_NE(w, nullptr);
  Bytes frame(72, 1), pal = ramp(255);
  pal.push_back(0);
  pal.insert(pal.end(), 512, 7);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 9; ++i) frame[size_t(k * 13 + i) % 72] = uint8_t(k * 40 + i);
    pal[0] = uint8_t(k / 2);
    ASSERT_EQ(ORXOFlicPutNext(w, frame.data(), pal.data()), 1);
  }
  ASSERT_GT(ORXOFlicClose(w), 0u);
}

}  // namespace
