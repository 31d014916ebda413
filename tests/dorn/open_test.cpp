// Opening Dorn files: what the header and index may claim, the sources a
// file can come from, and what the handle reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "dorn_test_util.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

constexpr const char* kNotDorn = "Not a Dorn file.";

struct BadFile {
  const char* name;
  std::function<void(DornFile&)> damage;
  const char* error;
  const char* reason;
};

TEST(DornOpen, RefusesHeadersAndIndexesThatCannotBeTrusted) {
  const BadFile cases[] = {
      {"revision e", [](DornFile& f) { f.revision = 'e'; }, kNotDorn,
       "magic is not DRN with a revision f to i"},
      {"revision j", [](DornFile& f) { f.revision = 'j'; }, kNotDorn,
       "magic is not DRN with a revision f to i"},
      {"no frames", [](DornFile& f) { f.frame_count = 0; },
       "The file doesn't contain any compressed frames yet.", "frame count is 0"},
      {"width 0", [](DornFile& f) { f.width = 0; }, kNotDorn, "width is 0"},
      {"height 0", [](DornFile& f) { f.height = 0; }, kNotDorn, "height is 0"},
      {"rate denominator 0", [](DornFile& f) { f.rate_den = 0; }, kNotDorn, "frame rate has a 0"},
      {"rate numerator 0", [](DornFile& f) { f.rate_num = 0; }, kNotDorn, "frame rate has a 0"},
      {"huge side", [](DornFile& f) { f.width = 40000; }, kNotDorn,
       "picture is larger than the limits"},
      {"huge area", [](DornFile& f) { f.width = f.height = 30000; }, kNotDorn,
       "picture is larger than the limits"},
      {"doubled past the side limit",
       [](DornFile& f) {
         f.width = 20000;
         f.video_flags = 3u << 28;
       },
       kNotDorn, "picture is larger than the limits"},
      {"track count huge", [](DornFile& f) { f.track_count = 0x40000000; }, kNotDorn,
       "more audio tracks than the limit"},
      {"track tables past the end", [](DornFile& f) { f.track_count = 60; }, kNotDorn,
       "track tables or index run past the end"},
      {"index shorter than frames", [](DornFile& f) { f.index_frames = 2; }, kNotDorn,
       "index holds fewer entries than frames"},
      {"index past the end", [](DornFile& f) { f.index_frames = 100000; }, kNotDorn,
       "track tables or index run past the end"},
      {"truncated index", [](DornFile& f) { f.truncate_to = 50; }, kNotDorn,
       "track tables or index run past the end"},
      {"largest frame 0", [](DornFile& f) { f.largest = 0; }, kNotDorn,
       "largest frame size is 0 or beyond the limit"},
      {"frame larger than the largest", [](DornFile& f) { f.largest = 3; }, kNotDorn,
       "frame is larger than the largest frame"},
      {"index going back",
       [](DornFile& f) {
         f.index = {60 | 1, 64, 62, 70};
       },
       kNotDorn, "frame index does not increase"},
      {"empty frame",
       [](DornFile& f) {
         f.index = {60 | 1, 64, 64, 68};
       },
       kNotDorn, "frame index does not increase"},
      {"frame inside the tables",
       [](DornFile& f) {
         f.index = {40 | 1, 64, 68, 72};
       },
       kNotDorn, "first frame starts inside the tables"},
      {"frame past the end",
       [](DornFile& f) {
         f.index = {60 | 1, 64, 68, 4000};
         f.largest = 5000;
       },
       kNotDorn, "frame runs past the end"},
      {"cut inside the frames", [](DornFile& f) { f.truncate_to = 66; }, kNotDorn,
       "frame runs past the end"},
      {"short header", [](DornFile& f) { f.truncate_to = 43; }, kNotDorn, "shorter than a header"},
      {"audio size beyond the limit",
       [](DornFile& f) {
         f.tracks = {{0x7FFFFFFF, DORN_AUDIO_DCT | 22050, 0}};
       },
       kNotDorn, "audio size of a track is beyond the limit"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    DornFile file;
    c.damage(file);
    const auto bytes = file.build();
    EXPECT_EQ(open_dorn_memory(bytes), nullptr);
    EXPECT_STREQ(DornOpenError(), c.error);
    EXPECT_STREQ(DornOpenReason(), c.reason);
  }
}

TEST(DornOpen, ReportsTheHeaderForEveryRevisionAndDoublingMode) {
  struct Case {
    char revision;
    uint32_t mode;
    uint32_t width, height;
  } cases[] = {
      {'f', 0, 320, 240}, {'g', 1, 320, 480}, {'h', 2, 320, 480}, {'i', 3, 640, 240},
      {'i', 4, 640, 480}, {'i', 5, 640, 480}, {'i', 6, 320, 240}, {'i', 7, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.revision) + " mode " + std::to_string(c.mode));
    DornFile file;
    file.revision = c.revision;
    file.width = 320;
    file.height = 240;
    file.rate_num = 30000;
    file.rate_den = 1001;
    file.video_flags = c.mode << 28 | DORN_VIDEO_ALPHA;
    const auto bytes = file.build();
    DornPtr d = open_dorn_memory(bytes);
    ASSERT_NE(d, nullptr) << DornOpenReason();
    EXPECT_STREQ(DornOpenError(), "");
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.height);
    EXPECT_EQ(d->plane_width, 320u);
    EXPECT_EQ(d->plane_height, 240u);
    EXPECT_EQ(d->frame_count, 3u);
    EXPECT_EQ(d->current_frame, 1u);
    EXPECT_EQ(d->rate_num, 30000u);
    EXPECT_EQ(d->rate_den, 1001u);
    EXPECT_EQ(d->revision, c.revision);
    EXPECT_EQ(d->has_alpha, 1);
    EXPECT_EQ(d->file_size, bytes.size());
    EXPECT_EQ(d->can_decode, 1);
  }
}

