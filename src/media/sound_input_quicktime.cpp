// The first sound track of a QuickTime movie: PCM (8 or 16 bits, mono or
// stereo) as the reader delivers it, at any offset, whatever the video holds.
#include <algorithm>
#include <cstring>

#include "media/quicktime/qt_reader.h"
#include "media/sound_input.h"
#include "platform/paths.h"

namespace media::sound {

namespace {

struct QtSource : SoundSource {
  qt::QtFile* file = nullptr;
  uint64_t start = 0, position = 0, end = 0;
  ~QtSource() override { qt::qt_close(file); }
  uint64_t read(uint8_t* out, uint64_t max) override {
    const uint64_t want = std::min<uint64_t>(max, end - std::min(position, end));
    if (want == 0) return 0;
    const size_t got = qt::qt_read_sound(file, position, out, size_t(want));
    position += got;
    return got;
  }
  void reset() override { position = start; }
};

}  // namespace

bool open_quicktime(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  qt::QtError error{};
  auto source = std::make_unique<QtSource>();
  source->file = qt::qt_open(glint::platform::host_path(args.candidate), qt::ReadLimits{}, error,
                             /*allow_undecodable=*/true);
  if (!source->file) return false;
  const qt::SoundInfo* pcm = qt::qt_sound(source->file);
  if (!pcm) return false;  // no sound track: not a sound input
  if (!pcm->supported || (pcm->bits != 8 && pcm->bits != 16) ||
      (pcm->channels != 1 && pcm->channels != 2) || pcm->sample_rate == 0 ||
      pcm->sample_rate > kSoundLimits.max_rate) {
    failed = true;
    report(sfile, kStatusError, kOpenError);
    return false;
  }
  set_source_format(sfile, pcm->sample_rate, pcm->bits, pcm->channels);
  // Whole sample frames only.
  sfile.bytes_remaining = pcm->total_bytes - pcm->total_bytes % sfile.source_frame_bytes;
  const uint64_t byte_rate = uint64_t(pcm->sample_rate) * sfile.source_frame_bytes;
  const uint64_t skip =
      apply_range(byte_rate, sfile.source_frame_bytes, args.start, args.end, sfile.bytes_remaining);
  source->start = source->position = skip;
  source->end = skip + sfile.bytes_remaining;
  sfile.data_start = skip;
  sfile.buffer_size = kFileBuffer;
  set_kind_name(sfile, "QuickTime");
  std::memset(sfile.name, 0, sizeof sfile.name);
  std::strncpy(sfile.name, args.candidate.c_str(), sizeof sfile.name - 1);
  state.source = std::move(source);
  return true;
}

}  // namespace media::sound
