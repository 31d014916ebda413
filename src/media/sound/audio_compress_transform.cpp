// The transform coding of the compression stream: each chunk holds whole
// coded frames. A frame stands for more PCM than a chunk's share leaves
// over, so the surplus is carried on: a chunk codes frames only until the
// chunks so far hold the sound asked of them, and the decoded sound keeps
// pace with the pictures instead of running ahead by up to a frame each.
// The decoded track starts with the first sample and, since the last
// chunk's count stops where the sound stops, ends with the last one.
#include <new>
#include <vector>

#include "dorn/audio/encoder.h"
#include "media/sound/audio_compress.h"

namespace media::sound {

struct TransformStream {
  dorn::audio::Encoder* encoder = nullptr;
  uint64_t surplus = 0;  // bytes decoded beyond the requests so far
  std::vector<uint8_t> chunk;
};

void* create_transform_stream(uint32_t rate, uint32_t channels, bool per_channel) {
  auto* t = new (std::nothrow) TransformStream;
  if (!t) return nullptr;
  t->encoder = dorn::audio::encoder_create(rate, channels, per_channel);
  if (!t->encoder) {
    delete t;
    return nullptr;
  }
  return t;
}

void destroy_transform_stream(void* stream) {
  auto* t = static_cast<TransformStream*>(stream);
  if (!t) return;
  dorn::audio::encoder_destroy(t->encoder);
  delete t;
}

void put_transform_chunk(CSFile& stream, uint64_t request) {
  auto& t = *static_cast<TransformStream*>(stream.dorn_encoder);
  // Requests stop at the sound the stream has left to read, but the encoder
  // reads a frame ahead: once the rest is asked for, the tail it still
  // holds (up to a frame's overlap and the last short frame) goes into this
  // chunk, so the track ends where the sound ends.
  const bool draining = !stream.repeat && stream.length_remaining <= request &&
                        dorn::audio::encoder_pending(t.encoder) > 0;
  if (request == 0 && !draining) return;
  if (t.surplus >= request && !draining) {
    // The frames already written hold this chunk's sound.
    t.surplus -= request;
    return;
  }
  const uint64_t wanted = request > t.surplus ? request - t.surplus : 0;
  uint64_t decoded = 0;
  try {
    t.chunk.assign(8, 0);
    bool ended = false;  // a fill came back short: the sound has ended
    while (decoded < wanted ||
           ((draining || ended) && dorn::audio::encoder_pending(t.encoder) > 0)) {
      const std::span<uint8_t> area = dorn::audio::encoder_input(t.encoder);
      const uint64_t produced = ended ? 0 : fill_from_stream(stream, area);
      ended = produced < area.size();
      if (produced == 0 && dorn::audio::encoder_pending(t.encoder) == 0) break;
      const dorn::audio::EncodedFrame f =
          dorn::audio::encoder_frame(t.encoder, int(stream.quality), size_t(produced));
      t.chunk.insert(t.chunk.end(), f.bytes.begin(), f.bytes.end());
      decoded += f.sound_bytes;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  const uint64_t total = t.surplus + decoded;
  t.surplus = total > request ? total - request : 0;
  if (decoded == 0) return;
  const uint32_t size = uint32_t(t.chunk.size());  // frames are whole 32-bit words
  for (int k = 0; k < 4; ++k) {
    t.chunk[k] = uint8_t(size >> (8 * k));
    t.chunk[4 + k] = uint8_t(uint32_t(decoded) >> (8 * k));
  }
  ORXFilePut(stream.output, t.chunk.data(), size);
  stream.last_decompressed_bytes = uint32_t(decoded);
  stream.last_chunk_bytes = size;
  stream.total_decompressed_bytes += uint32_t(decoded);
  stream.total_chunk_bytes += size;
}

}  // namespace media::sound
