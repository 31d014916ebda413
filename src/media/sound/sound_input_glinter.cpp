// Audio tracks of Glinter animations, directly or inside a self-contained
// player program: each frame's chunk of the chosen track, decoded (raw
// copy, the delta-plus-Huffman decoder or the transform decoder) one chunk
// at a time.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "dorn/audio/decoder.h"
#include "glinter/audio_chunk.h"
#include "glinter/glint_record.h"
#include "glinter/track_sizes.h"
#include "media/input/program_resources.h"
#include "media/sound/sound_input.h"
#include "orxutil/glint.h"
#include "platform/paths.h"
#include "util/bytes.h"

namespace media::sound {

namespace {

using glint::glinter::GlintState;

constexpr uint32_t kTransformBits = GLINT_FORMAT_TRANSFORM_DCT | GLINT_FORMAT_TRANSFORM_DFT;
constexpr uint32_t kWarning = 4;

// How a track's chunks are decoded, by the track format word: with bit 31
// clear they are raw PCM whatever bits 26-27 say.
enum class ChunkCoding { raw, delta, transform };

ChunkCoding coding_of(uint32_t format) {
  if (!(format & GLINT_FORMAT_COMPRESSED)) return ChunkCoding::raw;
  return format & kTransformBits ? ChunkCoding::transform : ChunkCoding::delta;
}

// Present (data bit, or bit 26) with a rate; the transform coding gives
// 16-bit PCM only.
bool track_has_sound(uint32_t format) {
  if (!(format & (GLINT_FORMAT_DATA | GLINT_FORMAT_TRANSFORM_DCT))) return false;
  if (!(format & GLINT_FORMAT_RATE_MASK)) return false;
  return coding_of(format) != ChunkCoding::transform || (format & GLINT_FORMAT_16BIT);
}

struct TransformCloser {
  void operator()(dorn::audio::Decoder* d) const { dorn::audio::decoder_destroy(d); }
};

struct GlinterSource : SoundSource {
  Glint* glint = nullptr;
  int program_fd = -1;
  unsigned track = 0;
  uint32_t format = 0;
  uint32_t frame_bytes = 1;
  uint32_t next_frame = 0;
  uint64_t skip_at_start = 0;
  uint64_t skip = 0;
  uint64_t max_chunk_pcm = 0;
  std::vector<uint8_t> chunk;  // one frame's decoded sound
  size_t chunk_pos = 0;
  std::vector<uint32_t> scratch;
  std::unique_ptr<dorn::audio::Decoder, TransformCloser> transform;
  SFile* sfile = nullptr;

  ~GlinterSource() override {
    GlintClose(glint);
    if (program_fd >= 0) close(program_fd);
  }

  // Decodes the next frame's chunk; false after the last frame.
  bool decode_next() {
    chunk.clear();
    chunk_pos = 0;
    if (next_frame >= glint->frame_count || glint->read_failed) return false;
    // Frame numbers of the goto are 1-based; the frame it stands on is
    // already prepared.
    if (glint->current_frame != next_frame) GlintGotoFrame(glint, next_frame + 1);
    ++next_frame;
    if (glint->read_failed) return false;
    const GlintState& state = *glint::glinter::state_of(glint);
    if (state.chunks.damaged) return true;
    std::span<const uint8_t> data = state.chunks.audio[track];
    if (data.size() < 4) return true;
    if (coding_of(format) == ChunkCoding::raw) {
      const uint64_t bytes = (data.size() - 4) / frame_bytes * frame_bytes;
      chunk.assign(data.begin() + 4, data.begin() + 4 + long(bytes));
      return true;
    }
    if (data.size() < 8) return true;
    // The decoded length is the chunk's own word, however few bits the
    // chunk holds: never more than the player's ring for the track holds
    // (more would overflow it there), nor more than the limit.
    const uint64_t announced = std::min<uint64_t>(util::le32(data.data() + 4), max_chunk_pcm);
    const uint64_t bytes = announced / frame_bytes * frame_bytes;
    if (bytes == 0) return true;
    chunk.assign(bytes, 0);
    if (transform) {
      bool damaged = false;
      const size_t done =
          dorn::audio::decoder_fill(transform.get(), data.subspan(8), chunk, &damaged);
      chunk.resize(done / frame_bytes * frame_bytes);
      static std::atomic<bool> warned{false};
      if (damaged && !warned.exchange(true))
        report(*sfile, kWarning,
               "The sound of this Glinter file is damaged: silence takes its place.");
      return true;
    }
    glint::glinter::AudioChunkLayout layout;
    uint64_t done = glint::glinter::decode_audio_chunk(data.subspan(8), bytes, scratch,
                                                       {chunk.data(), chunk.size()}, 0, &layout);
    chunk.resize(done / frame_bytes * frame_bytes);
    return true;
  }

