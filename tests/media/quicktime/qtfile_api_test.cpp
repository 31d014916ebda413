// The exported QuickTime operations: the frame and sound sources over a
// small movie, and the reader's start and shutdown.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/quicktime/qt_service.h"
#include "orxutil/qtfile.h"
#include "qt_test_support.h"

namespace {

using namespace qtbuild;
using namespace qttest;

// Three frames of 2 x 2 pixels (grey 10, 20, 30) at 600 units each, and
// 8-bit mono sound at 8000 Hz: 20000 bytes counting up from 0x80.
Bytes three_frames_and_sound() {
  Bytes pcm;
  for (int k = 0; k < 20000; ++k) pcm.push_back(uint8_t(0x80 + k));
  const MovieTrack video{"vide",
                         video_entry("raw ", 2, 2, 24),
                         600,
                         1800,
                         {600, 600, 600},
                         {Bytes(12, 10), Bytes(12, 20), Bytes(13, 30)}};
  const MovieTrack sound{"soun", sound_entry("raw ", 1, 8, 8000), 8000, 20000, {20000}, {pcm}};
  return movie({video, sound});
}

TEST(QtFileApi, FramesInOrderAndAfterAGoto) {
  glint::test::TempDir dir;
  write_movie(dir, "m.mov", three_frames_and_sound());
  // Without an extension the name is tried with .mov.
  QTFile* q = QTFileOpen(dir.file("m").c_str(), 0, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->width, 2u);
  EXPECT_EQ(q->height, 2u);
  EXPECT_EQ(q->pitch, 8u);
  EXPECT_EQ(q->bits, 32u);
  EXPECT_EQ(q->frame_count, 3u);
  EXPECT_EQ(q->rate_numerator, 1u);
  EXPECT_EQ(q->rate_denominator, 1u);
  EXPECT_EQ(q->has_sound, 1u);
  EXPECT_EQ(q->has_alpha, 0u);
  ASSERT_NE(q->pixels, nullptr);
  const struct {
    int goto_index;  // -1: none
    uint8_t grey;
    uint32_t bytes;
  } steps[] = {{-1, 10, 12}, {-1, 20, 12}, {-1, 30, 13}, {-1, 30, 13}, {1, 20, 12}, {0, 10, 12}};
  for (const auto& s : steps) {
    if (s.goto_index >= 0) {
      EXPECT_EQ(QTFileGoto(q, uint32_t(s.goto_index)), q);
    }
    EXPECT_EQ(QTFileGet(q), 0);
    EXPECT_EQ(q->pixels[0], s.grey);
    EXPECT_EQ(q->pixels[4 * 3 + 2], s.grey);
    EXPECT_EQ(q->last_frame_bytes, s.bytes);
  }
  QTFileClose(q);
  QTFileClose(nullptr);
  EXPECT_EQ(QTFileOpen(dir.file("none.mov").c_str(), 0, 0), nullptr);
}

TEST(QtFileApi, SoundPositionsAndSilenceWhenTheFileFails) {
  glint::test::TempDir dir;
  const std::string path = write_movie(dir, "m.mov", three_frames_and_sound());
  EXPECT_EQ(QTSFileOpen(path.c_str(), 2), nullptr);  // only the first track
  QTSFile* s = QTSFileOpen(path.c_str(), 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sample_rate, 8000u);
  EXPECT_EQ(s->channels, 1u);
  EXPECT_EQ(s->bits, 8u);
  EXPECT_EQ(s->total_bytes, 20000u);
  EXPECT_EQ(s->frame_bytes, 1u);
  EXPECT_EQ(s->duration_ms, 2500u);
  uint8_t out[64];
  EXPECT_EQ(QTSFileGoto(s, 2), 16u);  // 2 ms at 8000 Hz
  EXPECT_EQ(s->remaining, 19984u);
  EXPECT_EQ(QTSFileGet(s, out, 10), 10u);
  EXPECT_EQ(out[0], 0x80 + 16);
  EXPECT_EQ(QTSFileGoto(s, 2499), 19992u);
  EXPECT_EQ(QTSFileGet(s, out, 64), 8u);  // never more than remain
  EXPECT_EQ(out[7], uint8_t(0x80 + 19999));
  EXPECT_EQ(QTSFileGet(s, out, 64), 0u);
  EXPECT_EQ(QTSFileGoto(s, 1000000), 20000u);  // past the end: the end
  // A file that can no longer be read gives silence, never more than asked.
  EXPECT_EQ(QTSFileGoto(s, 2000), 16000u);
  std::filesystem::resize_file(path, 8);
  std::memset(out, 0x11, sizeof out);
  EXPECT_EQ(QTSFileGet(s, out, 5), 5u);
  EXPECT_EQ(out[4], 0x80);
  EXPECT_EQ(out[5], 0x11);
  EXPECT_EQ(QTSFileGet(s, out, 64), 16u);
  EXPECT_EQ(s->remaining, 4000u - 21u);
  QTSFileClose(s);
}

// Not started until an open, running after it (even when the open fails),
// not started again after a shutdown; a second shutdown changes nothing.
TEST(QtFileApi, ShutdownStopsTheReaderAndAnOpenStartsIt) {
  using media::qt::ServiceState;
  ORXQTShutdown();
  EXPECT_EQ(media::qt::service_state(), ServiceState::not_started);
  EXPECT_EQ(QTFileOpen("/nonexistent/movie.mov", 0, 0), nullptr);
  EXPECT_EQ(media::qt::service_state(), ServiceState::running);
  ORXQTShutdown();
  ORXQTShutdown();
  EXPECT_EQ(media::qt::service_state(), ServiceState::not_started);
  EXPECT_EQ(QTSFileOpen("/nonexistent/movie.mov", 0), nullptr);
  EXPECT_EQ(media::qt::service_state(), ServiceState::running);
}

}  // namespace
