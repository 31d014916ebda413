// The first sound stream of an AVI file: PCM (8 or 16 bits, mono or
// stereo) read from its chunks at any offset, whatever the video holds.
#include <algorithm>
#include <cstring>

#include "media/avi/avi_reader.h"
#include "media/sound_input.h"
#include "platform/paths.h"

namespace media::sound {

namespace {

struct AviSource : SoundSource {
  avi::AviFile* file = nullptr;
  uint64_t start = 0, position = 0, end = 0;
  ~AviSource() override { avi::avi_close(file); }
  uint64_t read(uint8_t* out, uint64_t max) override {
    const uint64_t want = std::min<uint64_t>(max, end - std::min(position, end));
    if (want == 0) return 0;
    const size_t got = avi::avi_read_sound(file, position, out, size_t(want));
    position += got;
    return got;
  }
  void reset() override { position = start; }
};

}  // namespace

bool open_avi(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  // Only a RIFF AVI is this kind's: other files go on to the next kind.
  uint8_t head[12] = {};
  if (FILE* f = std::fopen(glint::platform::host_path(args.candidate).c_str(), "rb")) {
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n != sizeof head) return false;
  } else {
    return false;
  }
  if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4)) return false;
  avi::AviError error{};
  auto source = std::make_unique<AviSource>();
  source->file = avi::avi_open(glint::platform::host_path(args.candidate), avi::ReadLimits{}, error,
                               /*allow_undecodable=*/true);
  if (!source->file) return false;
  const avi::PcmInfo* pcm = avi::avi_sound(source->file);
  if (!pcm) return false;  // no sound stream: not a sound input
  if (!pcm->pcm || (pcm->bits != 8 && pcm->bits != 16) ||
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
  set_kind_name(sfile, "AVI");
  std::memset(sfile.name, 0, sizeof sfile.name);
  std::strncpy(sfile.name, args.candidate.c_str(), sizeof sfile.name - 1);
  state.source = std::move(source);
  return true;
}

}  // namespace media::sound