  uint64_t read(uint8_t* out, uint64_t max) override {
    for (;;) {
      if (chunk_pos == chunk.size() && !decode_next()) return 0;
      const uint64_t dropped = std::min<uint64_t>(skip, chunk.size() - chunk_pos);
      chunk_pos += dropped;
      skip -= dropped;
      const uint64_t n = std::min<uint64_t>(max, chunk.size() - chunk_pos);
      if (n == 0) continue;
      std::memcpy(out, chunk.data() + chunk_pos, n);
      chunk_pos += n;
      return n;
    }
  }

  // The sound the last frame's chunk holds beyond the frame's own share
  // of the timeline (a writer may put the rest of a longer sound there, up
  // to what the player's ring holds); 0 when it holds no more. Leaves the
  // animation on the last frame: reading starts with a seek to the first.
  uint64_t last_chunk_tail(uint64_t byte_rate, uint64_t period_10us) {
    const uint32_t frames = glint->frame_count;
    if (frames == 0 || byte_rate == 0) return 0;
    GlintGotoFrame(glint, frames);
    if (glint->read_failed) {
      // A file cut short: the frames before the cut still have their sound.
      glint->read_failed = 0;
      return 0;
    }
    if (glint->current_frame + 1 != frames) return 0;
    const GlintState& state = *glint::glinter::state_of(glint);
    if (state.chunks.damaged) return 0;
    // Raw chunks are padded to whole words, so only a coded chunk, which
    // announces its length, tells how much sound it really holds.
    std::span<const uint8_t> data = state.chunks.audio[track];
    if (coding_of(format) == ChunkCoding::raw || data.size() < 8) return 0;
    uint64_t held = std::min<uint64_t>(util::le32(data.data() + 4), max_chunk_pcm);
    held = held / frame_bytes * frame_bytes;
    auto until = [&](uint64_t n) {
      const unsigned __int128 b = (unsigned __int128)byte_rate * n * period_10us / 100000;
      return uint64_t(std::min<unsigned __int128>(b, UINT64_MAX / 4)) / frame_bytes * frame_bytes;
    };
    const uint64_t share = until(frames) - until(frames - 1);
    // A few bytes over are the writer's rounding of chunk sizes, not a
    // tail. No more than a second beyond the share: what the player plays.
    if (held < share + 4 * frame_bytes) return 0;
    return std::min(held - share, byte_rate);
  }

