// The first sound track of a QuickTime movie: PCM (8 or 16 bits, mono or
// stereo) as the reader delivers it, at any offset, whatever the video holds.
#include "media/quicktime/qt_reader.h"
#include "media/quicktime/qt_service.h"
#include "media/sound/sound_input.h"
#include "platform/paths.h"

namespace media::sound {

namespace {

struct QtSource : StreamSource {
  qt::QtFile* file = nullptr;
  ~QtSource() override { qt::qt_close(file); }
  size_t read_at(uint64_t offset, uint8_t* out, size_t bytes) override {
    return qt::qt_read_sound(file, offset, out, bytes);
  }
};

}  // namespace

bool open_quicktime(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  if (!qt::start_service()) return false;
  qt::QtError error{};
  auto source = std::make_unique<QtSource>();
  source->file =
      qt::qt_open(glint::platform::host_path(args.candidate), qt::QuickTimeLimits{}, error,
                  /*allow_undecodable=*/true);
  if (!source->file) return false;
  const qt::SoundInfo* pcm = qt::qt_sound(source->file);
  if (!pcm) return false;  // no sound track: not a sound input
  return open_stream(sfile, state, args, failed, pcm->supported, pcm->sample_rate, pcm->bits,
                     pcm->channels, pcm->total_bytes, "QuickTime", std::move(source));
}

}  // namespace media::sound
