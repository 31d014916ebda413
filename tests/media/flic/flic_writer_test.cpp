// The FLIC writer: header fields, the chunk it picks for each frame, the
// ring frame, files that round-trip through our reader and through Pillow,
// and the old file kept until a new one is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "flic_helpers.h"
#include "media/flic/flic_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le16(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct WrittenFrame {
  uint32_t size;
  std::vector<uint16_t> types;
  std::vector<uint32_t> chunk_sizes;
};

// The frames as stored, ring frame included.
std::vector<WrittenFrame> frames_of(const std::string& file) {
  std::vector<WrittenFrame> frames;
  for (size_t at = 128; at + 16 <= file.size();) {
    WrittenFrame f{le32(file, at), {}, {}};
    size_t chunk = at + 16;
    for (uint32_t k = 0; k < le16(file, at + 6); ++k) {
      f.types.push_back(uint16_t(le16(file, chunk + 4)));
      f.chunk_sizes.push_back(le32(file, chunk));
      chunk += le32(file, chunk);
    }
    frames.push_back(f);
    if (f.size < 16) break;
    at += f.size;
  }
  return frames;
}

Bytes palette(uint8_t seed) {
  Bytes p(768);
  for (size_t k = 0; k < 768; ++k) p[k] = uint8_t(k * 5 + seed * 31);
  return p;
}

// A moving animation: a gradient background, a box that moves, noise in a
// corner, and a few palette changes.
struct Clip {
  uint32_t width, height;
  std::vector<Bytes> frames;
  std::vector<Bytes> palettes;  // empty entry: no palette with that frame
};

Clip make_clip(uint32_t width, uint32_t height, uint32_t count) {
  Clip clip{width, height, {}, {}};
  uint32_t seed = 12345;
  for (uint32_t f = 0; f < count; ++f) {
    Bytes frame(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = uint8_t((x / 8 + y / 4) & 15);
        if (x >= f * 3 % width && x < f * 3 % width + 12 && y >= f % height && y < f % height + 9)
          v = uint8_t(200 + f % 7);
        if (x < 10 && y < 6 && f % 3 == 0) {
          seed = seed * 1103515245 + 12345;
          v = uint8_t(seed >> 16);
        }
        frame[size_t(y) * width + x] = v;
      }
    clip.frames.push_back(frame);
    clip.palettes.push_back(f % 4 == 0 ? palette(uint8_t(f / 4 % 3)) : Bytes{});
  }
  return clip;
}

uint64_t write_clip(const std::string& path, const Clip& clip, int32_t period = -4000) {
  ORXOFlic* out = ORXOFlicCreate(path.c_str(), clip.width, clip.height, period);
  if (!out) return 0;
  for (size_t k = 0; k < clip.frames.size(); ++k) {
    EXPECT_EQ(ORXOFlicPutNext(out, clip.frames[k].data(),
                              clip.palettes[k].empty() ? nullptr : clip.palettes[k].data()),
              1);
  }
  return ORXOFlicClose(out);
}

// What a player shows: frame k with the last palette given up to it.
void expect_round_trip(const glint::test::TempDir& dir, const std::string& name, const Clip& clip) {
  const uint64_t size = write_clip(dir.file(name), clip);
  ASSERT_EQ(size, dir.read(name).size());
  const flic_test::Decoded back = flic_test::read_all(dir.file(name));
  ASSERT_EQ(back.frames.size(), clip.frames.size()) << name;
  Bytes shown(768, 0);
  for (size_t k = 0; k < clip.frames.size(); ++k) {
    if (!clip.palettes[k].empty()) shown = clip.palettes[k];
    ASSERT_EQ(back.frames[k], std::string(clip.frames[k].begin(), clip.frames[k].end()))
        << name << " frame " << k;
    ASSERT_EQ(back.palettes[k], std::string(shown.begin(), shown.end())) << name << " frame " << k;
  }
  flic_test::expect_pillow_agrees(dir, dir.file(name));
}

