// The encoder's C interface: frames are coded as they come (memory stays
// flat however long the animation), tracks are collected, then the file is
// written.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "glinter/encoder/glint_encoder.h"
#include "glinter/encoder/gnt_stream.h"
#include "glinter/encoder/track_store.h"
#include "orxutil/glint.h"
#include "util/bytes.h"

// The encoder handle behind the C interface. Frames go straight into `stream` as they arrive, but
// tracks are only collected in the seven slots until GlintEncoderWrite passes both to
// write_gnt_file. `error` holds the message of the latest failure and is what GlintEncoderError
// returns.
struct GlintEncoder {
  glint::glinter::GntStream stream;
  std::array<std::optional<glint::glinter::EncoderTrack>, 7> tracks;
  std::string error;
};

using namespace glint::glinter;

extern "C" ORX_API GlintEncoder* GlintEncoderOpen(uint32_t width, uint32_t height,
                                                  int32_t frame_period, uint32_t flags) {
  EncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.frame_period = frame_period;
  // Each flag bit becomes one boolean setting. The bitwise AND converts to bool, so any nonzero
  // result counts as set.
  settings.version4 = flags & GLINT_ENCODE_VERSION4;
  settings.ring = flags & GLINT_ENCODE_RING;
  settings.interlaced = flags & GLINT_ENCODE_INTERLACED;
  settings.doubled = flags & GLINT_ENCODE_DOUBLED;
  // Bad settings are rejected before allocation. The caller then gets null and no message, because
  // GlintEncoderError on null only reports "no encoder". Example: 320x200 passes (both multiples
  // of 4, 64000 pixels), while 322x200 fails.
  if (!check_settings(settings).empty()) return nullptr;
  auto* encoder = new (std::nothrow) GlintEncoder;
  if (!encoder) return nullptr;
  // gnt_stream_start runs check_settings again and creates the four coders. Allocation failure
  // there is caught so that the half-built encoder is deleted instead of leaking.
  try {
    if (gnt_stream_start(encoder->stream, settings, encoder->error)) return encoder;
  } catch (const std::bad_alloc&) {
  }
  delete encoder;
  return nullptr;
}

