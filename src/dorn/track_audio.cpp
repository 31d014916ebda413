// The audio decoder of a Dorn track, from the track's format word.
#include "dorn/track_audio.h"

#include <new>

#include "dorn/audio/decoder.h"
#include "orxutil/dorn.h"

namespace dorn {

struct TrackDecoder {
  audio::Decoder* decoder = nullptr;
  uint64_t damaged_frames = 0;
};

TrackDecoder* track_decoder_create(uint32_t format) {
  if (!(format & (DORN_AUDIO_DCT | DORN_AUDIO_DFT))) return nullptr;
  // Both coding bits: the real DFT wins, as the interleaved form is the one
  // the DFT bit alone names and the DCT bit is its per-channel variant.
  const uint32_t flags = format & DORN_AUDIO_DFT ? 0 : audio::kPerChannel;
  const uint32_t channels = format & DORN_AUDIO_STEREO ? 2 : 1;
  audio::Decoder* decoder = audio::decoder_create(format & DORN_AUDIO_RATE_MASK, channels, flags);
  if (!decoder) return nullptr;
  auto* track = new (std::nothrow) TrackDecoder;
  if (!track) {
    audio::decoder_destroy(decoder);
    return nullptr;
  }
  track->decoder = decoder;
  return track;
}

void track_decoder_destroy(TrackDecoder* decoder) {
  if (!decoder) return;
  audio::decoder_destroy(decoder->decoder);
  delete decoder;
}

void track_decoder_reset(TrackDecoder* decoder) {
  if (decoder) audio::decoder_reset(decoder->decoder);
}

size_t track_decoder_decode(TrackDecoder* decoder, std::span<const uint8_t> frames,
                            std::span<uint8_t> pcm) {
  if (!decoder) return 0;
  bool damaged = false;
  const size_t done = audio::decoder_fill(decoder->decoder, frames, pcm, &damaged);
  if (damaged) ++decoder->damaged_frames;
  return done;
}

uint64_t track_decoder_damaged(const TrackDecoder* decoder) {
  return decoder ? decoder->damaged_frames : 0;
}

}  // namespace dorn
