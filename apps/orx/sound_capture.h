// orx's sound table: instead of playing the animation's tracks it drains
// their rings, in the order the decoder produced them, into a temporary
// file per track (a long track is not held in memory), so that `orx
// decode` can write each track as a WAV file.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "orxutil/glint.h"
#include "orxutil/sfile.h"
#include "wav_file.h"

namespace orx {

struct CapturedTrack {
  GlintSoundTrack* track = nullptr;
  uint32_t number = 0;
  WavFormat format;
  FILE* spill = nullptr;  // the sound taken, made with the first bytes
  bool spill_failed = false;
  uint64_t taken = 0;
  CapturedTrack() = default;
  CapturedTrack(const CapturedTrack&) = delete;
  CapturedTrack& operator=(const CapturedTrack&) = delete;
  ~CapturedTrack() {
    if (spill) std::fclose(spill);
  }
};

inline std::vector<std::unique_ptr<CapturedTrack>>& captured_tracks() {
  static std::vector<std::unique_ptr<CapturedTrack>> tracks;
  return tracks;
}

inline void capture_drain(CapturedTrack& captured) {
  uint8_t buffer[16384];
  uint32_t n;
  while ((n = GlintSoundTrackTake(captured.track, buffer, sizeof buffer)) > 0) {
    if (!captured.spill && !captured.spill_failed) captured.spill = std::tmpfile();
    if (!captured.spill || std::fwrite(buffer, 1, n, captured.spill) != n)
      captured.spill_failed = true;
    captured.taken += n;
  }
}

// The captured sound as a WAV file written to `fd`; false (errno set) when
// the sound could not be kept or written.
inline bool write_captured_wav(int fd, CapturedTrack& captured) {
  if (captured.spill_failed) {
    errno = EIO;
    return false;
  }
  if (captured.spill && (std::fflush(captured.spill) != 0 || fseeko(captured.spill, 0, SEEK_SET)))
    return false;
  uint64_t file_bytes = 0;
  const bool written = write_wav_stream(
      fd, captured.format,
      [&](uint8_t* buffer, size_t room) {
        return captured.spill ? std::fread(buffer, 1, room, captured.spill) : size_t(0);
      },
      file_bytes);
  if (written && captured.spill && std::ferror(captured.spill)) {
    errno = EIO;
    return false;
  }
  return written;
}

inline void capture_service() {
  for (auto& captured : captured_tracks())
    if (captured->track) capture_drain(*captured);
}

inline const GlintSoundTable* capture_table() {
  static const GlintSoundTable table{
      /* open_track */
      [](GlintSoundTrack* track, uint32_t) -> int {
        auto captured = std::make_unique<CapturedTrack>();
        GlintSoundFormat format{};
        GlintSoundTrackFormat(track, &format);
        // A rate nothing plays is damage (named by the decode): not captured.
        if (format.sample_rate < SFILE_MIN_RATE || format.sample_rate > SFILE_MAX_RATE) return 0;
        captured->track = track;
        captured->number = format.number;
        captured->format.rate = format.sample_rate;
        captured->format.channels = format.channels;
        captured->format.bits = format.bits;
        GlintSoundTrackSetData(track, captured.get());
        captured_tracks().push_back(std::move(captured));
        return 1;
      },
      /* close_track: drain what is left; the capture stays for writing */
      [](GlintSoundTrack* track) {
        if (auto* captured = static_cast<CapturedTrack*>(GlintSoundTrackData(track))) {
          capture_drain(*captured);
          captured->track = nullptr;
        }
        GlintSoundTrackSetData(track, nullptr);
      },
      /* position: everything taken counts as played */
      [](GlintSoundTrack* track) -> uint64_t {
        auto* captured = static_cast<CapturedTrack*>(GlintSoundTrackData(track));
        if (!captured) return 0;
        capture_drain(*captured);
        return captured->taken;
      },
      /* reset, stop, start: nothing is playing */
      [](GlintSoundTrack*) {}, [](GlintSoundTrack*) {}, [](GlintSoundTrack*) -> int { return 1; },
      capture_service};
  return &table;
}

}  // namespace orx
