// Placeholder until the audio decoder lands: no track has a decoder.
#include "dorn/track_audio.h"

namespace dorn {

TrackDecoder* track_decoder_create(uint32_t) { return nullptr; }
void track_decoder_destroy(TrackDecoder*) {}
void track_decoder_reset(TrackDecoder*) {}
size_t track_decoder_decode(TrackDecoder*, std::span<const uint8_t>, std::span<uint8_t>) {
  return 0;
}

}  // namespace dorn