TEST(DornOpen, OverridesAndCallerLimits) {
  DornFile file;
  file.width = 320;
  file.height = 240;
  file.video_flags = 4u << 28;
  const auto bytes = file.build();

  DornOpenOptions o = dorn_options();
  o.doubling = 0;
  o.rate_num = 12;
  o.rate_den = 1;
  DornPtr d = open_dorn_memory(bytes, o);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width, 320u);
  EXPECT_EQ(d->height, 240u);
  EXPECT_EQ(d->rate_num, 12u);
  EXPECT_EQ(d->flags >> 28, 0u);

  o = dorn_options();
  o.limits.max_side = 400;  // the doubled 640 x 480 is beyond it
  EXPECT_EQ(open_dorn_memory(bytes, o), nullptr);
  EXPECT_STREQ(DornOpenReason(), "picture is larger than the limits");
  o.doubling = 0;  // undoubled it fits
  EXPECT_NE(open_dorn_memory(bytes, o), nullptr);
}

TEST(DornOpen, FromAPathADescriptorAtAnOffsetAndMemory) {
  TempDir dir;
  DornFile file;
  const std::string bytes = file.build_string();
  dir.write("a.drn", bytes);
  dir.write("inside.bin", "PROGRAM-HEAD" + bytes + "TAIL");

  DornPtr from_path = open_dorn_path(dir.file("a.drn"));
  ASSERT_NE(from_path, nullptr) << DornOpenReason();
  EXPECT_EQ(from_path->file_size, bytes.size());

  DornOpenOptions o = dorn_options();
  o.offset = 12;
  DornPtr at_offset = open_dorn_path(dir.file("inside.bin"), o);
  ASSERT_NE(at_offset, nullptr) << DornOpenReason();
  EXPECT_EQ(at_offset->frame_count, 3u);

  // A descriptor is read from its current position and stays open.
  const int fd = open(dir.file("inside.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 12, SEEK_SET), 12);
  o = dorn_options();
  o.fd = fd;
  DornPtr from_fd(DornOpen(&o));
  ASSERT_NE(from_fd, nullptr) << DornOpenReason();
  EXPECT_EQ(DornDecodeFrame(from_fd.get()), 0);
  EXPECT_EQ(from_fd->read_failed, 0u);
  from_fd.reset();
  char byte = 0;
  EXPECT_EQ(pread(fd, &byte, 1, 0), 1) << "the caller's descriptor was closed";
  close(fd);

  EXPECT_EQ(open_dorn_path(dir.file("missing.drn")), nullptr);
  EXPECT_STREQ(DornOpenError(), "Error opening file.");
  EXPECT_EQ(open_dorn_path(dir.path()), nullptr);
  EXPECT_STREQ(DornOpenError(), "Error opening file.");
  o = dorn_options();
  EXPECT_EQ(DornOpen(&o), nullptr) << "no source at all";
  EXPECT_STREQ(DornOpenError(), "Error opening file.");
}

TEST(DornOpen, TracksOpenBySelectionAndOnlyWithSound) {
  DornFile file;
  file.tracks = {
      {4096, DORN_AUDIO_DCT | DORN_AUDIO_16BIT | 22050, 0},
      {4096, DORN_AUDIO_DFT | DORN_AUDIO_STEREO | 44100, 7},
      {4096, DORN_AUDIO_DCT, 3},           // rate 0: no sound
      {4096, DORN_AUDIO_16BIT | 8000, 4},  // neither coding: no sound
      {4096, DORN_AUDIO_DCT | 11025, 7},   // a second 7: the first one wins
  };
  for (auto& f : file.frames) {
    f.packets = {dorn_audio_packet(100), dorn_audio_packet(200), {}, {}, {}};
    f.video = skip_video(file.width, file.height);
  }
  const auto bytes = file.build();

  struct Case {
    std::vector<uint32_t> ids;
    uint32_t opened;
  } cases[] = {
      {{0}, 1},
      {{7, 0}, 2},
      {{3, 4}, 0},
      {{9}, 0},
      {{}, 0},
      {{7, 7}, 1},
      {{0, 1, 2, 3, 4, 5, 6, 7, 7}, 2},  // only the first 8 count
  };
  for (const Case& c : cases) {
    DornOpenOptions o = dorn_options();
    o.track_count = uint32_t(c.ids.size());
    for (size_t k = 0; k < c.ids.size() && k < DORN_MAX_SELECTED_TRACKS; ++k)
      o.track_ids[k] = c.ids[k];
    DornPtr d = open_dorn_memory(bytes, o);
    ASSERT_NE(d, nullptr) << DornOpenReason();
    EXPECT_EQ(d->track_count, 5u);
    EXPECT_EQ(d->opened_tracks, c.opened) << c.ids.size();
    // Pictures step whatever the tracks are.
    for (uint32_t f = 1; f <= 3; ++f, DornNextFrame(d.get())) {
      DornDecodeFrame(d.get());
      EXPECT_EQ(d->frames_rejected, 0u);
    }
  }
  DornPtr d = open_dorn_memory(bytes);
  EXPECT_EQ(DornTrackFormat(d.get(), 1), DORN_AUDIO_DFT | DORN_AUDIO_STEREO | 44100u);
  EXPECT_EQ(DornTrackId(d.get(), 4), 7u);
  EXPECT_EQ(DornTrackFormat(d.get(), 5), 0u);
  EXPECT_EQ(DornTrackId(nullptr, 0), 0u);
}

TEST(DornOpen, NullHandlesAreHarmless) {
  DornClose(nullptr);
  EXPECT_EQ(DornDecodeFrame(nullptr), 0);
  DornNextFrame(nullptr);
  DornGotoFrame(nullptr, 3, 0);
  uint32_t pixel = 0;
  EXPECT_EQ(DornCopyToBuffer(nullptr, &pixel, 4, 1, 1, 0, 0, 0), 0u);
}

}  // namespace
}  // namespace glint::test

