/*
 * Encodes synthetic clips with the Glinter encoder, writes them to a temporary file, then opens
 * and plays them back through the decoder and compares every row and palette byte with what was
 * given. Two clip makers feed the tests: `noise` gives every block full random content, and
 * `structured` gives moving rectangles over a fixed background. `check_round_trip` runs the whole
 * encode, write, open and play path for one combination of version, ring frame, geometry and
 * buffering. The remaining tests cover audio tracks, refused input, repeated pictures, and a write
 * that must not follow a symbolic link and must keep the old file when it fails.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "glinter/encoder/glint_encoder.h"
#include "glinter/palette_decode.h"
#include "orxutil/glint.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace glint::glinter {
namespace {

// One picture of width times height palette indices per frame, with `palettes[i]` given alongside
// `pictures[i]`.
struct Clip {
  uint32_t width, height;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<Palette> palettes;
};

Palette random_palette(std::mt19937& random) {
  Palette p;
  // Each 32-bit draw is truncated to its low byte.
  for (uint8_t& c : p) c = uint8_t(random());
  return p;
}

// Noise: every block full.
Clip noise(uint32_t w, uint32_t h, int frames, std::mt19937& random) {
  Clip clip{w, h, {}, {}};
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> picture(size_t(w) * h);
    for (uint8_t& p : picture) p = uint8_t(random());
    clip.pictures.push_back(picture);
    clip.palettes.push_back(random_palette(random));
  }
  return clip;
}

// Moving rectangles over a still background of 2x2 squares and stripes:
// unchanged and solid runs, two-colour edges, double-size and half-height
// full blocks; the palette changes now and then.
Clip structured(uint32_t w, uint32_t h, int frames, std::mt19937& random) {
  Clip clip{w, h, {}, {}};
  std::vector<uint8_t> background(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Values 0 to 10, constant over each 2x2 square. The lower half is then overwritten with
      // stripes valued 20 to 28, and the first 8 columns with 3.
      uint8_t v = uint8_t(((x / 2) * 7 + (y / 2) * 13) % 11);  // 2x2 squares
      if (y >= h / 2) v = uint8_t((x * 5) % 9 + 20);           // vertical stripes: half-height
      if (x < 8) v = 3;                                        // a solid strip
      background[size_t(y) * w + x] = v;
    }
  Palette palette = random_palette(random);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> picture = background;
    for (int r = 0; r < 3; ++r) {
      // Rectangle r moves 3 + r columns and 2 + r rows per frame from (11r, 5r), wrapping at the
      // edges. For example, at f = 4 and r = 1 it starts at (27, 18). It is 13 by 9 and clipped by
      // the `std::min` bounds, and filled with 200 + r.
      uint32_t x0 = (uint32_t(f) * (3 + r) + 11 * r) % w, y0 = (uint32_t(f) * (2 + r) + 5 * r) % h;
      for (uint32_t y = y0; y < std::min(h, y0 + 9); ++y)
        for (uint32_t x = x0; x < std::min(w, x0 + 13); ++x)
          picture[size_t(y) * w + x] = uint8_t(200 + r);
    }
    if (f % 3 == 2) {
      // Every third frame, for f = 2, 5 and 8, one byte at index 3f flips its top six bits. This
      // keeps the change visible after the decoder drops the low two bits. The first ten colours
      // then rotate by one entry.
      palette[(f * 3) % 768] ^= 0xFC;
      std::rotate(palette.begin(), palette.begin() + 3, palette.begin() + 30);
    }
    clip.pictures.push_back(picture);
    clip.palettes.push_back(palette);
  }
  return clip;
}

struct Geometry {
  const char* name;
  bool interlaced, doubled;
};

void check_round_trip(const Clip& clip, bool version4, bool ring, const Geometry& geometry,
                      uint32_t open_flags, int32_t buffer_size) {
  // Labels any failure inside with the combination being checked.
  SCOPED_TRACE(std::string(geometry.name) + (version4 ? " GNT4" : " GNT2") + (ring ? " ring" : "") +
               " flags " + std::to_string(open_flags) + " buffer " + std::to_string(buffer_size));
  test::TempDir dir;
  uint32_t flags = (version4 ? GLINT_ENCODE_VERSION4 : 0) | (ring ? GLINT_ENCODE_RING : 0) |
                   (geometry.interlaced ? GLINT_ENCODE_INTERLACED : 0) |
                   (geometry.doubled ? GLINT_ENCODE_DOUBLED : 0);
  // 40 is the frame period, as in the other tests.
  GlintEncoder* encoder = GlintEncoderOpen(clip.width, clip.height, 40, flags);
  ASSERT_NE(encoder, nullptr);
  for (size_t f = 0; f < clip.pictures.size(); ++f)
    ASSERT_EQ(GlintEncoderAddFrame(encoder, clip.pictures[f].data(), clip.palettes[f].data()), 1);
  const std::string name = dir.file("clip.gnt");
  ASSERT_EQ(GlintEncoderWrite(encoder, name.c_str()), 1) << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);

  Glint* glint = GlintOpen(name.c_str(), open_flags, buffer_size);
  ASSERT_NE(glint, nullptr);
  // `glint->height` is the displayed height, which is twice the clip height when interlaced or
  // doubled, so the buffer is sized from it.
  const uint32_t w = clip.width, lines = glint->height;
  std::vector<uint8_t> buffer(size_t(w) * lines, 0);
  GlintSetOutput(glint, 0, 0, int32_t(w), lines, buffer.data(), 0);
  const size_t n = clip.pictures.size();
  // Plays two full loops plus two frames. With n = 4, the steps 0 to 9 expect frames 0, 1, 2, 3,
  // 0, 1, 2, 3, 0, 1, so playback must wrap back to frame 0 with or without a ring frame.
  for (size_t step = 0; step < 2 * n + 2; ++step) {
    // Play order: 0 .. n-1, then (ring frame = frame 0 | frame 0), 1, ...
    size_t loop_position = step < n ? step : (step - n) % n;
    const size_t expected = loop_position;
    GlintDecodeFrame(glint);
    for (uint32_t y = 0; y < clip.height; ++y) {
      uint32_t line = (geometry.interlaced || geometry.doubled) ? 2 * y : y;
      const uint8_t* want = &clip.pictures[expected][size_t(y) * w];
      ASSERT_EQ(0, std::memcmp(&buffer[size_t(line) * w], want, w))
          << "step " << step << " row " << y;
      if (geometry.doubled) {
        ASSERT_EQ(0, std::memcmp(&buffer[size_t(line + 1) * w], want, w));
      }
    }
    // The decoded palette holds each given byte reduced to its top six bits and widened back
    // through `kSixToEight`.
    for (int i = 0; i < 768; ++i)
      ASSERT_EQ(glint->palette[i], kSixToEight[clip.palettes[expected][i] >> 2]) << "step " << step;
    GlintAdvanceFrame(glint);
  }
  // No read, including ring-buffer refills during streaming, may have failed over the whole
  // playback.
  EXPECT_EQ(glint->read_failed, 0u);
  GlintClose(glint);
}

TEST(EncoderRoundTrip, EveryVersionGeometryAndRing) {
  std::mt19937 random(11);
  // Two clips, two versions, ring on and off, and three geometries give 24 round trips.
  const Clip clips[] = {noise(32, 24, 4, random), structured(96, 64, 12, random)};
  const Geometry geometries[] = {
      {"plain", false, false}, {"interlaced", true, false}, {"doubled", false, true}};
  for (const Clip& clip : clips)
    for (bool version4 : {false, true})
      for (bool ring : {false, true})
        for (const Geometry& geometry : geometries)
          check_round_trip(clip, version4, ring, geometry, 0, 0);
}

TEST(EncoderRoundTrip, StreamingThroughTheRingBuffer) {
  std::mt19937 random(12);
  // 160 x 120 = 19,200 bytes per frame. The checks run with the default buffer, the automatic size
  // (-1) and `GLINT_WHOLE_FILE`.
  Clip clip = noise(160, 120, 6, random);  // ~19 KB per frame: past the 8 KB ring
  check_round_trip(clip, true, true, {"plain", false, false}, 0, 0);
  check_round_trip(clip, false, false, {"plain", false, false}, 0, -1);
  check_round_trip(clip, false, true, {"plain", false, false}, GLINT_WHOLE_FILE, 0);
}

TEST(EncoderRoundTrip, RawAudioTracksAreCarriedAndSkipped) {
  test::TempDir dir;
  std::mt19937 random(13);
  Clip clip = structured(32, 32, 5, random);
  GlintEncoder* encoder = GlintEncoderOpen(32, 32, 100, 0);
  for (size_t f = 0; f < clip.pictures.size(); ++f)
    GlintEncoderAddFrame(encoder, clip.pictures[f].data(), clip.palettes[f].data());
  std::vector<uint8_t> pcm(11025 / 2);  // half a second of 8-bit mono
  for (uint8_t& s : pcm) s = uint8_t(random());
  ASSERT_EQ(GlintEncoderAddTrack(encoder, 1, 11025, pcm.data(), uint32_t(pcm.size())), 1);
  // A second track with an already used number is refused.
  EXPECT_EQ(GlintEncoderAddTrack(encoder, 1, 11025, pcm.data(), 4), 0);  // taken
  const std::string name = dir.file("a.gnt");
  ASSERT_EQ(GlintEncoderWrite(encoder, name.c_str()), 1) << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);

  // `GLINT_TRACK(1)` asks the decoder to open track 1, and the checks below confirm its format
  // word was read.
  Glint* glint = GlintOpen(name.c_str(), GLINT_TRACK(1), 0);
  ASSERT_NE(glint, nullptr);
  EXPECT_EQ(glint->track_format[1], 11025u | (1u << 30));
  std::vector<uint8_t> buffer(32 * 32);
  GlintSetOutput(glint, 0, 0, 32, 32, buffer.data(), 0);
  uint64_t audio = 0;
  for (size_t f = 0; f < clip.pictures.size(); ++f) {
    uint32_t entry = 0, type = 0;
    ASSERT_EQ(GlintFrameInfo(glint, uint32_t(f), &entry, &type), 1);
    // Frame entries are multiples of 4, and bit 4 of the type marks a frame that carries audio.
    EXPECT_EQ(entry % 4, 0u);
    if (type & 4) audio += 1;
    GlintDecodeFrame(glint);
    EXPECT_EQ(buffer, clip.pictures[f]) << f;
    GlintAdvanceFrame(glint);
  }
  EXPECT_EQ(audio, 5u);  // 0.1 s of sound in each frame
  GlintClose(glint);
}

TEST(EncoderRoundTrip, BadInputIsRefused) {
  // A width of 30 is refused where 8 and 32 are accepted. A zero width is also refused, as is
  // asking for interlaced and doubled at once.
  EXPECT_EQ(GlintEncoderOpen(30, 32, 40, 0), nullptr);
  EXPECT_EQ(GlintEncoderOpen(0, 32, 40, 0), nullptr);
  EXPECT_EQ(GlintEncoderOpen(32, 32, 40, GLINT_ENCODE_INTERLACED | GLINT_ENCODE_DOUBLED), nullptr);
  test::TempDir dir;
  GlintEncoder* encoder = GlintEncoderOpen(8, 8, 40, 0);
  EXPECT_EQ(GlintEncoderWrite(encoder, dir.file("x.gnt").c_str()), 0);  // no frames
  EXPECT_STRNE(GlintEncoderError(encoder), "");
  GlintEncoderClose(encoder);
  // A failed write leaves an existing file as it was.
  dir.write("keep.gnt", "old");
  // Period 0 with a sound track makes the write fail, and the existing "old" content must survive.
  encoder = GlintEncoderOpen(8, 8, 0, 0);
  std::vector<uint8_t> pixels(64, 1);
  GlintEncoderAddFrame(encoder, pixels.data(), nullptr);
  GlintEncoderAddTrack(encoder, 0, 8000, pixels.data(), 64);  // sound without a frame period
  EXPECT_EQ(GlintEncoderWrite(encoder, dir.file("keep.gnt").c_str()), 0);
  GlintEncoderClose(encoder);
  EXPECT_EQ(dir.read("keep.gnt"), "old");
}

// Frames that repeat a picture share it (and code it as one unchanged run);
// the decoder still shows every frame as given.
TEST(EncoderRoundTrip, RepeatedPicturesDecodeAsGiven) {
  test::TempDir dir;
  std::mt19937 random(7);
  const Clip clip = noise(16, 8, 2, random);
  // Seven frames from two pictures, with runs of repeats, including a return to picture 0 after
  // picture 1.
  const int order[] = {0, 0, 1, 1, 1, 0, 0};
  GlintEncoder* encoder = GlintEncoderOpen(16, 8, 40, GLINT_ENCODE_VERSION4 | GLINT_ENCODE_RING);
  for (int f : order)
    ASSERT_EQ(GlintEncoderAddFrame(encoder, clip.pictures[f].data(), clip.palettes[f].data()), 1);
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("r.gnt").c_str()), 1) << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);
  Glint* glint = GlintOpen(dir.file("r.gnt").c_str(), 0, 0);
  ASSERT_NE(glint, nullptr);
  std::vector<uint8_t> buffer(16 * 8);
  GlintSetOutput(glint, 0, 0, 16, 8, buffer.data(), 0);
  for (int f : order) {
    GlintDecodeFrame(glint);
    EXPECT_EQ(buffer, clip.pictures[f]);
    GlintAdvanceFrame(glint);
  }
  GlintClose(glint);
}

// Sorted, because `directory_iterator` gives no fixed order.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary file used to be OUT.tmp<pid>, opened with O_TRUNC: a link
// planted there made the write overwrite another file. Now the temporary
// name is unpredictable and created exclusively, and a write that fails
// (here: the file size limit) leaves the old file whole and nothing else.
TEST(EncoderRoundTrip, WritesFollowNoPlantedLinkAndKeepTheOldFileOnFailure) {
  test::TempDir dir;
  dir.write("victim", "secret");
  dir.write("out.gnt", "old");
  // The link is planted under the `.tmp<pid>` name, pointing at "victim".
  const std::string planted = dir.file("out.gnt") + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(symlink(dir.file("victim").c_str(), planted.c_str()), 0);
  std::mt19937 random(3);
  const Clip clip = noise(64, 64, 3, random);
  auto encode = [&] {
    GlintEncoder* encoder = GlintEncoderOpen(64, 64, 40, 0);
    for (size_t f = 0; f < clip.pictures.size(); ++f)
      GlintEncoderAddFrame(encoder, clip.pictures[f].data(), clip.palettes[f].data());
    return encoder;
  };

  // The file size limit is set only in a forked child, so the parent's own writes below are
  // unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    glint::test::die_with_parent();
    // Writes beyond 1,000 bytes fail (EFBIG) instead of raising a signal.
    signal(SIGXFSZ, SIG_IGN);
    // Three 64 x 64 noise frames need far more than 1,000 bytes, so the write must fail partway
    // through.
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    GlintEncoder* encoder = encode();
    const bool failed = GlintEncoderWrite(encoder, dir.file("out.gnt").c_str()) == 0;
    const std::string error = GlintEncoderError(encoder);
    // The error must name the destination, not the temporary file.
    const bool clear = error.find("out.gnt") != std::string::npos &&
                       error.find(".orx-") == std::string::npos &&
                       error.find(".tmp") == std::string::npos;
    // `_exit` leaves the child without running the test framework's exit handlers.
    _exit(failed && clear ? 0 : 1);
  }
  const glint::test::ChildRun run = glint::test::wait_child(child, 60);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0) << "the write did not fail clearly";
  EXPECT_EQ(dir.read("out.gnt"), "old");
  // After the failure only the three original entries remain, so no temporary file is left behind.
  const std::vector<std::string> before{"out.gnt", "out.gnt.tmp" + std::to_string(getpid()),
                                        "victim"};
  EXPECT_EQ(names_in(dir.path()), before);

  // A successful write replaces out.gnt and must leave both the victim and the link untouched.
  GlintEncoder* encoder = encode();
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("out.gnt").c_str()), 1)
      << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);
  EXPECT_EQ(dir.read("victim"), "secret");
  EXPECT_EQ(names_in(dir.path()), before);
  Glint* glint = GlintOpen(dir.file("out.gnt").c_str(), 0, 0);
  EXPECT_NE(glint, nullptr);
  GlintClose(glint);
}

}  // namespace
}  // namespace glint::glinter
