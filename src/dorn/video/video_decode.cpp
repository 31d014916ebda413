// The frame's layout: an optional alpha stream behind its size word, the
// luminance stream (behind a size word unless the old layout), then the two
// chrominance streams back to back.
#include "dorn/video/video_decode.h"

#include <memory>
#include <new>
#include <vector>

#include "dorn/video/plane_decode.h"

namespace dorn {

// bytes backs the seven byte kinds and words the two DC kinds. The bundles point into both
// vectors, so the vectors must keep their size for the decoder's life.
struct VideoDecoder {
  FrameGeometry geometry;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> words;
  BundleBuffers buffers;
};

bool video_geometry_valid(const FrameGeometry& g, const VideoLimits& limits) {
  if (g.width == 0 || g.height == 0) return false;
  if (g.width > limits.max_width || g.height > limits.max_height) return false;
  // Multiples of 16 make map_pitch and the halved chrominance pitch and rows exact.
  if (g.pitch % 16 != 0 || g.rows % 16 != 0) return false;
  // Pitch must cover the width rounded up to 16. For example, width 100 needs at least 112.
  if (g.pitch < (uint64_t(g.width) + 15) / 16 * 16) return false;
  if (g.rows < (uint64_t(g.height) + 15) / 16 * 16) return false;
  // Padding beyond the limits is bounded to 16 pixels and rows.
  if (g.pitch > limits.max_width + 16 || g.rows > limits.max_height + 16) return false;
  return true;
}

VideoDecoder* video_decoder_create(const FrameGeometry& geometry, const VideoLimits& limits) {
  if (!video_geometry_valid(geometry, limits)) return nullptr;
  // An allocation failure gives null instead of throwing.
  std::unique_ptr<VideoDecoder> d(new (std::nothrow) VideoDecoder);
  if (!d) return nullptr;
  d->geometry = geometry;
  // One buffer per kind, each raised to a multiple of 4 bytes.
  size_t byte_total = 0, word_total = 0;
  size_t offset[kBundleKinds];
  for (unsigned k = 0; k < kBundleKinds; ++k) {
    // Capacities come from the luminance pitch; the chrominance planes reuse the same buffers.
    uint32_t cap = bundle_capacity(BundleKind(k), geometry.pitch);
    d->buffers.bundles[k].capacity = cap;
    if (k == kIntraDc || k == kInterDc) {
      offset[k] = word_total;
      // Words are rounded to an even count and bytes to a multiple of 4. For example, a capacity
      // of 513 takes 514 words or 516 bytes.
      word_total += (cap + 1) / 2 * 2;
    } else {
      offset[k] = byte_total;
      byte_total += (cap + 3) / 4 * 4;
    }
  }
  // A failed resize returns null, and the unique_ptr frees the partly built decoder.
  try {
    d->bytes.resize(byte_total);
    d->words.resize(word_total);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Pointers are taken only after both vectors have reached their final size.
  for (unsigned k = 0; k < kBundleKinds; ++k) {
    if (k == kIntraDc || k == kInterDc) {
      d->buffers.bundles[k].words = d->words.data() + offset[k];
    } else {
      d->buffers.bundles[k].bytes = d->bytes.data() + offset[k];
    }
  }
  // The caller owns the decoder and frees it with video_decoder_destroy.
  return d.release();
}

void video_decoder_destroy(VideoDecoder* decoder) { delete decoder; }

namespace {

// Rounds up to a multiple of 8, for example 100 to 104.
uint32_t round8(uint32_t v) { return (v + 7) / 8 * 8; }

bool read_size_word(std::span<const uint8_t> data, size_t at, size_t& size) {
  // Checking size() < 4 first keeps data.size() - 4 from wrapping.
  if (data.size() < 4 || at > data.size() - 4) return false;
  // Read as a little-endian 32-bit value.
  size = size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16 |
         size_t(data[at + 3]) << 24;
  // The size counts its own four bytes and stays inside the frame.
  return size >= 4 && size <= data.size() - at;
}

}  // namespace

FrameStatus video_decode_frame(VideoDecoder* decoder, std::span<const uint8_t> data,
                               const PlaneSet& current, const PlaneSet& reference,
                               std::span<uint8_t> block_map) {
  if (!decoder) return FrameStatus::rejected;
  const FrameGeometry& g = decoder->geometry;
  // One map byte per 16x16 luminance area. Chrominance, at half coordinates, shifts by 3 and so
  // lands on the same byte.
  const uint32_t map_pitch = g.pitch / 16;
  if (block_map.size() < size_t(map_pitch) * (g.rows / 16)) return FrameStatus::rejected;
  if (!current.luma || !reference.luma) return FrameStatus::rejected;
  const bool chroma = !(g.switches & kSwitchNoChroma);
  if (chroma &&
      (!current.chroma_u || !current.chroma_v || !reference.chroma_u || !reference.chroma_v))
    return FrameStatus::rejected;
  // The old layout also selects sign-magnitude colours.
  const bool sign_magnitude = g.switches & kSwitchOldLayout;

  PlaneTarget luma;
  luma.pitch = g.pitch;
  luma.buffer_rows = g.rows;
  // The rounded area can pass the width by up to 7 pixels, but it stays within the pitch because
  // the pitch is rounded to 16.
  luma.width = round8(g.width);
  luma.height = round8(g.height);
  luma.block_map = block_map.data();
  luma.map_pitch = map_pitch;
  luma.scale = 1;

  // target is taken by value, so each plane sets its own dst and ref. end receives the reader's
  // position even when the plane is refused.
  auto run = [&](PlaneTarget target, uint8_t* dst, const uint8_t* ref, size_t start, size_t& end) {
    target.dst = dst;
    target.ref = ref;
    BitReader r(data.data(), data.size(), start);
    bool ok = decode_plane(target, r, decoder->buffers, sign_magnitude) && !r.overrun();
    end = r.pos;
    return ok;
  };

  size_t at = 0, end = 0;
  if (g.video_flags & kVideoFlagAlpha) {
    size_t alpha_size;
    // The alpha size word is read even when alpha is not decoded, so the stream can be stepped
    // over.
    if (!read_size_word(data, at, alpha_size)) return FrameStatus::rejected;
    if ((g.switches & kSwitchDecodeAlpha) && current.alpha && reference.alpha) {
      // Alpha uses the luminance geometry and marks the same block map.
      if (!run(luma, current.alpha, reference.alpha, at + 4, end)) return FrameStatus::rejected;
    }
    // The next stream starts after alpha_size bytes, wherever the alpha decode stopped.
    at += alpha_size;
  }
  if (!(g.switches & kSwitchOldLayout)) {
    size_t luma_size;
    if (!read_size_word(data, at, luma_size)) return FrameStatus::rejected;
    if (!run(luma, current.luma, reference.luma, at + 4, end)) return FrameStatus::rejected;
    at += luma_size;
  } else {
    // Without a size word, the chrominance streams begin where the luminance reader stopped.
    if (!run(luma, current.luma, reference.luma, at, end)) return FrameStatus::rejected;
    at = end;
  }
  if (chroma) {
    PlaneTarget c = luma;
    c.pitch = g.pitch / 2;
    c.buffer_rows = g.rows / 2;
    // For example, width 100 gives 50, which rounds up to 56.
    c.width = round8((g.width + 1) / 2);
    c.height = round8((g.height + 1) / 2);
    c.scale = 2;
    if (!run(c, current.chroma_u, reference.chroma_u, at, end)) return FrameStatus::rejected;
    // V starts where U's reader stopped; neither chrominance stream has a size word.
    if (!run(c, current.chroma_v, reference.chroma_v, end, end)) return FrameStatus::rejected;
  }
  return FrameStatus::decoded;
}

}  // namespace dorn
