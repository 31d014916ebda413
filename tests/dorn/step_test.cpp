// Stepping through Dorn files: next, go to a frame (from key frames or on
// from the frame stepped through last), damaged packets and reads.
#include <gtest/gtest.h>

#include "dorn_test_util.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

// A file of `count` frames with key frames where `keys` says (1-based).
DornFile file_with_keys(uint32_t count, std::vector<uint32_t> keys) {
  // Every frame's video payload holds 8 + k bytes, all set to k, so each frame has a different
  // size and content.
  DornFile file;
  file.frames.assign(count, DornFrameEntry{});
  for (uint32_t k = 0; k < count; ++k) {
    file.frames[k].key = std::find(keys.begin(), keys.end(), k + 1) != keys.end();
    file.frames[k].video = std::vector<uint8_t>(8 + k, uint8_t(k));
  }
  return file;
}

// Frames read while going to `target` and decoding it.
uint32_t frames_to_reach(Dorn* d, int64_t target, uint32_t flags = 0) {
  // frames_read is a running counter, so the difference covers only this goto and decode.
  const uint32_t before = d->frames_read;
  DornGotoFrame(d, target, flags);
  DornDecodeFrame(d);
  return d->frames_read - before;
}

TEST(DornStep, GoToClampsAndDecodesFromTheRightFrame) {
  const auto bytes = file_with_keys(12, {1}).build();
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  // The only key frame is frame 1, so reaching frame 10 reads frames 1 to 10.
  EXPECT_EQ(frames_to_reach(d.get(), 10), 10u);
  EXPECT_EQ(frames_to_reach(d.get(), 5), 5u) << "back to frame 5: frames 1 to 5 again";
  EXPECT_EQ(frames_to_reach(d.get(), 8), 3u) << "ahead with no key frame between: 6, 7, 8";
  EXPECT_EQ(frames_to_reach(d.get(), 8), 8u) << "the same frame again: from the key frame";
  // Targets of 0 or below clamp to frame 1, and 1000 clamps to the last frame, 12.
  EXPECT_EQ(frames_to_reach(d.get(), 0), 1u);
  EXPECT_EQ(d->current_frame, 1u);
  EXPECT_EQ(frames_to_reach(d.get(), -5), 1u);
  EXPECT_EQ(d->current_frame, 1u);
  // Coming from frame 1, reaching frame 12 reads frames 2 to 12, which is 11 frames.
  EXPECT_EQ(frames_to_reach(d.get(), 1000), 11u) << "on from frame 1 to the last";
  EXPECT_EQ(d->current_frame, 12u);
  EXPECT_EQ(frames_to_reach(d.get(), 3, DORN_GOTO_EXACT), 1u) << "exact: the target alone";
  EXPECT_EQ(d->current_frame, 3u);
  // Flag 1 is not DORN_GOTO_EXACT, and frame 3 is the current frame, so decoding restarts at key
  // frame 1 and reads frames 1, 2 and 3.
  EXPECT_EQ(frames_to_reach(d.get(), 3, 1), 3u) << "one of the two bits is not exact";
}

TEST(DornStep, KeyFramesCutTheWayShort) {
  const auto bytes = file_with_keys(12, {1, 6, 11}).build();
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  // The nearest key frame at or before frame 8 is frame 6.
  EXPECT_EQ(frames_to_reach(d.get(), 8), 3u) << "6, 7, 8";
  EXPECT_EQ(frames_to_reach(d.get(), 12), 2u) << "key frame 11 lies between: 11, 12";
  EXPECT_EQ(frames_to_reach(d.get(), 6), 1u) << "a key frame itself";
  // Going back from 6 to 5 starts again at key frame 1.
  EXPECT_EQ(frames_to_reach(d.get(), 5), 5u);
}

TEST(DornStep, NextStopsAtTheLastFrameAndFrameBytesFollow) {
  DornFile file = file_with_keys(4, {1});
  const auto bytes = file.build();  // the image lives as long as the file is open
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  // Steps six times through four frames; DornNextFrame past the last frame stays on frame 4.
  for (uint32_t f = 1; f <= 6; ++f) {
    DornDecodeFrame(d.get());
    const uint32_t expected = std::min(f, 4u);
    EXPECT_EQ(d->current_frame, expected);
    EXPECT_EQ(d->frame_bytes, file.frame_bytes(expected - 1).size());
    DornNextFrame(d.get());
  }
}

TEST(DornStep, PacketsThatRunPastTheFrameRejectItAndSteppingGoesOn) {
  DornFile file;
  file.tracks = {{64, DORN_AUDIO_DCT | 22050, 0}, {64, 0, 1}};
  file.frames[0].packets = {dorn_audio_packet(10), {}};
  file.frames[1].packets = {dorn_audio_packet(10), {}};
  file.frames[2].packets = {dorn_audio_packet(10), {}};
  for (auto& f : file.frames) f.video = skip_video(file.width, file.height);
  auto bytes = file.build();
  // Frame 2's second packet claims far more than the frame holds.
  const size_t frame2 = 44 + 24 + 16 + file.frame_bytes(0).size();
  const size_t second_size = frame2 + 8;
  bytes[second_size + 3] = 0x7F;
  DornPtr d = open_dorn_memory(bytes);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  DornDecodeFrame(d.get());
  EXPECT_EQ(d->frames_rejected, 0u);
  DornNextFrame(d.get());
  // The damaged frame decodes to 0 and counts as one rejection, but the next step still reaches
  // frame 3 without a further rejection.
  EXPECT_EQ(DornDecodeFrame(d.get()), 0);
  EXPECT_EQ(d->frames_rejected, 1u);
  DornNextFrame(d.get());
  DornDecodeFrame(d.get());
  EXPECT_EQ(d->frames_rejected, 1u);
  EXPECT_EQ(d->current_frame, 3u);
}

TEST(DornStep, AFileCutAfterOpenFailsItsReadsNotTheProcess) {
  TempDir dir;
  DornFile file = file_with_keys(40, {1});
  for (auto& f : file.frames) f.video.assign(3000, 7);
  dir.write("cut.drn", file.build_string());
  DornOpenOptions o = dorn_options();
  // A 16384-byte buffer makes the file go through the reader's ring instead of memory, which the
  // check on buffer_bytes below confirms.
  o.buffer_size = 16384;
  DornPtr d = open_dorn_path(dir.file("cut.drn"), o);
  ASSERT_NE(d, nullptr) << DornOpenReason();
  EXPECT_NE(d->buffer_bytes, 0u) << "read through the ring, not from memory";
  // Cutting the file to 20000 bytes after opening leaves frame 39 out of reach, since the 38
  // frames before it hold 114000 bytes of video.
  ASSERT_EQ(truncate(dir.file("cut.drn").c_str(), 20000), 0);
  DornGotoFrame(d.get(), 39, 0);
  EXPECT_EQ(DornDecodeFrame(d.get()), 0);
  EXPECT_EQ(d->read_failed, 1u);
}

}  // namespace
}  // namespace glint::test
