// JPEG-compressed strips (new style, and the old style's stream of tag
// 513), decoded by the JPEG decoder with the tables of tag 347 ahead of the
// strip's own. RGB-coded strips (photometric 2) are taken as red, green and
// blue unless an Adobe segment says the samples were transformed.
#include <cstring>

#include "image/jpeg/jpeg.h"
#include "image/tiff/tiff_codecs.h"

namespace image::tiff {

namespace {

// An APP14 segment naming "Adobe" among the markers before the first scan.
bool has_adobe_segment(std::span<const uint8_t> data) {
  for (size_t at = 2; at + 9 <= data.size();) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xDA || marker == 0xD9) return false;  // the scan starts: no more segments
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (marker == 0xEE && length >= 7 && std::memcmp(&data[at + 4], "Adobe", 5) == 0) return true;
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

}  // namespace

Decode decode_jpeg_strip(const JpegStrip& strip, std::span<uint8_t> out) {
  if (strip.components != 1 && strip.components != 3) return Decode::unsupported;
  const uint64_t row_bytes = uint64_t(strip.width) * uint64_t(strip.components);
  if (row_bytes == 0 || strip.rows == 0 || out.size() < row_bytes * strip.rows)
    return Decode::corrupt;
  JpegDecodeRequest request;
  request.data = strip.data;
  request.tables = strip.tables;
  // Readers of TIFF files interpolate subsampled chrominance; repeating it
  // would shift colours along every edge.
  request.smooth_chroma = true;
  if (strip.components == 3)
    request.colour = strip.rgb_coded && !has_adobe_segment(strip.data) ? JpegColour::none
                     : strip.rgb_coded                                 ? JpegColour::automatic
                                                                       : JpegColour::ycbcr;
  JpegDestination destination;
  destination.top_row = out.data();
  destination.stride = ptrdiff_t(row_bytes);
  destination.width = int32_t(strip.width);
  destination.height = int32_t(strip.rows);
  destination.pixels = strip.components == 1 ? JpegPixels::grey : JpegPixels::rgb;
  JpegDecodeReport report;
  const int result = jpeg_decode(request, destination, &report);
  if (result == ORX_IMAGE_BAD_BITS)
    return Decode::unsupported;  // the strip's components differ from the tags'
  if (result != 0 || report.truncated) return Decode::corrupt;
  // A strip smaller than the tags say leaves the rest of it as it was: damage.
  if (uint32_t(report.width) < strip.width || uint32_t(report.height) < strip.rows)
    return Decode::corrupt;
  return Decode::ok;
}

}  // namespace image::tiff
