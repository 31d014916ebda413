// The readers of the media input, in the order detection tries them. Each
// reader that accepts a file fills the source fields of the GFile (kind,
// kind name, name opened, source size, frame count, rate, bits, sound and
// alpha flags) and sets the state's source object and operations.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "media/input/gfile_state.h"

namespace media {

struct OpenRequest {
  const std::string& given;  // the name as given to GFileOpen
  bool has_extension;
  std::string extension;  // upper case, with the dot; empty without one
};

enum class Probe {
  accepted,
  refused,  // not this reader's file: detection goes on
  // A movie this reader cannot decode: detection goes on with the movie
  // reader, past the still-image readers between (.tif, .jpg).
  refused_movie_next,
};

struct Reader {
  const char* label;              // for messages and the documentation
  const char* default_extension;  // tried when the name has none; null: never
  // Tries the file `candidate` (the given name or the name with the default
  // extension). May throw DecodeFault, which counts as a refusal.
  Probe (*open)(GFile& gfile, GFileState& state, const OpenRequest& request,
                const std::string& candidate);
};

// The detection order: one line per reader; a new input kind adds its line
// where detection should try it.
std::span<const Reader* const> readers();

// Runs detection. True when a reader accepted the name.
bool detect(GFile& gfile, GFileState& state, const std::string& name);

// Fills the name field; false when the name does not fit its 128 bytes.
bool set_opened_name(GFile& gfile, const std::string& name);
void set_kind(GFile& gfile, uint32_t kind, const char* kind_name);

// Source rate from a frame period: negative (or, for raw frame files,
// positive) values in 10-microsecond units, others in milliseconds. False
// for a period of 0.
bool rate_from_period(int64_t period_ms_or_negative_10us, uint32_t& num, uint32_t& den);

// The readers (one file each).
extern const Reader kWavReader;              // sound only, by its RIFF/WAVE header
extern const Reader kSoundReader;            // sound only, anything the sound input reads
extern const Reader kFlcReader, kFliReader;  // FLIC: .flc, then .fli
extern const Reader kGlinterReader;
extern const Reader kDornReader;
extern const Reader kProgramReader;
extern const Reader kRlaReader;
extern const Reader kBmpReader;
extern const Reader kPcxReader;
extern const Reader kTgaReader;
extern const Reader kPngReader;
extern const Reader kAviReader;
extern const Reader kTiffReader;
extern const Reader kJpegReader;
extern const Reader kQuickTimeReader;
extern const Reader kQuickTimeAlphaReader;  // only when alpha is wanted
extern const Reader kGifReader;
extern const Reader kRawReader;

// A Dorn animation read from `fd` (positioned at its start; the source
// closes it, also on refusal): the one inside a self-contained player.
Probe open_dorn_at(GFile& gfile, GFileState& state, const std::string& candidate, int fd);

// Limits of the inputs this media input accepts.
inline constexpr uint32_t kMaxSide = 32768;
inline constexpr uint64_t kMaxArea = uint64_t(1) << 28;
// Still images take any side their format can hold, up to 65,535, within
// kMaxArea pixels; memory is bounded by the picture.
inline constexpr uint32_t kMaxStillSide = 65535;

}  // namespace media