extern "C" ORX_API int GlintEncoderAddFrame(GlintEncoder* encoder, const uint8_t* pixels,
                                            const uint8_t* palette) {
  // `pixels` must hold width x height bytes. `palette` is either 768 bytes or null, and null keeps
  // the previous frame's palette (black before any is given).
  if (!encoder || !pixels) return 0;
  const EncoderSettings& s = encoder->stream.settings;
  try {
    Palette copy{};
    // Exactly 768 bytes are copied, so a non-null palette buffer must hold at least that many.
    if (palette) std::memcpy(copy.data(), palette, 768);
    // The product cannot overflow: check_settings capped width x height at 2^28 when the encoder
    // was opened.
    const std::span<const uint8_t> picture(pixels, size_t(s.width) * s.height);
    return gnt_stream_add(encoder->stream, picture, palette ? &copy : nullptr, encoder->error) ? 1
                                                                                              : 0;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
}

namespace {
// Both transform-coding bits are cleared from every format passed to AddTrack and AddTrackSamples
// before it is stored.
constexpr uint32_t kTransformCoding = GLINT_FORMAT_TRANSFORM_DCT | GLINT_FORMAT_TRANSFORM_DFT;
}  // namespace

namespace {

// A new track in `slot` whose bytes go to a store of their own.
EncoderTrack& new_track(std::optional<EncoderTrack>& slot, uint32_t format) {
  EncoderTrack t;
  t.format = format;
  // Each track gets a store of its own, so bytes of different tracks never mix.
  t.store = std::make_shared<TrackStore>();
  // This replaces whatever the slot held. The callers only reach it with an empty slot.
  slot = std::move(t);
  return *slot;
}

bool keep(GlintEncoder* encoder, EncoderTrack& track, const void* bytes, uint32_t count) {
  if (track_store_append(*track.store, bytes, count)) return true;
  // When errno is 0, EIO is used so that the message always names a real error.
  encoder->error = std::string("cannot keep the sound: ") + std::strerror(errno ? errno : EIO);
  return false;
}

}  // namespace

extern "C" ORX_API int GlintEncoderAddTrack(GlintEncoder* encoder, uint32_t track, uint32_t format,
                                            const void* samples, uint32_t byte_count) {
  // This is a one-shot whole track. It fails if the slot is already taken by any of the three
  // track calls, or if the rate bits (0-23) are zero.
  if (!encoder || track >= GLINT_TRACKS || encoder->tracks[track] || (format & 0xFFFFFF) == 0)
    return 0;
  // Null samples are accepted only with a zero count, which gives an empty track.
  if (byte_count && !samples) return 0;
  try {
    // The encoder codes samples itself (raw or delta): never as the
    // transform coding that bits 26-27 would announce.
    EncoderTrack& t = new_track(encoder->tracks[track], format & ~kTransformCoding);
    if (keep(encoder, t, samples, byte_count)) return 1;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
  }
  // Clearing the slot on any failure frees it for a retry and keeps a partly stored track out of
  // the file.
  encoder->tracks[track].reset();
  return 0;
}

extern "C" ORX_API int GlintEncoderAddTrackSamples(GlintEncoder* encoder, uint32_t track,
                                                   uint32_t format, const void* samples,
                                                   uint32_t byte_count) {
  // A first call creates the track as appending. Later calls must give the same format, after
  // masking, and a track made by GlintEncoderAddTrack can never be appended to.
  if (!encoder || track >= GLINT_TRACKS || (format & 0xFFFFFF) == 0) return 0;
  if (byte_count && !samples) return 0;
  // The mask is applied before the comparison below because the stored format is already masked.
  // Two calls that differ only in the transform bits therefore match.
  format &= ~kTransformCoding;
  auto& slot = encoder->tracks[track];
  // Example: a first call at 44100 Hz stereo followed by a call at 22050 Hz returns 0 and leaves
  // the track as it was.
  if (slot && (!slot->appending || slot->format != format)) return 0;
  try {
    if (!slot) new_track(slot, format).appending = true;
    // Unlike GlintEncoderAddTrack, a failed append leaves the slot and the bytes kept so far in
    // place.
    return keep(encoder, *slot, samples, byte_count) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
}

extern "C" ORX_API int GlintEncoderAddTrackChunk(GlintEncoder* encoder, uint32_t track,
                                                 uint32_t format, const void* chunk,
                                                 uint32_t byte_count) {
  if (!encoder || track >= GLINT_TRACKS || (format & 0xFFFFFF) == 0) return 0;
  auto& slot = encoder->tracks[track];
  // The format is compared unmasked here, so every chunk call for a track must pass the identical
  // format.
  if (slot && (!slot->premade || slot->format != format)) return 0;
  // A chunk is framed by its own length word, which covers the whole chunk.
  const auto* bytes = static_cast<const uint8_t*>(chunk);
  // A zero count records an empty chunk: that frame carries no sound from this track. Example of a
  // valid chunk: 12 bytes whose first little-endian word is 12.
  if (byte_count != 0) {
    if (!bytes || byte_count < 8 || byte_count % 4 != 0) return 0;
    const uint32_t length = util::le32(bytes);
    if (length != byte_count) return 0;
  }
  try {
    if (!slot) new_track(slot, format).premade = true;
    TrackStore& store = *slot->store;
    // Reserving first means that the push_back after a successful append cannot throw. Otherwise
    // the store could hold chunk bytes with no end entry for them.
    store.chunk_ends.reserve(store.chunk_ends.size() + 1);
    if (!keep(encoder, *slot, bytes, byte_count)) return 0;
    // After the append, the store size is this chunk's end offset. Chunk k spans from the previous
    // end to this one.
    store.chunk_ends.push_back(store.size);
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
  return 1;
}

extern "C" ORX_API int GlintEncoderWrite(GlintEncoder* encoder, const char* name) {
  if (!encoder || !name) return 0;
  try {
    // A second write fails with "the file was already written", because gnt_stream_finish marks
    // the stream finished once its checks pass. The tracks are not cleared.
    return write_gnt_file(encoder->stream, encoder->tracks, name, encoder->error) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    encoder->error = "out of memory";
    return 0;
  }
}

extern "C" ORX_API const char* GlintEncoderError(GlintEncoder* encoder) {
  // The pointer stays valid until a later call replaces `error` or the encoder is closed. Before
  // any failure it is an empty string.
  return encoder ? encoder->error.c_str() : "no encoder";
}

// The stream's destructor closes its spill file. A track store's file is closed when the last
// shared reference to it is released.
extern "C" ORX_API void GlintEncoderClose(GlintEncoder* encoder) { delete encoder; }
