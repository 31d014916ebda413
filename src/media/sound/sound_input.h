// The private side of the sound input: the state behind an SFile record,
// the source kinds, and the helpers the source files share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orxutil/sfile.h"

namespace media::sound {

// Limits on what a sound file may ask of us.
struct SoundLimits {
  // The rates the sound input plays: beyond them a header is damaged.
  uint32_t min_rate = SFILE_MIN_RATE;
  uint32_t max_rate = SFILE_MAX_RATE;
  // Decoded bytes one animation frame may announce: about 6 s of 44.1 kHz
  // 16-bit stereo, far beyond a frame's share; a few bytes of one-leaf trees
  // can announce any length, so this bounds the work as well.
  uint64_t max_chunk_pcm = uint64_t(1) << 20;
  int max_list_depth = 8;  // lists naming lists
};
inline constexpr SoundLimits kSoundLimits{};

inline constexpr uint32_t kStatusProgress = 0, kStatusFirstProgress = 1, kStatusError = 2;
inline constexpr const char* kOpenError = "Error opening the audio input file.";

inline constexpr uint32_t kFileBuffer = 16384;
inline constexpr uint32_t kListBuffer = 4096;

// One source of PCM bytes in the source format.
struct SoundSource {
  virtual ~SoundSource() = default;
  // Up to `max` bytes into `out`; 0 only at the end of the source.
  virtual uint64_t read(uint8_t* out, uint64_t max) = 0;
  // Back to the first byte of the range.
  virtual void reset() = 0;
};

struct ListEntryText {
  std::string name;
  int32_t first = 0, last = 0;  // the entry's /S and /E
};

struct SFileState {
  std::unique_ptr<SoundSource> source;
  std::vector<uint8_t> buffer;
  bool started = false;  // the first source frame has been read ahead (rate up)
  bool source_done = false;
  int depth = 0;  // list nesting of this open

  // Rate conversion.
  uint64_t frames_read = 0;   // source frames taken by the converter
  uint64_t produced = 0;      // output frames
  int64_t up_index = -1;      // rate up: the source frame being interpolated from
  bool up_exhausted = false;  // rate up: no source frame after it

  // Lists: the open arguments entries are opened with, and the range.
  bool is_list = false;
  std::string given_name;
  bool first_call = true;
  uint64_t list_skip = 0;  // list bytes to drop before the range
  uint64_t range_start_skip = 0;
  int32_t list_rate = 0, list_bits = 0, list_channels = 0;  // the format entries open at
};

struct SFileRecord {
  SFile pub;
  SFileState* state;
};

inline SFileState& state_of(SFile* sfile) { return *reinterpret_cast<SFileRecord*>(sfile)->state; }

// Reports through the record's callback; returns its answer (0 without).
uint8_t report(SFile& sfile, uint32_t kind, const char* text);

// The open with the depth of the list that asks (0 for callers).
SFile* open_sound(const char* name, int32_t rate, int32_t bits, int32_t channels, int32_t start,
                  int32_t end, int32_t track, uint32_t raw_format, uint64_t raw_offset,
                  SFileStatusCallback status, int depth);

// Sets the source format fields (bits, channels, rate, bytes per frame).
void set_source_format(SFile& sfile, uint32_t rate, uint32_t bits, uint32_t channels);
void set_kind_name(SFile& sfile, const char* kind_name);
// The record's name, cut to fit.
void set_name(SFile& sfile, const std::string& name);
// The last step of every open: bytes total, end of data, the output format
// from the request (0 or other values: the source's), the buffer.
void finish_open(SFile& sfile, int32_t rate, int32_t bits, int32_t channels);

// Cuts the range [start, end] (milliseconds) out of the bytes of a source
// with `byte_rate` bytes per second: returns the bytes to skip at the start
// and shrinks `remaining`. Negative values count as their magnitude.
uint64_t apply_range(uint64_t byte_rate, uint32_t frame_bytes, int64_t start_ms, int64_t end_ms,
                     uint64_t& remaining);

// A start or end of an animation's range in milliseconds: a negative
// value -n is frame n (its start for the start, its end for the end) at
// `period_10us` per frame.
inline int64_t frame_start_ms(int64_t value, uint64_t period_10us, bool is_end) {
  if (value >= 0) return value;
  const int64_t n = -value;
  const unsigned __int128 ms =
      (unsigned __int128)(is_end ? uint64_t(n) : uint64_t(n - 1)) * period_10us / 100;
  return int64_t(std::min<unsigned __int128>(ms, uint64_t(1) << 40));
}

// Source openers. Each returns false when the file is not its kind (the
// next kind is tried), or sets `failed` when the open must end with null
// (after reporting).
struct OpenArgs {
  std::string name;       // the name as given
  std::string candidate;  // the name to try (with the kind's default extension)
  int32_t start, end, track;
  uint32_t raw_format;
  uint64_t raw_offset;
};

// The sound of an animation's track (source format already set):
// `frame_count` frames of `period_10us` give the bytes total (whole sample
// frames); the range (negative values: frame numbers) gives the bytes to skip
// and cuts the total; the buffer holds two seconds.
// `tail_bytes`: sound the last frame carries beyond its share, which
// belongs to the track as well.
void set_track_timeline(SFile& sfile, uint64_t frame_count, uint64_t period_10us,
                        const OpenArgs& args, uint64_t tail_bytes = 0);

// Formats the sound input reads: 8 or 16 bits, 1 or 2 channels, a rate
// from 1 to the limit.
bool format_usable(uint32_t rate, uint32_t bits, uint32_t channels);

// The sound stream of a movie file (AVI, QuickTime), read by byte offset
// within the range the open chose.
struct StreamSource : SoundSource {
  uint64_t start = 0, position = 0, end = 0;
  // Up to `bytes` of the stream from `offset`; fewer at its end.
  virtual size_t read_at(uint64_t offset, uint8_t* out, size_t bytes) = 0;
  uint64_t read(uint8_t* out, uint64_t max) override;
  void reset() override { position = start; }
};

// Finishes the open of a movie's sound stream of `total_bytes` PCM bytes:
// checks the format (refused with the open's message), applies the time
// range and takes the source. `pcm` false: the stream is not PCM.
bool open_stream(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed, bool pcm,
                 uint32_t rate, uint32_t bits, uint32_t channels, uint64_t total_bytes,
                 const char* kind_name, std::unique_ptr<StreamSource> source);

bool open_wave(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);
bool open_dorn(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);
// A Dorn animation whose data start `offset` bytes into the file (inside a
// self-contained player program).
bool open_dorn_at(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed,
                  uint64_t offset);
bool open_glinter(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);
bool open_program(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);
bool open_avi(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);
bool open_quicktime(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed);

// Lists and sequences (sound_input_list.cpp).
bool is_list_name(const std::string& name);
SFile* open_list(SFile* sfile, const OpenArgs& args, int32_t rate, int32_t bits, int32_t channels);
uint32_t list_get(SFile& sfile, uint8_t* out, uint32_t bytes);
void list_reset(SFile& sfile);
void list_close(SFile& sfile);

// Frees the record and everything it holds.
void free_sound(SFile* sfile);

}  // namespace media::sound
