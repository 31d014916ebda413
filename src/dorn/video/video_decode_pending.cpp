// Placeholder until the frame decoder lands: no decoder is made, so every
// Dorn frame is refused.
#include "dorn/video/video_decode.h"

namespace dorn {

VideoDecoder* video_decoder_create(const FrameGeometry&) { return nullptr; }
void video_decoder_destroy(VideoDecoder*) {}
FrameStatus video_decode_frame(VideoDecoder*, std::span<const uint8_t>, const PlaneSet&,
                               const PlaneSet&, std::span<uint8_t>) {
  return FrameStatus::rejected;
}

}  // namespace dorn
