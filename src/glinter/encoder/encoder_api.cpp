// The encoder's C interface: collect frames and tracks, then write.
#include <cstring>
#include <new>
#include <string>

#include "glinter/encoder/glint_encoder.h"
#include "orxutil/glint.h"
#include "util/bytes.h"

struct GlintEncoder {
  glint::glinter::EncoderInput input;
  std::string error;
};

using namespace glint::glinter;

extern "C" ORX_API GlintEncoder* GlintEncoderOpen(uint32_t width, uint32_t height,
                                                  int32_t frame_period, uint32_t flags) {
  EncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.frame_period = frame_period;
  settings.version4 = flags & GLINT_ENCODE_VERSION4;
  settings.ring = flags & GLINT_ENCODE_RING;
  settings.interlaced = flags & GLINT_ENCODE_INTERLACED;
  settings.doubled = flags & GLINT_ENCODE_DOUBLED;
  if (!check_settings(settings).empty()) return nullptr;
  auto* encoder = new (std::nothrow) GlintEncoder;
  if (encoder) encoder->input.settings = settings;
  return encoder;
}

// A frame that repeats the previous picture or palette shares it instead of
// keeping a copy.
extern "C" ORX_API int GlintEncoderAddFrame(GlintEncoder* encoder, const uint8_t* pixels,
                                            const uint8_t* palette) {
  if (!encoder || !pixels) return 0;
  EncoderInput& input = encoder->input;
  const size_t picture_bytes = size_t(input.settings.width) * input.settings.height;
  if (input.frames.size() >= UINT32_MAX - 1) {
    encoder->error = "too many frames";
    return 0;
  }
  try {
    EncoderFrame frame;
    if (!input.frames.empty()) frame = input.frames.back();
    const bool same_picture =
        !input.pictures.empty() &&
        std::memcmp(input.pictures[frame.picture].data(), pixels, picture_bytes) == 0;
    const bool same_palette =
        !input.palettes.empty() &&
        (!palette || std::memcmp(input.palettes[frame.palette].data(), palette, 768) == 0);
    input.frames.reserve(input.frames.size() + 1);
    if (!same_picture) {
      input.pictures.emplace_back(pixels, pixels + picture_bytes);
      frame.picture = uint32_t(input.pictures.size() - 1);
    }
    if (!same_palette) {
      Palette copy{};  // black until a palette is given
      if (palette) std::memcpy(copy.data(), palette, 768);
      try {
        input.palettes.push_back(copy);
      } catch (const std::bad_alloc&) {
        if (!same_picture) input.pictures.pop_back();
        throw;
      }
      frame.palette = uint32_t(input.palettes.size() - 1);
    }
    input.frames.push_back(frame);  // reserved: cannot throw
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
  return 1;
}

namespace {
constexpr uint32_t kTransformCoding = GLINT_FORMAT_TRANSFORM_DCT | GLINT_FORMAT_TRANSFORM_DFT;
}  // namespace

extern "C" ORX_API int GlintEncoderAddTrack(GlintEncoder* encoder, uint32_t track, uint32_t format,
                                            const void* samples, uint32_t byte_count) {
  if (!encoder || track >= GLINT_TRACKS || encoder->input.tracks[track] || (format & 0xFFFFFF) == 0)
    return 0;
  if (byte_count && !samples) return 0;
  try {
    EncoderTrack t;
    // The encoder codes samples itself (raw or delta): never as the
    // transform coding that bits 26-27 would announce.
    t.format = format & ~kTransformCoding;
    const auto* bytes = static_cast<const uint8_t*>(samples);
    t.samples.assign(bytes, bytes + byte_count);
    encoder->input.tracks[track] = std::move(t);
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
  return 1;
}

extern "C" ORX_API int GlintEncoderAddTrackChunk(GlintEncoder* encoder, uint32_t track,
                                                 uint32_t format, const void* chunk,
                                                 uint32_t byte_count) {
  if (!encoder || track >= GLINT_TRACKS || (format & 0xFFFFFF) == 0) return 0;
  auto& slot = encoder->input.tracks[track];
  if (slot && (!slot->premade || slot->format != format)) return 0;
  // A chunk is framed by its own length word, which covers the whole chunk.
  const auto* bytes = static_cast<const uint8_t*>(chunk);
  if (byte_count != 0) {
    if (!bytes || byte_count < 8 || byte_count % 4 != 0) return 0;
    const uint32_t length = util::le32(bytes);
    if (length != byte_count) return 0;
  }
  try {
    if (!slot) {
      EncoderTrack t;
      t.format = format;
      t.premade = true;
      slot = std::move(t);
    }
    slot->chunks.emplace_back(bytes, bytes + byte_count);
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
  return 1;
}

extern "C" ORX_API int GlintEncoderWrite(GlintEncoder* encoder, const char* name) {
  if (!encoder || !name) return 0;
  try {
    std::vector<uint8_t> bytes = encode_gnt(encoder->input, encoder->error);
    if (bytes.empty()) return 0;
    return write_file_atomically(name, bytes, encoder->error) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
}

extern "C" ORX_API const char* GlintEncoderError(GlintEncoder* encoder) {
  return encoder ? encoder->error.c_str() : "no encoder";
}

extern "C" ORX_API void GlintEncoderClose(GlintEncoder* encoder) { delete encoder; }
