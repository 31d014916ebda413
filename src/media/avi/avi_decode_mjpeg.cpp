// Motion JPEG frames: each chunk one JPEG picture. Many writers leave the
// Huffman tables out of every frame and rely on the standard ones; those
// are supplied as a tables stream the frame's own tables replace.
#include <vector>

#include "image/jpeg/jpeg.h"
#include "image/jpeg/jpeg_tables.h"
#include "media/avi/avi_decode.h"

namespace media::avi {

namespace {

const std::vector<uint8_t>& standard_tables() {
  static const std::vector<uint8_t> tables = [] {
    using namespace image::jpeg;
    std::vector<uint8_t> out{0xFF, 0xD8};
    auto put = [&](int kind, int number, const HuffmanDefinition& definition) {
      const size_t length = 2 + 1 + 16 + size_t(definition.symbol_count);
      out.insert(out.end(), {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length)});
      out.push_back(uint8_t(kind << 4 | number));
      out.insert(out.end(), definition.counts, definition.counts + 16);
      out.insert(out.end(), definition.symbols, definition.symbols + definition.symbol_count);
    };
    put(0, 0, kDcLuminance);
    put(1, 0, kAcLuminance);
    put(0, 1, kDcChrominance);
    put(1, 1, kAcChrominance);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
  }();
  return tables;
}

}  // namespace

bool decode_mjpeg(std::span<const uint8_t> chunk, FrameBuffer& frame) {
  if (frame.bits != 24 || frame.height == 0) return false;
  image::JpegDecodeRequest request;
  request.data = chunk;
  request.tables = standard_tables();
  image::JpegDestination destination;
  destination.top_row = frame.pixels.data() + (frame.height - 1) * frame.stride;
  destination.stride = -ptrdiff_t(frame.stride);
  destination.width = int32_t(frame.width);
  destination.height = int32_t(frame.height);
  destination.pixels = image::JpegPixels::bgr;
  image::JpegDecodeReport report;
  const int result = image::jpeg_decode(request, destination, &report);
  // A grey picture is one component: decoded as colour it needs the grey
  // spread over blue, green and red, which the decoder refuses (-26).
  if (result == -26) {
    std::vector<uint8_t> grey(size_t(frame.width) * frame.height);
    destination.top_row = grey.data();
    destination.stride = ptrdiff_t(frame.width);
    destination.pixels = image::JpegPixels::grey;
    if (image::jpeg_decode(request, destination, &report) != 0) return false;
    for (uint32_t y = 0; y < frame.height; ++y) {
      uint8_t* row = frame.pixels.data() + (frame.height - 1 - y) * frame.stride;
      for (uint32_t x = 0; x < frame.width; ++x)
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[size_t(y) * frame.width + x];
    }
    return !report.truncated;
  }
  return result == 0 && !report.truncated;
}

}  // namespace media::avi