  void reset() override {
    next_frame = 0;
    chunk.clear();
    chunk_pos = 0;
    skip = skip_at_start;
    dorn::audio::decoder_reset(transform.get());
  }
};

// Takes over an open animation. False (after the message) when it has no
// sound where asked.
bool accept(SFile& sfile, SFileState& state, std::unique_ptr<GlinterSource> source,
            const OpenArgs& args, bool& failed) {
  Glint* glint = source->glint;
  int index = -1;
  if (args.track <= 0) {
    for (int k = 0; k < GLINT_TRACKS && index < 0; ++k)
      if (track_has_sound(glint->track_format[k])) index = k;
    if (index < 0) {
      failed = true;
      report(sfile, kStatusError, "No sound found in the Glinter file.");
      return false;
    }
    set_kind_name(sfile, "Glinter");
  } else {
    index = std::min(args.track, 7) - 1;
    if (!track_has_sound(glint->track_format[index])) {
      failed = true;
      report(sfile, kStatusError, "No sound found in the specified Glinter track.");
      return false;
    }
    set_kind_name(sfile, "");
  }
  const uint32_t format = glint->track_format[index];
  const uint32_t rate = format & GLINT_FORMAT_RATE_MASK;
  if (rate < kSoundLimits.min_rate || rate > kSoundLimits.max_rate) {
    // A damaged header: copying it would make a new file nothing plays.
    failed = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Glinter track %d announces %u Hz, outside the rates the sound input plays "
                  "(%u to %u Hz): the header is damaged",
                  index, rate, kSoundLimits.min_rate, kSoundLimits.max_rate);
    report(sfile, kStatusError, text);
    return false;
  }
  const uint32_t channels = format & GLINT_FORMAT_STEREO ? 2 : 1;
  set_source_format(sfile, rate, format & GLINT_FORMAT_16BIT ? 16 : 8, channels);
  if (coding_of(format) == ChunkCoding::transform) {
    const uint32_t flags = format & GLINT_FORMAT_TRANSFORM_DCT ? dorn::audio::kPerChannel : 0;
    source->transform.reset(dorn::audio::decoder_create(rate, channels, flags));
    if (!source->transform) return false;
  }
  sfile.glinter_track_mask = 1u << (index + 13);
  const uint64_t period = glint->frame_period < 0 ? uint64_t(-int64_t(glint->frame_period))
                                                  : 100 * uint64_t(glint->frame_period);
  source->track = unsigned(index);
  source->sfile = &sfile;
  source->format = format;
  source->frame_bytes = std::max<uint32_t>(sfile.source_frame_bytes, 1);
  source->scratch.assign(glint::glinter::kAudioScratchBytes / 4, 0);
  const glint::glinter::TrackSizes sizes = glint::glinter::track_sizes(
      format, uint32_t(std::min<uint64_t>(period, UINT32_MAX)), glint->frame_count);
  source->max_chunk_pcm = std::min(sizes.ring_bytes, kSoundLimits.max_chunk_pcm);
  const uint64_t byte_rate = uint64_t(rate) * source->frame_bytes;
  set_track_timeline(sfile, glint->frame_count, period, args,
                     source->last_chunk_tail(byte_rate, period));
  source->skip = source->skip_at_start = sfile.bytes_to_skip;
  sfile.glint = glint;
  sfile.program_file = source->program_fd;
  state.source = std::move(source);
  return true;
}

std::string upper_extension(const std::string& name) {
  const char* dot = HasExtension(name.c_str());
  std::string extension = dot ? dot : "";
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return extension;
}

}  // namespace

bool open_glinter(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  Glint* glint = GlintOpen(args.candidate.c_str(), 0, -1);
  if (!glint) return false;
  auto source = std::make_unique<GlinterSource>();
  source->glint = glint;
  return accept(sfile, state, std::move(source), args, failed);
}

bool open_program(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  if (upper_extension(args.candidate) != ".EXE") return false;
  const std::string path = glint::platform::host_path(args.candidate);
  uint64_t offset = 0;
  if (find_animation_offset(path, offset) != ProgramResult::found) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (offset > uint64_t(INT64_MAX) || lseek(fd, off_t(offset), SEEK_SET) < 0) {
    close(fd);
    return false;
  }
  auto source = std::make_unique<GlinterSource>();
  source->program_fd = fd;
  source->glint = GlintOpen(reinterpret_cast<void*>(intptr_t(fd)), GLINT_FROM_HANDLE, -1);
  if (source->glint) return accept(sfile, state, std::move(source), args, failed);
  // Not a Glinter animation: perhaps a Dorn one.
  source.reset();
  return open_dorn_at(sfile, state, args, failed, offset);
}

}  // namespace media::sound
