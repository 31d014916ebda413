// Deflate strips through the library's own inflate.
#include "image/inflate.h"
#include "image/tiff/tiff_codecs.h"

namespace image::tiff {

Decode deflate_decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
  size_t written = 0;
  const InflateStatus status = zlib_inflate(in, out, written);
  if (written == out.size() &&
      (status == InflateStatus::done || status == InflateStatus::more_output))
    return Decode::ok;
  // What was inflated before the fault stays; a stream that ends before
  // the strip is full is as damaged as a broken one.
  return Decode::corrupt;
}

}  // namespace image::tiff
