// A whole .gnt file in memory from pictures and palettes held by the
// caller: the checks of the input, then the streaming assembly.
#include "glinter/encoder/glint_encoder.h"
#include "glinter/encoder/gnt_stream.h"

namespace glint::glinter {

size_t encoder_frame_count(const EncoderInput& input) {
  // An explicit frame list wins. Otherwise pictures and palettes pair by index, and unequal counts
  // give 0, which encode_gnt reports as no frames. Example: 3 pictures and 2 palettes give 0.
  if (!input.frames.empty()) return input.frames.size();
  return input.pictures.size() == input.palettes.size() ? input.pictures.size() : 0;
}

EncoderFrame encoder_frame(const EncoderInput& input, size_t f) {
  // There is no bounds check here; encode_gnt validates every index before using one.
  if (!input.frames.empty()) return input.frames[f];
  return {uint32_t(f), uint32_t(f)};
}

std::string check_settings(const EncoderSettings& s) {
  if (s.width == 0 || s.height == 0 || s.width % 4 || s.height % 4)
    return "width and height must be positive multiples of 4";
  // The area is capped at 2^28 pixels. For example, 16384x16384 is exactly 2^28 and is allowed.
  if (uint64_t(s.width) * s.height > (uint64_t(1) << 28)) return "picture too large";
  if (s.interlaced && s.doubled) return "a picture cannot be both interlaced and doubled";
  return "";
}

std::vector<uint8_t> encode_gnt(const EncoderInput& input, std::string& error) {
  const EncoderSettings& s = input.settings;
  error = check_settings(s);
  if (!error.empty()) return {};
  const size_t frames = encoder_frame_count(input);
  if (frames == 0) {
    error = "no frames to encode";
    return {};
  }
  // This is the same limit as in gnt_stream_add. It leaves room for a ring frame in the stored
  // count, which is a uint32.
  if (frames > UINT32_MAX - 1) {
    error = "too many frames";
    return {};
  }
  const size_t picture_bytes = size_t(s.width) * s.height;
  // Every picture is checked, including pictures that no frame names.
  for (const auto& picture : input.pictures)
    if (picture.size() != picture_bytes) {
      error = "a frame has the wrong size";
      return {};
    }
  // All indices are checked before any coding, so a bad index never leaves a half-built stream.
  for (size_t f = 0; f < frames; ++f) {
    const EncoderFrame frame = encoder_frame(input, f);
    if (frame.picture >= input.pictures.size() || frame.palette >= input.palettes.size()) {
      error = "a frame names a picture or palette that is not there";
      return {};
    }
  }
  GntStream stream;
  if (!gnt_stream_start(stream, s, error)) return {};
  for (size_t f = 0; f < frames; ++f) {
    const EncoderFrame frame = encoder_frame(input, f);
    if (!gnt_stream_add(stream, input.pictures[frame.picture], &input.palettes[frame.palette],
                        error))
      return {};
  }
  std::vector<uint8_t> file;
  GntSink sink;
  sink.memory = &file;
  // With the memory sink, the patches at the end are copied straight into `file`.
  if (!gnt_stream_finish(stream, input.tracks, sink, error)) return {};
  return file;
}

}  // namespace glint::glinter
