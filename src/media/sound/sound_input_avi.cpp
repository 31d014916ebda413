// The first sound stream of an AVI file: PCM (8 or 16 bits, mono or
// stereo) read from its chunks at any offset, whatever the video holds.
#include <cstdio>
#include <cstring>

#include "media/avi/avi_reader.h"
#include "media/sound/sound_input.h"
#include "platform/paths.h"

namespace media::sound {

namespace {

struct AviSource : StreamSource {
  avi::AviFile* file = nullptr;
  ~AviSource() override { avi::avi_close(file); }
  size_t read_at(uint64_t offset, uint8_t* out, size_t bytes) override {
    return avi::avi_read_sound(file, offset, out, bytes);
  }
};

}  // namespace

bool open_avi(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  const std::string path = glint::platform::host_path(args.candidate);
  // Only a RIFF AVI is this kind's: other files go on to the next kind.
  uint8_t head[12] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n != sizeof head || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4))
    return false;
  avi::AviError error{};
  auto source = std::make_unique<AviSource>();
  source->file = avi::avi_open(path, avi::AviLimits{}, error, /*allow_undecodable=*/true);
  if (!source->file) return false;
  const avi::PcmInfo* pcm = avi::avi_sound(source->file);
  if (!pcm) return false;  // no sound stream: not a sound input
  return open_stream(sfile, state, args, failed, pcm->pcm, pcm->sample_rate, pcm->bits,
                     pcm->channels, pcm->total_bytes, "AVI", std::move(source));
}

}  // namespace media::sound