namespace glint::test {
namespace {

// The read-ahead holds the busiest second of frames, raised to 16 KiB
// steps; a file it would nearly cover is read whole instead.
TEST(DornOpen, ReadAheadCoversTheBusiestSecond) {
  struct Case {
    const char* name;
    uint32_t rate_num, rate_den;
    uint32_t buffer_size;
    uint32_t expected;  // buffer_bytes; 0: whole file in memory
  } cases[] = {
      {"25 frames/s", 25, 1, 0, 163840},   // 25 x 6000 bytes at the peak
      {"12.5 frames/s", 25, 2, 0, 81920},  // 13 x 6000
      {"60 frames/s", 60, 1, 0, 0},        // a second is most of the file
      {"rate beyond 32 bits", 0xFFFFFFFF, 1, 0, 0},
      {"size given", 25, 1, 20000, 32768},  // raised to whole steps
      {"size below a step", 25, 1, 100, 16384},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DornFile file;
    file.rate_num = c.rate_num;
    file.rate_den = c.rate_den;
    file.frames.assign(70, DornFrameEntry{});
    for (size_t k = 0; k < file.frames.size(); ++k)
      file.frames[k].video.assign(k >= 30 && k < 55 ? 6000 : 1000, uint8_t(k));
    dir.write("r.drn", file.build_string());
    DornOpenOptions o = dorn_options();
    o.buffer_size = c.buffer_size;
    DornPtr d = open_dorn_path(dir.file("r.drn"), o);
    ASSERT_NE(d, nullptr) << DornOpenReason();
    EXPECT_EQ(d->buffer_bytes, c.expected);
    // Either way every frame reads back.
    for (uint32_t f = 1; f <= d->frame_count; ++f, DornNextFrame(d.get())) DornDecodeFrame(d.get());
    EXPECT_EQ(d->read_failed, 0u);
    EXPECT_EQ(d->frames_read, 70u);
  }
}

}  // namespace
}  // namespace glint::test