TEST(FlicWriter, CreateChecksTheSize) {
  glint::test::TempDir dir;
  EXPECT_EQ(ORXOFlicCreate(dir.file("a.flc").c_str(), 321, 10, 40), nullptr);
  EXPECT_EQ(ORXOFlicCreate(dir.file("a.flc").c_str(), 0, 10, 40), nullptr);
  EXPECT_EQ(ORXOFlicCreate(dir.file("a.flc").c_str(), 2, 0, 40), nullptr);
  EXPECT_EQ(ORXOFlicCreate(dir.file("nowhere/a.flc").c_str(), 2, 2, 40), nullptr);
  ORXOFlic* out = ORXOFlicCreate(dir.file("a.flc").c_str(), 322, 10, 40);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ORXOFlicClose(out), 0u) << "no frames: no file";
  EXPECT_EQ(dir.read("a.flc"), "");
  EXPECT_EQ(ORXOFlicClose(nullptr), 0u);
  EXPECT_EQ(ORXOFlicPutNext(nullptr, nullptr, nullptr), 0);
}

TEST(FlicWriter, HeaderFields) {
  glint::test::TempDir dir;
  struct Case {
    uint32_t width, height;
    int32_t period;
    uint32_t speed, precise, aspect_x, aspect_y;
  } cases[] = {
      {320, 200, -3337, 33, uint32_t(-3337), 6, 5},
      {64, 48, 40, 40, 0, 1, 1},
  };
  for (const Case& c : cases) {
    Clip clip = make_clip(c.width, c.height, 10);
    ASSERT_GT(write_clip(dir.file("h"), clip, c.period), 0u);
    const std::string file = dir.read("h.flc");  // the extension is added
    EXPECT_EQ(le32(file, 0), file.size());
    EXPECT_EQ(le16(file, 4), 0xAF12u);
    EXPECT_EQ(le16(file, 6), 10u);
    EXPECT_EQ(le16(file, 8), c.width);
    EXPECT_EQ(le16(file, 10), c.height);
    EXPECT_EQ(le16(file, 12), 8u);
    EXPECT_EQ(le16(file, 14), 3u);
    EXPECT_EQ(le32(file, 16), c.speed);
    EXPECT_EQ(le32(file, 26), c.precise);
    EXPECT_EQ(le16(file, 38), c.aspect_x);
    EXPECT_EQ(le16(file, 40), c.aspect_y);
    EXPECT_EQ(le32(file, 80), 128u);
    const std::vector<WrittenFrame> frames = frames_of(file);
    ASSERT_EQ(frames.size(), 11u) << "ten frames and the ring frame";
    EXPECT_EQ(le32(file, 84), 128u + frames[0].size);
    ORXFlic* in = ORXFlicOpen(dir.file("h.flc").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->frame_period, c.period < 0 ? c.period : -100 * c.period);
    ORXFlicClose(in);
  }
}

