// Audio tracks of Dorn animations: the packets of the chosen track, frame
// after frame, through the track's transform decoder. Only the audio of a
// frame is read; its pictures are never decoded here.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "dorn/dorn_record.h"
#include "media/sound/sound_input.h"
#include "orxutil/dorn.h"

namespace media::sound {

namespace {

constexpr uint32_t kWarning = 4;

bool has_sound(uint32_t format) {
  return (format & (DORN_AUDIO_DCT | DORN_AUDIO_DFT)) && (format & DORN_AUDIO_RATE_MASK);
}

struct DornSoundSource : SoundSource {
  Dorn* dorn = nullptr;
  SFile* sfile = nullptr;
  uint32_t next_frame = 1;
  uint64_t skip_at_start = 0, skip = 0;
  size_t pos = 0;  // in the current frame's decoded audio

  ~DornSoundSource() override { DornClose(dorn); }

  dorn::OpenTrack& track() { return dorn::record_of(dorn)->tracks.front(); }

  // Decodes the next frame's packet; false after the last frame.
  bool decode_next() {
    pos = 0;
    track().pcm_bytes = 0;
    if (next_frame > dorn->frame_count || dorn->read_failed) return false;
    const uint64_t damaged_before = dorn::track_decoder_damaged(track().decoder);
    dorn::decode_frame_audio(*dorn::record_of(dorn), next_frame++);
    if (dorn::track_decoder_damaged(track().decoder) != damaged_before) {
      static std::atomic<bool> warned{false};
      if (!warned.exchange(true))
        report(*sfile, kWarning,
               "The sound of this Dorn file is damaged: silence takes its place.");
    }
    return !dorn->read_failed;
  }

  uint64_t read(uint8_t* out, uint64_t max) override {
    for (;;) {
      dorn::OpenTrack& t = track();
      if (pos >= t.pcm_bytes && !decode_next()) return 0;
      const uint64_t dropped = std::min<uint64_t>(skip, t.pcm_bytes - pos);
      pos += dropped;
      skip -= dropped;
      const uint64_t n = std::min<uint64_t>(max, t.pcm_bytes - pos);
      if (n == 0) continue;
      std::memcpy(out, t.pcm.data() + pos, n);
      pos += n;
      return n;
    }
  }

  void reset() override {
    next_frame = 1;
    pos = 0;
    track().pcm_bytes = 0;
    skip = skip_at_start;
    // The first frame again: nothing to cross-fade it with.
    dorn::track_decoder_reset(track().decoder);
  }
};

Dorn* open_file(const std::string& path, uint64_t offset, uint32_t track_id) {
  DornOpenOptions options;
  DornDefaultOptions(&options);
  options.path = path.c_str();
  options.offset = offset;
  options.track_count = 1;
  options.track_ids[0] = track_id;
  return DornOpen(&options);
}

}  // namespace

bool open_dorn_at(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed,
                  uint64_t offset) {
  // The first open finds the track; the second opens it for decoding.
  Dorn* probe = open_file(args.candidate, offset, 0);
  if (!probe) return false;
  int index = -1;
  if (args.track <= 0) {
    for (uint32_t t = 0; t < probe->track_count && index < 0; ++t)
      if (has_sound(DornTrackFormat(probe, t))) index = int(t);
  } else if (uint32_t(args.track) <= probe->track_count &&
             has_sound(DornTrackFormat(probe, uint32_t(args.track) - 1))) {
    index = args.track - 1;
  }
  if (index >= 0) {
    // Tracks are opened by identifier: the first track with this one must
    // be the one chosen.
    const uint32_t id = DornTrackId(probe, uint32_t(index));
    int first = 0;
    while (DornTrackId(probe, uint32_t(first)) != id) ++first;
    if (first != index) index = -1;
  }
  const uint32_t id = index >= 0 ? DornTrackId(probe, uint32_t(index)) : 0;
  const uint32_t format = index >= 0 ? DornTrackFormat(probe, uint32_t(index)) : 0;
  DornClose(probe);
  auto source = std::make_unique<DornSoundSource>();
  source->dorn = index >= 0 ? open_file(args.candidate, offset, id) : nullptr;
  if (!source->dorn || source->dorn->opened_tracks != 1 ||
      !dorn::record_of(source->dorn)->tracks.front().decoder) {
    failed = true;
    report(sfile, kStatusError, "No sound found in the Dorn file.");
    return false;
  }
  Dorn* dorn = source->dorn;
  const uint32_t rate = format & DORN_AUDIO_RATE_MASK;
  const uint32_t channels = format & DORN_AUDIO_STEREO ? 2 : 1;
  set_source_format(sfile, rate, 16, channels);
  set_kind_name(sfile, "");
  sfile.source_kind = SFILE_KIND_DORN;
  // Frame period in 10 us units from the video's frame rate.
  const uint64_t period =
      dorn->rate_num ? uint64_t(100000) * dorn->rate_den / dorn->rate_num : uint64_t(0);
  set_track_timeline(sfile, dorn->frame_count, period, args);
  source->skip = source->skip_at_start = sfile.bytes_to_skip;
  source->sfile = &sfile;
  sfile.dorn = dorn;
  sfile.dorn_track = dorn::record_of(dorn)->tracks.front().decoder;
  state.source = std::move(source);
  return true;
}

bool open_dorn(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  return open_dorn_at(sfile, state, args, failed, 0);
}

}  // namespace media::sound
