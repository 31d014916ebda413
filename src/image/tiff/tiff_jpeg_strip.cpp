// JPEG-compressed strips. The JPEG decoder is not part of the library yet,
// so these strips are refused as an unsupported compression.
#include "image/tiff/tiff_codecs.h"

namespace image::tiff {

Decode decode_jpeg_strip(const JpegStrip&, std::span<uint8_t>) { return Decode::unsupported; }

}  // namespace image::tiff
