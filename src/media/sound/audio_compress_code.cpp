// The Glinter audio coding of one buffer: per channel a predictor that
// follows the decoded sample, deltas with low bits cleared while the error
// stays within the threshold, and the delta bytes Huffman coded, one tree
// per byte stream.
#include <cstdlib>
#include <vector>

#include "media/sound/audio_compress.h"

namespace media::sound {

namespace {

// The deltas of every frame after the first, byte stream by byte stream in
// the order they are sent: 8-bit mono d; 8-bit stereo L, R; 16-bit mono
// low, high; 16-bit stereo L low, L high, R low, R high.
std::vector<uint8_t> quantised_deltas(const CSFile& stream, std::span<const uint8_t> pcm,
                                      unsigned channels, bool wide, uint64_t frames) {
  const unsigned streams = channels * (wide ? 2 : 1);
  const unsigned frame_bytes = streams;
  std::vector<uint8_t> deltas(size_t((frames - 1) * streams));
  int32_t predictor[2] = {};
  auto sample = [&](uint64_t f, unsigned c) -> int32_t {
    const uint8_t* at = pcm.data() + f * frame_bytes + c * (wide ? 2 : 1);
    return wide ? int32_t(int16_t(uint16_t(at[0] | at[1] << 8))) : int32_t(at[0]);
  };
  for (unsigned c = 0; c < channels; ++c) predictor[c] = sample(0, c);
  const uint32_t width_mask = wide ? 0xFFFF : 0xFF;
  uint8_t* out = deltas.data();
  for (uint64_t f = 1; f < frames; ++f) {
    for (unsigned c = 0; c < channels; ++c) {
      const int32_t s = sample(f, c);
      const uint32_t delta = uint32_t(s - predictor[c]) & width_mask;
      uint32_t q = delta & stream.delta_mask;
      auto rebuilt = [&](uint32_t d) {
        const uint32_t v = (uint32_t(predictor[c]) + d) & width_mask;
        return wide ? int32_t(int16_t(uint16_t(v))) : int32_t(v);
      };
      if (uint32_t(std::abs(rebuilt(q) - s)) > stream.error_threshold) q = delta;
      predictor[c] = rebuilt(q);
      *out++ = uint8_t(q);
      if (wide) *out++ = uint8_t(q >> 8);
    }
  }
  return deltas;
}

}  // namespace

void code_buffer(CSFile& stream, std::span<const uint8_t> pcm) {
  SFile& sound = *stream.sound;
  const unsigned channels = sound.output_channels;
  const bool wide = sound.output_bits == 16;
  const unsigned streams = channels * (wide ? 2 : 1);
  const uint64_t frames = pcm.size() / streams;
  if (frames == 0) return;
  ORXFile* out = stream.output;
  ORXFilePutBits(out, 1u | (channels == 2 ? 2u : 0u) | (wide ? 4u : 0u), 3);

  const std::vector<uint8_t> deltas = quantised_deltas(stream, pcm, channels, wide, frames);
  for (unsigned s = 0; s < streams; ++s) {
    HuffEncoder* encoder = stream.encoders[s];
    HuffInitStats(encoder);
    for (uint64_t i = s; i < deltas.size(); i += streams) HuffAddStat(encoder, deltas[i]);
    // A chunk of one sample frame has no deltas; its trees still get one
    // leaf (delta 0), because the reader always reads a tree after the flag.
    if (frames == 1) HuffAddStat(encoder, 0);
    HuffStartEncode(encoder);  // never too deep: counts are flattened first
  }
  // The first sample frame: right channel first, high byte first.
  for (int c = int(channels) - 1; c >= 0; --c) {
    const uint8_t* at = pcm.data() + unsigned(c) * (wide ? 2 : 1);
    if (wide) ORXFilePutBits(out, at[1], 8);
    ORXFilePutBits(out, at[0], 8);
  }
  for (uint64_t i = 0; i < deltas.size(); ++i) HuffEncode(stream.encoders[i % streams], deltas[i]);
}

}  // namespace media::sound
