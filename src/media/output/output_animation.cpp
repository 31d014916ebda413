// One animated GIF: each frame is written when it comes, so a long
// animation holds one frame in memory, not all of them.
#include <algorithm>
#include <cstring>

#include "image/gif/gif_writer.h"
#include "media/output/output_state.h"

namespace media::output {

// Delays are in hundredths of a second: each frame ends at its exact time
// rounded down (30 frames/s gives 3, 3, 4, 3, 3, 4 ...), so the total
// matches the frames' length instead of drifting by the rounding of one
// delay repeated. A delay of 0 means "as fast as possible" to many readers:
// every delay is at least 1 (rates above 100 frames/s run long, as they
// always did).
bool put_animation_frame(OutputState& state) {
  OGFile& o = state.pub;
  AnimatedGif& a = *state.animation;
  const ImageRecord& image = o.image;
  a.indices.resize(size_t(o.width) * o.height);
  for (uint32_t y = 0; y < o.height; ++y) {
    const uint8_t* row = o.image_first_row - ptrdiff_t(y) * o.image_stride;
    uint8_t* out = a.indices.data() + size_t(y) * o.width;
    if (o.output_bits == 8) {
      std::memcpy(out, row, o.width);
    } else {
      for (uint32_t x = 0; x < o.width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  std::memset(a.palette, 0, sizeof a.palette);
  for (uint32_t i = 0; i < image.palette_size && i < 256; ++i) {
    a.palette[3 * i + 0] = image.palette[4 * i + 2];
    a.palette[3 * i + 1] = image.palette[4 * i + 1];
    a.palette[3 * i + 2] = image.palette[4 * i + 0];
  }
  image::GifFrame f;
  f.indices = a.indices.data();
  f.width = int32_t(o.width);
  f.height = int32_t(o.height);
  f.stride = ptrdiff_t(o.width);
  f.palette_rgb = std::span<const uint8_t>(a.palette, o.output_bits == 1 ? 6 : 768);
  const uint64_t i = o.frames_written;
  const unsigned __int128 end =
      (unsigned __int128)(i + 1) * 100 * o.rate_denominator / o.rate_numerator;
  const uint64_t delay =
      end > a.shown ? uint64_t(std::min<unsigned __int128>(end - a.shown, 65535)) : 1;
  f.delay = uint16_t(std::max<uint64_t>(delay, 1));
  a.shown += f.delay;
  if (!a.file) {
    const std::string name = file_name(*state.pattern, 0);
    int rc = ORX_IMAGE_OK;
    a.file = image::gif_animation_start(name.c_str(), f, state.options.loop_count, rc);
    return a.file != nullptr;
  }
  return image::gif_animation_put(a.file, f) == ORX_IMAGE_OK;
}

}  // namespace media::output