// First frame: byte run when it is smaller, else literal. Later frames:
// nothing for an unchanged frame, the byte delta at 320 x 200, the word
// delta elsewhere, each only when smaller than the literal and byte run.
TEST(FlicWriter, PicksTheCheapestChunk) {
  glint::test::TempDir dir;
  struct Case {
    uint32_t width, height;
    uint16_t first_type, change_type;
  } cases[] = {{320, 200, 15, 12}, {64, 48, 15, 7}};
  for (const Case& c : cases) {
    const size_t area = size_t(c.width) * c.height;
    Bytes flat(area, 3), changed = flat, noise(area);
    for (size_t k = 0; k < 40; ++k) changed[k * 37 % area] = uint8_t(k);
    uint32_t seed = 7;
    for (uint8_t& v : noise) v = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    const Bytes pal = palette(1);
    ORXOFlic* out = ORXOFlicCreate(dir.file("p.flc").c_str(), c.width, c.height, 40);
    ASSERT_NE(out, nullptr);
    for (const Bytes* frame : {&flat, &flat, &flat, &flat, &changed, &noise})
      ASSERT_EQ(ORXOFlicPutNext(out, frame->data(), pal.data()), 1);
    ASSERT_GT(ORXOFlicClose(out), 0u);
    const std::string file = dir.read("p.flc");
    const std::vector<WrittenFrame> frames = frames_of(file);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[0].types, (std::vector<uint16_t>{4, c.first_type}));
    EXPECT_EQ(frames[0].chunk_sizes[0], 6u + 2 + 2 + 768) << "one packet of 256 entries";
    for (int k = 1; k <= 3; ++k) {
      EXPECT_TRUE(frames[k].types.empty()) << "unchanged frame " << k;
      EXPECT_EQ(frames[k].size, 16u);
    }
    EXPECT_EQ(frames[4].types, (std::vector<uint16_t>{c.change_type}));
    // The delta is smaller than the byte run and the literal alternatives.
    std::vector<uint8_t> run;
    ASSERT_TRUE(media::flic::encode_byte_run(changed, c.width, c.height, ~0ull, run));
    EXPECT_LT(frames[4].chunk_sizes[0], 6 + std::min(run.size(), area));
    EXPECT_EQ(frames[5].types, (std::vector<uint16_t>{16})) << "noise is stored as it is";
    EXPECT_EQ(frames[5].chunk_sizes[0], 6 + area);
    flic_test::expect_pillow_agrees(dir, dir.file("p.flc"));
  }
}

TEST(FlicWriter, AnimationsRoundTrip) {
  glint::test::TempDir dir;
  expect_round_trip(dir, "vga.flc", make_clip(320, 200, 24));
  expect_round_trip(dir, "small.flc", make_clip(64, 48, 30));
  expect_round_trip(dir, "odd.flc", make_clip(322, 7, 12));
}

// Changes far from the line start need skips longer than one packet says.
TEST(FlicWriter, LongSkipsTakeSeveralPackets) {
  glint::test::TempDir dir;
  for (uint32_t width : {320u, 640u, 1200u}) {
    const uint32_t height = width == 320 ? 200 : 4;
    Clip clip{width, height, {}, {}};
    Bytes frame(size_t(width) * height, 1);
    clip.frames.push_back(frame);
    clip.palettes.push_back(palette(2));
    frame[size_t(1) * width + width - 3] = 9;
    frame[size_t(2) * width + width - 20] = 8;
    clip.frames.push_back(frame);
    clip.palettes.push_back({});
    expect_round_trip(dir, "skip" + std::to_string(width) + ".flc", clip);
    const std::vector<WrittenFrame> frames =
        frames_of(dir.read("skip" + std::to_string(width) + ".flc"));
    EXPECT_EQ(frames[1].types, (std::vector<uint16_t>{uint16_t(width == 320 ? 12 : 7)}));
  }
}

// The ring frame leads from the last frame back to the first, its palette
// included; Pillow shows it when the header counts it.
TEST(FlicWriter, RingFrameLoopsBackToTheFirstFrame) {
  glint::test::TempDir dir;
  const Clip clip = make_clip(64, 48, 9);  // palettes change at frames 4 and 8
  ASSERT_GT(write_clip(dir.file("ring.flc"), clip), 0u);
  std::string file = dir.read("ring.flc");
  file[6] = char(10);  // count the ring frame
  dir.write("counted.flc", file);
  const flic_test::Decoded all = flic_test::read_all(dir.file("counted.flc"));
  ASSERT_EQ(all.frames.size(), 10u);
  EXPECT_EQ(all.frames[9], all.frames[0]);
  EXPECT_EQ(all.palettes[9], all.palettes[0]);
  EXPECT_NE(all.palettes[8], all.palettes[0]);
  EXPECT_EQ(frames_of(file)[9].types.front(), 4) << "the ring frame carries a palette";
  flic_test::expect_pillow_agrees(dir, dir.file("counted.flc"));
}

