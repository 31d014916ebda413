// The audio decoder of Dorn tracks (the transform coding). A track whose
// format word names no coding, or a rate of 0, gets no decoder and the
// container skips its packets as it skips those of unopened tracks.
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
// Decodes the audio frames of one packet until `pcm` is full (the last
// frame cut); returns the bytes produced, fewer when the packet ends first.
// A frame that runs past the packet decodes as silence.
size_t track_decoder_decode(TrackDecoder* decoder, std::span<const uint8_t> frames,
                            std::span<uint8_t> pcm);
// Packets in which a frame ran past the end, so far: the caller warns once.
uint64_t track_decoder_damaged(const TrackDecoder* decoder);

}  // namespace dorn
