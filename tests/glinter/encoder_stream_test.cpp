// The encoder codes frames as they come: its memory does not grow with the
// frame count (nor with the sound's length), and a long animation still
// decodes frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orxutil/glint.h"
#include "support/live_heap.h"
#include "support/temp_dir.h"

namespace {

using glint::test::live_heap_bytes;

TEST(EncoderStream, MemoryDoesNotGrowWithTheFrameCount) {
  glint::test::TempDir dir;
  GlintEncoder* encoder = GlintEncoderOpen(320, 240, 40, GLINT_ENCODE_VERSION4);
  ASSERT_NE(encoder, nullptr);
  std::vector<uint8_t> picture(320 * 240), palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
  std::mt19937 random(1);
  size_t after_100 = 0;
  for (uint32_t f = 0; f < 800; ++f) {
    // A moving band of noise: every frame differs from the one before.
    for (uint32_t y = 0; y < 240; ++y)
      for (uint32_t x = 0; x < 320; ++x)
        picture[y * 320 + x] = uint8_t((x + f) % 64 < 8 ? random() % 4 : (x / 8 + y / 8) & 0xF0);
    ASSERT_EQ(GlintEncoderAddFrame(encoder, picture.data(), f == 0 ? palette.data() : nullptr), 1)
        << GlintEncoderError(encoder);
    if (f == 99) after_100 = live_heap_bytes();
  }
  const size_t after_800 = live_heap_bytes();
  // Keeping every picture until the end would take 700 x 75 kB more; the
  // coded values stay in memory up to 1 MB.
  EXPECT_LT(after_800, after_100 + (12u << 20))
      << after_100 << " bytes after 100 frames, " << after_800 << " after 800";
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("many.gnt").c_str()), 1)
      << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);

  Glint* glint = GlintOpen(dir.file("many.gnt").c_str(), 0, -1);
  ASSERT_NE(glint, nullptr);
  EXPECT_EQ(glint->frame_count, 800u);
  GlintClose(glint);
}

TEST(EncoderStream, WritingFinishesTheEncoder) {
  glint::test::TempDir dir;
  GlintEncoder* encoder = GlintEncoderOpen(8, 8, 40, 0);
  std::vector<uint8_t> pixels(64, 3), palette(768, 9);
  ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), palette.data()), 1);
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("one.gnt").c_str()), 1);
  // The coded frames went into the file: a second write or frame is refused
  // with a reason instead of writing an empty or partial animation.
  EXPECT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), nullptr), 0);
  EXPECT_EQ(GlintEncoderWrite(encoder, dir.file("two.gnt").c_str()), 0);
  EXPECT_STRNE(GlintEncoderError(encoder), "");
  GlintEncoderClose(encoder);
  EXPECT_EQ(dir.read("two.gnt"), "");
  EXPECT_NE(dir.read("one.gnt"), "");
}

// 16 x 16 pictures, frame f a little different from f - 1.
void add_small_frame(GlintEncoder* encoder, uint32_t f) {
  std::vector<uint8_t> picture(16 * 16), palette(768);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i + f) % 37 < 3 ? f : i / 16);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 3);
  ASSERT_EQ(GlintEncoderAddFrame(encoder, picture.data(), f == 0 ? palette.data() : nullptr), 1)
      << GlintEncoderError(encoder);
}

std::vector<uint8_t> test_pcm(size_t bytes) {
  std::vector<uint8_t> pcm(bytes);
  for (size_t i = 0; i < bytes; ++i) pcm[i] = uint8_t((i * 37) ^ (i >> 7) ^ (i >> 13));
  return pcm;
}

// The same sound given whole or in pieces of every size makes the same file,
// past the point where the encoder moves it to a temporary file.
TEST(EncoderStream, TrackSamplesInPiecesMakeTheSameFile) {
  struct Case {
    const char* label;
    uint32_t format;
    uint32_t frames;
  } cases[] = {
      {"8-bit mono raw", 11025, 30},
      {"16-bit stereo delta coded, past 1 MB",
       44100 | GLINT_FORMAT_STEREO | GLINT_FORMAT_16BIT | GLINT_FORMAT_COMPRESSED, 200},
  };
  for (const Case& c : cases) {
    glint::test::TempDir dir;
    const uint32_t align = ((c.format & GLINT_FORMAT_STEREO) ? 2 : 1) *
                           ((c.format & GLINT_FORMAT_16BIT) ? 2 : 1);
    const size_t bytes = size_t(c.format & 0xFFFFFF) * align * 40 * c.frames / 1000 + 4000;
    const std::vector<uint8_t> pcm = test_pcm(bytes);
    std::string files[2];
    for (int pieces = 0; pieces < 2; ++pieces) {
      GlintEncoder* encoder = GlintEncoderOpen(16, 16, 40, GLINT_ENCODE_VERSION4);
      ASSERT_NE(encoder, nullptr);
      for (uint32_t f = 0; f < c.frames; ++f) add_small_frame(encoder, f);
      if (pieces) {
        // Pieces of 1 to 9,000 bytes, not cut on sample frames.
        for (size_t at = 0, n = 1; at < pcm.size(); at += n, n = n * 7 % 9001 + 1) {
          n = std::min(n, pcm.size() - at);
          ASSERT_EQ(GlintEncoderAddTrackSamples(encoder, 2, c.format, pcm.data() + at, uint32_t(n)),
                    1)
              << c.label;
        }
      } else {
        ASSERT_EQ(GlintEncoderAddTrack(encoder, 2, c.format, pcm.data(), uint32_t(pcm.size())), 1);
      }
      const std::string name = dir.file(pieces ? "pieces.gnt" : "whole.gnt");
      ASSERT_EQ(GlintEncoderWrite(encoder, name.c_str()), 1) << GlintEncoderError(encoder);
      GlintEncoderClose(encoder);
      files[pieces] = dir.read(pieces ? "pieces.gnt" : "whole.gnt");
    }
    EXPECT_FALSE(files[0].empty()) << c.label;
    EXPECT_TRUE(files[0] == files[1]) << c.label << ": the files differ";
  }
}

