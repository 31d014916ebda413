// Sound without pictures: WAV files (recognised before every other reader)
// and anything else the sound input reads that no picture reader took
// (sound-only AVI and QuickTime files, sound lists). The input has sound and
// black 4 x 4 frames at 15 per second, enough of them to span the sound, so
// that converting it to a movie keeps all of the sound.
#include <cstring>

#include "media/input/gfile_readers.h"
#include "orxutil/orxutil.h"
#include "orxutil/sfile.h"

namespace media {

namespace {

constexpr uint32_t kSide = 4;
constexpr uint32_t kFramesPerSecond = 15;

struct SoundOnlySource : SourceData {
  uint8_t picture[kSide * kSide] = {};
};

bool read_sound_only(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<SoundOnlySource&>(*state.source);
  gfile.frame_bytes = kSide * kSide;
  state.view = FrameView{source.picture,      ptrdiff_t(kSide), 8,
                         gfile.input_palette, int32_t(kSide),   int32_t(kSide)};
  return true;
}

void reset_sound_only(GFile&, GFileState&) {}

constexpr SourceOps kSoundOnlyOps{read_sound_only, reset_sound_only, nullptr};

// Opens `candidate` with the sound input (silently: a refusal here only
// means detection goes on) and takes the frame count from its length.
Probe open_as_sound(GFile& gfile, GFileState& state, const std::string& candidate) {
  SFile* sound = SFileOpen(candidate.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (!sound) return Probe::refused;
  const uint64_t byte_rate = uint64_t(sound->source_rate) * sound->source_frame_bytes;
  const uint64_t frames = byte_rate ? sound->bytes_total * kFramesPerSecond / byte_rate + 1 : 1;
  std::string opened =
      sound->name[0] ? std::string(sound->name, strnlen(sound->name, 128)) : candidate;
  SFileClose(sound);
  if (!set_opened_name(gfile, opened)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_SOUND_ONLY, "Sound-only");
  gfile.source_width = kSide;
  gfile.source_height = kSide;
  gfile.source_bits = 8;
  gfile.source_rate_num = kFramesPerSecond;
  gfile.source_rate_den = 1;
  gfile.source_frame_count = frames > UINT32_MAX ? UINT32_MAX : uint32_t(frames);
  gfile.has_sound = 1;
  std::memset(gfile.input_palette, 0, sizeof gfile.input_palette);
  state.source = std::make_unique<SoundOnlySource>();
  state.ops = &kSoundOnlyOps;
  return Probe::accepted;
}

Probe open_wav(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  ORXFile* file = ORXFileOpen(0, candidate.c_str(), ORXFILE_READ);
  if (!file) return Probe::refused;
  char head[12];
  const bool wave = ORXFileGet(file, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
                    std::memcmp(head + 8, "WAVE", 4) == 0;
  ORXFileClose(file);
  return wave ? open_as_sound(gfile, state, candidate) : Probe::refused;
}

Probe open_sound(GFile& gfile, GFileState& state, const OpenRequest&,
                 const std::string& candidate) {
  return open_as_sound(gfile, state, candidate);
}

}  // namespace

const Reader kWavReader{"WAV sound", ".wav", open_wav};
const Reader kSoundReader{"sound", nullptr, open_sound};

}  // namespace media
