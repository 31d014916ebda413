// SFileOpen: the name, lists and sequences, the source kinds in the order
// they are tried, and the output format.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "media/sound/sound_input.h"

namespace media::sound {

namespace {

// The kinds a file is tried as, in order. A kind without an opener is a
// registered slot for a reader that this build does not have yet; it is
// passed over.
struct SourceKind {
  uint32_t kind;
  const char* label;
  const char* default_extension;  // tried when the name has none
  bool (*open)(SFile&, SFileState&, const OpenArgs&, bool& failed);
};

constexpr SourceKind kSourceKinds[] = {
    {SFILE_KIND_WAVE, "WAV or raw PCM", ".wav", open_wave},
    {SFILE_KIND_GLINTER, "Glinter track", ".gnt", open_glinter},
    {SFILE_KIND_DORN, "Dorn track", ".drn", open_dorn},
    {SFILE_KIND_GLINTER, "self-contained player", nullptr, open_program},
    {SFILE_KIND_AVI, "AVI audio stream", ".avi", open_avi},
    {SFILE_KIND_QUICKTIME, "QuickTime sound track", ".mov", open_quicktime},
};

bool has_extension(const std::string& name) { return HasExtension(name.c_str()) != nullptr; }

SFile* allocate(SFileStatusCallback status, int depth) {
  auto* record = new (std::nothrow) SFileRecord{};
  if (!record) return nullptr;
  record->state = new (std::nothrow) SFileState{};
  if (!record->state) {
    delete record;
    return nullptr;
  }
  record->pub.program_file = -1;
  record->pub.status = status;
  record->state->depth = depth;
  return &record->pub;
}

}  // namespace

void set_name(SFile& sfile, const std::string& name) {
  std::memset(sfile.name, 0, sizeof sfile.name);
  std::memcpy(sfile.name, name.data(), std::min(name.size(), sizeof sfile.name - 1));
}

void finish_open(SFile& sfile, int32_t rate, int32_t bits, int32_t channels) {
  sfile.bytes_total = sfile.bytes_remaining;
  sfile.end_of_data = sfile.bytes_total == 0;
  sfile.output_rate = rate > 0 ? uint32_t(rate) : sfile.source_rate;
  sfile.output_bits = bits == 8 || bits == 16 ? uint32_t(bits) : sfile.source_bits;
  sfile.output_channels =
      channels == 1 || channels == 2 ? uint32_t(channels) : sfile.source_channels;
  sfile.output_frame_bytes = sfile.output_bits * sfile.output_channels / 8;
  auto& state = state_of(&sfile);
  if (state.buffer.empty() && sfile.buffer_size) state.buffer.assign(sfile.buffer_size, 0);
  sfile.buffer = state.buffer.data();
}

uint8_t report(SFile& sfile, uint32_t kind, const char* text) {
  return sfile.status ? sfile.status(text, kind) : 0;
}

void set_source_format(SFile& sfile, uint32_t rate, uint32_t bits, uint32_t channels) {
  sfile.source_rate = rate;
  sfile.source_bits = bits;
  sfile.source_channels = channels;
  sfile.source_frame_bytes = bits * channels / 8;
}

void set_kind_name(SFile& sfile, const char* kind_name) {
  std::memset(sfile.kind_name, 0, sizeof sfile.kind_name);
  std::strncpy(sfile.kind_name, kind_name, sizeof sfile.kind_name - 1);
}

uint64_t apply_range(uint64_t byte_rate, uint32_t frame_bytes, int64_t start_ms, int64_t end_ms,
                     uint64_t& remaining) {
  // Magnitudes, kept where byte rate x time stays within 64 bits.
  constexpr uint64_t kMaxMs = uint64_t(1) << 36;
  const uint64_t start =
      std::min(start_ms < 0 ? 0 - uint64_t(start_ms) : uint64_t(start_ms), kMaxMs);
  const uint64_t end = std::min(end_ms < 0 ? 0 - uint64_t(end_ms) : uint64_t(end_ms), kMaxMs);
  if (start + end == 0 || frame_bytes == 0) return 0;
  uint64_t skip = byte_rate * start / 1000 / frame_bytes * frame_bytes;
  if (skip < remaining) {
    remaining -= skip;
  } else {
    skip = 0;  // a range that starts beyond the data leaves the whole data
  }
  if (end >= start)
    remaining = std::min(remaining, byte_rate * (end - start) / 1000 / frame_bytes * frame_bytes);
  return skip;
}

void set_track_timeline(SFile& sfile, uint64_t frame_count, uint64_t period_10us,
                        const OpenArgs& args, uint64_t tail_bytes) {
  const uint64_t byte_rate = uint64_t(sfile.source_rate) * sfile.source_frame_bytes;
  const unsigned __int128 total = (unsigned __int128)byte_rate * frame_count * period_10us / 100000;
  // Whole sample frames: rounding to 4 bytes cut up to three samples of an
  // 8-bit mono track off its end (11025 of 11025 became 11024).
  const uint64_t frame_bytes = std::max<uint64_t>(sfile.source_frame_bytes, 1);
  sfile.bytes_remaining = total > UINT64_MAX / 4 ? UINT64_MAX / 4 / frame_bytes * frame_bytes
                                                 : uint64_t(total) / frame_bytes * frame_bytes;
  sfile.bytes_remaining += std::min<uint64_t>(tail_bytes, UINT64_MAX / 4) / frame_bytes * frame_bytes;
  sfile.bytes_to_skip = apply_range(
      byte_rate, sfile.source_frame_bytes, frame_start_ms(args.start, period_10us, false),
      frame_start_ms(args.end, period_10us, true), sfile.bytes_remaining);
  // Two seconds of the track, within what a refill can sensibly hold.
  sfile.buffer_size = uint32_t(std::clamp<uint64_t>(2 * byte_rate, kFileBuffer, 1u << 22));
}

void free_sound(SFile* sfile) {
  if (!sfile) return;
  auto* record = reinterpret_cast<SFileRecord*>(sfile);
  list_close(*sfile);
  if (record->state) {
    record->state->source.reset();  // closes the file or animation it holds
    delete record->state;
  }
  std::memset(&record->pub, 0, sizeof record->pub);
  delete record;
}

SFile* open_sound(const char* name, int32_t rate, int32_t bits, int32_t channels, int32_t start,
                  int32_t end, int32_t track, uint32_t raw_format, uint64_t raw_offset,
                  SFileStatusCallback status, int depth) {
  SFile* sfile = allocate(status, depth);
  if (!sfile) return nullptr;
  SFileState& state = state_of(sfile);
  try {
    std::string given = name ? name : "";
    if (given.empty() || given.size() >= sizeof sfile->name) {
      report(*sfile, kStatusError, kOpenError);
      free_sound(sfile);
      return nullptr;
    }
    set_name(*sfile, has_extension(given) ? given : given + ".wav");
    OpenArgs args{given, given, start, end, track, raw_format, raw_offset};
    if (!raw_format && is_list_name(given)) return open_list(sfile, args, rate, bits, channels);

    bool failed = false;
    for (const SourceKind& kind : kSourceKinds) {
      if (!kind.open) continue;
      if (!has_extension(given)) {
        if (!kind.default_extension) continue;
        args.candidate = given + kind.default_extension;
      }
      if (kind.open(*sfile, state, args, failed)) {
        set_name(*sfile, args.candidate);  // with the extension of the kind that opened it
        // An opener may name the kind itself (a Dorn animation in a program).
        if (!sfile->source_kind) sfile->source_kind = kind.kind;
        finish_open(*sfile, rate, bits, channels);
        return sfile;
      }
      state.source.reset();
      if (failed) break;
      if (raw_format) break;  // a raw file is only ever read as raw PCM
    }
    if (!failed) report(*sfile, kStatusError, kOpenError);
  } catch (const std::bad_alloc&) {
    report(*sfile, kStatusError, kOpenError);
  }
  free_sound(sfile);
  return nullptr;
}

}  // namespace media::sound

using namespace media::sound;

extern "C" ORX_API SFile* SFileOpen(const char* name, int32_t rate, int32_t bits, int32_t channels,
                                    int32_t start, int32_t end, int32_t track, uint32_t raw_format,
                                    uint32_t raw_offset_low, uint32_t raw_offset_high,
                                    SFileStatusCallback status) {
  return open_sound(name, rate, bits, channels, start, end, track, raw_format,
                    uint64_t(raw_offset_high) << 32 | raw_offset_low, status, 0);
}

extern "C" ORX_API void SFileClose(SFile* sfile) { free_sound(sfile); }

// The tools read the leading fields directly: their places are fixed.
static_assert(offsetof(SFile, kind_name) == 128);
static_assert(offsetof(SFile, end_of_data) == 256);
static_assert(offsetof(SFile, output_rate) == 260);
static_assert(offsetof(SFile, output_frame_bytes) == 272);
static_assert(offsetof(SFile, source_rate) == 276);
static_assert(offsetof(SFile, source_frame_bytes) == 288);
static_assert(offsetof(SFile, input_frames_read) == 292);
static_assert(offsetof(CSFile, sound) == 0);
