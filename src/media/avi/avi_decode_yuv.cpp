// Raw YUV frames through the shared converter, into a 24-bit buffer whose
// first row is the picture's top row (as YUV frames are stored).
#include "media/avi/avi_decode.h"

namespace media::avi {

bool decode_yuv(std::span<const uint8_t> chunk, yuv::Layout layout, FrameBuffer& frame) {
  if (frame.bits != 24) return false;
  const yuv::Destination out{frame.pixels.data(), ptrdiff_t(frame.stride), 3};
  frame.rows_filled = yuv::convert_frame(chunk, layout, frame.width, frame.height, out);
  return frame.rows_filled == frame.height;
}

}  // namespace media::avi
