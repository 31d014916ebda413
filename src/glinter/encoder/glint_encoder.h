// The project's own Glinter encoder: 8-bit frames with palettes (and raw PCM
// tracks) into a .gnt file that the decoder reproduces exactly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glint::glinter {

struct EncoderSettings {
  uint32_t width = 0;        // multiple of 4
  uint32_t height = 0;       // coded height, multiple of 4
  int32_t frame_period = 0;  // > 0 ms, < 0 units of 10 us, 0 no timing
  bool version4 = false;
  bool ring = false;
  bool interlaced = false;
  bool doubled = false;
};

using Palette = std::array<uint8_t, 768>;

struct TrackStore;

struct EncoderTrack {
  uint32_t format = 0;  // rate in bits 0-23, stereo bit 28, 16-bit bit 29
  std::vector<uint8_t> samples;
  // Chunks made by the caller, one per frame (empty: the frame has none),
  // stored as they are instead of chunks cut from `samples`.
  bool premade = false;
  std::vector<std::vector<uint8_t>> chunks;
  // The C interface keeps the samples or chunks here instead (memory up to
  // a bound, then a temporary file); `samples` and `chunks` stay empty.
  std::shared_ptr<TrackStore> store;
  bool appending = false;  // samples handed over in pieces: more may come
};

// What one frame shows: indices into the input's pictures and palettes.
struct EncoderFrame {
  uint32_t picture = 0;
  uint32_t palette = 0;
};

struct EncoderInput {
  EncoderSettings settings;
  std::vector<std::vector<uint8_t>> pictures;  // width x height each
  std::vector<Palette> palettes;
  // Frames that repeat a picture or palette share it, so a long still
  // stretch costs no more than its first frame. Empty: frame f shows
  // picture f with palette f.
  std::vector<EncoderFrame> frames;
  std::array<std::optional<EncoderTrack>, 7> tracks;
};

// The frames the input describes (0 when its lists do not fit together).
size_t encoder_frame_count(const EncoderInput& input);
EncoderFrame encoder_frame(const EncoderInput& input, size_t f);

// The whole file in memory; an empty result with `error` set on failure.
std::vector<uint8_t> encode_gnt(const EncoderInput& input, std::string& error);

// Writes bytes to a new temporary file beside `path` and renames it over
// `path` on success, so an existing file is never left half-written and no
// planted link is followed. The error never names the temporary file.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string& error);

// Checks settings shared by the encoder's entry points; "" when valid.
std::string check_settings(const EncoderSettings& settings);

}  // namespace glint::glinter