TEST(EncoderStream, TrackSamplesRefuseAnotherKindOfTrack) {
  GlintEncoder* encoder = GlintEncoderOpen(16, 16, 40, 0);
  ASSERT_NE(encoder, nullptr);
  const std::vector<uint8_t> pcm = test_pcm(64);
  uint8_t chunk[8] = {8, 0, 0, 0, 1, 2, 3, 4};
  ASSERT_EQ(GlintEncoderAddTrack(encoder, 0, 8000, pcm.data(), 64), 1);
  ASSERT_EQ(GlintEncoderAddTrackChunk(encoder, 1, 8000, chunk, 8), 1);
  ASSERT_EQ(GlintEncoderAddTrackSamples(encoder, 2, 8000, pcm.data(), 64), 1);
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 0, 8000, pcm.data(), 64), 0) << "given whole";
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 1, 8000, pcm.data(), 64), 0) << "chunks";
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 2, 11025, pcm.data(), 64), 0) << "other format";
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 2, 8000, nullptr, 64), 0) << "no samples";
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 7, 8000, pcm.data(), 64), 0) << "no such track";
  EXPECT_EQ(GlintEncoderAddTrack(encoder, 2, 8000, pcm.data(), 64), 0) << "taken";
  EXPECT_EQ(GlintEncoderAddTrackChunk(encoder, 2, 8000, chunk, 8), 0) << "taken";
  EXPECT_EQ(GlintEncoderAddTrackSamples(encoder, 2, 8000, pcm.data(), 0), 1) << "nothing more";
  GlintEncoderClose(encoder);
}

// A sound track handed over frame by frame, as samples or as chunks, does
// not stay in memory: 1,400 frames of 44.1 kHz stereo are almost 10 MB.
TEST(EncoderStream, MemoryDoesNotGrowWithTheSound) {
  const uint32_t format = 44100 | GLINT_FORMAT_STEREO | GLINT_FORMAT_16BIT;
  const uint32_t per_frame = 44100 * 4 * 40 / 1000;  // 7,056 bytes
  for (const bool chunks : {false, true}) {
    glint::test::TempDir dir;
    GlintEncoder* encoder = GlintEncoderOpen(16, 16, 40, 0);
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> piece = test_pcm(per_frame + 4);
    piece[0] = uint8_t(piece.size());
    piece[1] = uint8_t(piece.size() >> 8);
    piece[2] = piece[3] = 0;  // the chunk's length word
    size_t after_200 = 0;
    for (uint32_t f = 0; f < 1600; ++f) {
      add_small_frame(encoder, f);
      const int added =
          chunks ? GlintEncoderAddTrackChunk(encoder, 0, format, piece.data(), uint32_t(piece.size()))
                 : GlintEncoderAddTrackSamples(encoder, 0, format, piece.data() + 4, per_frame);
      ASSERT_EQ(added, 1) << GlintEncoderError(encoder);
      if (f == 199) after_200 = live_heap_bytes();
    }
    const size_t after_1600 = live_heap_bytes();
    EXPECT_LT(after_1600, after_200 + (3u << 20))
        << (chunks ? "chunks: " : "samples: ") << after_200 << " bytes after 200 frames, "
        << after_1600 << " after 1,600";
    ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("long.gnt").c_str()), 1)
        << GlintEncoderError(encoder);
    GlintEncoderClose(encoder);
    Glint* glint = GlintOpen(dir.file("long.gnt").c_str(), 0, -1);
    ASSERT_NE(glint, nullptr);
    EXPECT_EQ(glint->frame_count, 1600u);
    EXPECT_EQ(glint->track_max_chunk[0], per_frame + 4);
    GlintClose(glint);
  }
}

}  // namespace
