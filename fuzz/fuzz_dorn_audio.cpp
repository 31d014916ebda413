// The transform audio decoder on arbitrary packets. Byte 0 chooses the
// stream (rate, channels, transform form) and the mode: decode the rest as
// coded frames into a PCM area sized by bytes 1-2, or take the rest as PCM,
// encode it at quality byte 1 and require the decoder to read every frame
// back exactly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"

using namespace dorn::audio;

namespace {

constexpr std::array<uint32_t, 8> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t rate = kRates[data[0] & 7];
  const uint32_t channels = data[0] & 8 ? 2 : 1;
  const bool per_channel = data[0] & 16;
  const bool encode = data[0] & 32;
  const std::span<const uint8_t> rest(data + 3, size - 3);
  std::unique_ptr<Decoder, void (*)(Decoder*)> dec(
      decoder_create(rate, channels, per_channel ? kPerChannel : 0), decoder_destroy);
  if (!dec) __builtin_trap();

  if (!encode) {
    std::vector<uint8_t> pcm(size_t(data[1] | data[2] << 8) * 4);
    bool damaged = false;
    const size_t n = decoder_fill(dec.get(), rest, pcm, &damaged);
    if (n > pcm.size()) __builtin_trap();
    return 0;
  }

  std::unique_ptr<Encoder, void (*)(Encoder*)> enc(encoder_create(rate, channels, per_channel),
                                                   encoder_destroy);
  if (!enc) __builtin_trap();
  const int quality = data[1] % 100;
  for (size_t at = 0; at < rest.size();) {
    const std::span<uint8_t> area = encoder_input(enc.get());
    const size_t count = std::min(area.size(), rest.size() - at);
    std::copy(rest.begin() + at, rest.begin() + at + count, area.begin());
    at += count;
    const EncodedFrame e = encoder_frame(enc.get(), quality, count);
    const DecodedFrame d = decoder_frame(dec.get(), e.bytes);
    if (!d.ok || d.used != e.bytes.size() || d.pcm.size() != e.pcm_bytes) __builtin_trap();
    if (e.sound_bytes > e.pcm_bytes) __builtin_trap();
  }
  return 0;
}