// The old file stays until the new one is complete; a writer closed
// without frames leaves it as it was.
TEST(FlicWriter, KeepsTheOldFileUntilClose) {
  glint::test::TempDir dir;
  dir.write("keep.flc", "old content");
  const Bytes frame(16, 5);
  ORXOFlic* out = ORXOFlicCreate(dir.file("keep.flc").c_str(), 4, 4, 40);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(ORXOFlicPutNext(out, frame.data(), nullptr), 1);
  EXPECT_EQ(dir.read("keep.flc"), "old content");
  EXPECT_GT(ORXOFlicClose(out), 0u);
  EXPECT_EQ(dir.read("keep.flc").substr(4, 2), "\x12\xAF");

  dir.write("empty.flc", "old content");
  out = ORXOFlicCreate(dir.file("empty.flc").c_str(), 4, 4, 40);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ORXOFlicClose(out), 0u);
  EXPECT_EQ(dir.read("empty.flc"), "old content");
}

// The header's frame count has 2 bytes: frame 65,536 is refused with the
// error flag, and the file keeps the 65,535 before it.
TEST(FlicWriter, FrameCountStopsAtTheHeaderLimit) {
  glint::test::TempDir dir;
  ORXOFlic* out = ORXOFlicCreate(dir.file("many.flc").c_str(), 2, 1, 40);
  ASSERT_NE(out, nullptr);
  uint8_t frame[2] = {0, 0};
  for (uint32_t k = 0; k < 65535; ++k) {
    frame[0] = uint8_t(k);
    ASSERT_EQ(ORXOFlicPutNext(out, frame, nullptr), 1) << k;
  }
  EXPECT_EQ(out->error, 0u);
  EXPECT_EQ(ORXOFlicPutNext(out, frame, nullptr), 0);
  EXPECT_EQ(out->error, 1u);
  EXPECT_GT(ORXOFlicClose(out), 0u);
  const std::string file = dir.read("many.flc");
  EXPECT_EQ(le16(file, 6), 65535u);
  ORXFlic* in = ORXFlicOpen(dir.file("many.flc").c_str());
  ASSERT_NE(in, nullptr);
  std::vector<uint8_t> buffer(size_t(in->buffer_width) * in->buffer_height);
  EXPECT_EQ(ORXFlicGoto(in, 65535, buffer.data()), 1);
  EXPECT_EQ(buffer[0], uint8_t(65534));
  ORXFlicClose(in);
}

// orx reads FLIC files through the media input: info and decode.
TEST(FlicWriter, OrxToolDecodesWrittenFiles) {
  const char* orx = std::getenv("GLINT_ORX");
  if (!orx) GTEST_SKIP() << "GLINT_ORX is not set";
  glint::test::TempDir dir;
  const Clip clip = make_clip(16, 8, 5);
  ASSERT_GT(write_clip(dir.file("clip.flc"), clip, -3337), 0u);
  const std::string info_file = dir.file("info.txt");
  ASSERT_EQ(
      std::system((std::string(orx) + " info " + dir.file("clip") + " >" + info_file).c_str()), 0);
  const std::string info = dir.read("info.txt");
  EXPECT_EQ(info.rfind("kind: Flic\nwidth: 16\nheight: 8\nframes: 5\nrate: 100000/3337", 0), 0u)
      << info;
  ASSERT_EQ(std::system((std::string(orx) + " decode " + dir.file("clip.flc") + " " +
                         dir.file("out") + " >/dev/null")
                            .c_str()),
            0);
  Bytes shown;
  for (size_t k = 0; k < 5; ++k) {
    if (!clip.palettes[k].empty()) shown = clip.palettes[k];
    const std::string ppm = dir.read("out/frame0000" + std::to_string(k + 1) + ".ppm");
    ASSERT_EQ(ppm.size(), 12u + 16 * 8 * 3) << k;
    for (size_t i = 0; i < 16 * 8; ++i) {
      const uint8_t index = clip.frames[k][i];
      ASSERT_EQ(ppm.substr(12 + 3 * i, 3),
                std::string(reinterpret_cast<const char*>(shown.data()) + 3 * index, 3))
          << "frame " << k << " pixel " << i;
    }
  }
  EXPECT_EQ(dir.read("out/frame00006.ppm"), "");
}

}  // namespace
