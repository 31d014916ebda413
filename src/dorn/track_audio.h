// The slot for the audio decoder of Dorn tracks. Until it lands,
// track_decoder_create gives no decoder and the container skips the
// packets of opened tracks as it skips those of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorn {

struct TrackDecoder;

// A decoder for a track's audio format word; null when there is none.
TrackDecoder* track_decoder_create(uint32_t format);
void track_decoder_destroy(TrackDecoder* decoder);
// Forgets the overlap kept from the previous frame: called on every jump,
// so a rewound frame is not cross-faded with an unrelated tail.
void track_decoder_reset(TrackDecoder* decoder);
// Decodes the audio frames of one packet until `pcm` is full; returns the
// bytes produced.
size_t track_decoder_decode(TrackDecoder* decoder, std::span<const uint8_t> frames,
                            std::span<uint8_t> pcm);

}  // namespace dorn
