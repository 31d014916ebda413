// TGA reading: colour-mapped, true-colour and grey files, raw or run-length
// coded (image types 1, 2, 3, 9, 10, 11), bottom-left or top-left origin.
// True-colour pixels of 16, 24 or 32 bits load into 24-bit images; indices
// and grey levels of 8 bits into 8-bit images. The alpha byte of 32-bit
// files is available on its own for the media input.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "image/image_validate.h"
#include "image/pcx_tga_writers.h"
#include "image/whole_file.h"
#include "orxutil/image.h"
#include "util/bytes.h"

namespace image {

FormatLock& tga_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

constexpr size_t kHeaderSize = 18;

// Caller-settable bounds on a header; the defaults are what an image record
// can hold.
struct TgaLimits {
  int32_t max_width = 32767;
  int32_t max_height = 32767;
};

enum class TgaError {
  ok,
  image_type,       // 0, above 11, or low bits 0 or 4 to 7
  colour_map_type,  // not 0 or 1
  colour_map_bits,  // a colour map of entries other than 15, 16, 24 or 32 bits
  pixel_depth,      // not 8, 16, 24 or 32, or not fitting the image type
  interleave,       // descriptor bits 6 and 7
  width,            // 0 or beyond the limit
  height,           // 0 or beyond the limit
};

enum class Kind { mapped = 1, true_colour = 2, grey = 3 };

struct TgaHeader {
  int32_t id_length = 0;
  int32_t colour_map_type = 0;
  int32_t image_type = 0;
  int32_t map_first = 0;
  int32_t map_length = 0;
  int32_t map_bits = 0;
  int32_t x_origin = 0;
  int32_t y_origin = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t descriptor = 0;
  Kind kind = Kind::true_colour;
  bool run_length = false;
  bool top_down = false;
  int32_t image_bits = 0;
  int32_t pixel_bytes = 0;
  uint64_t map_bytes = 0;  // the colour map's size in the file
};

TgaError parse_header(std::span<const uint8_t, kHeaderSize> bytes, const TgaLimits& limits,
                      TgaHeader& h) {
  const uint8_t* b = bytes.data();
  h.id_length = b[0];
  h.colour_map_type = b[1];
  h.image_type = b[2];
  h.map_first = util::le16(b + 3);
  h.map_length = util::le16(b + 5);
  h.map_bits = b[7];
  h.x_origin = util::le16(b + 8);
  h.y_origin = util::le16(b + 10);
  h.width = util::le16(b + 12);
  h.height = util::le16(b + 14);
  h.depth = b[16];
  h.descriptor = b[17];
  const int low = h.image_type & 7;
  if (h.image_type == 0 || h.image_type > 11 || low == 0 || low >= 4) return TgaError::image_type;
  h.kind = Kind(low);
  h.run_length = (h.image_type & 8) != 0;
  if (h.colour_map_type > 1) return TgaError::colour_map_type;
  if (h.colour_map_type == 1) {
    if (h.map_bits != 15 && h.map_bits != 16 && h.map_bits != 24 && h.map_bits != 32)
      return TgaError::colour_map_bits;
    h.map_bytes = uint64_t(h.map_length) * uint64_t((h.map_bits + 7) / 8);
  }
  if (h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32) return TgaError::pixel_depth;
  // Indices and grey levels are bytes; true colour needs at least 16 bits.
  if ((h.kind == Kind::true_colour) != (h.depth != 8)) return TgaError::pixel_depth;
  if (h.descriptor & 0xC0) return TgaError::interleave;
  if (h.width == 0 || h.width > limits.max_width) return TgaError::width;
  if (h.height == 0 || h.height > limits.max_height) return TgaError::height;
  h.top_down = (h.descriptor & 0x20) != 0;
  h.image_bits = h.kind == Kind::true_colour ? 24 : 8;
  h.pixel_bytes = h.depth / 8;
  return TgaError::ok;
}

int read_header(InputFile& input, const char* name, TgaHeader& h) {
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_READ;
  std::array<uint8_t, kHeaderSize> bytes{};
  if (!read_exact(input, 0, bytes.data(), bytes.size())) return ORX_IMAGE_TGA_VARIANT;
  return parse_header(bytes, TgaLimits{}, h) == TgaError::ok ? ORX_IMAGE_OK : ORX_IMAGE_TGA_VARIANT;
}

// A 5-bit component widened to 8 bits by repeating its top bits.
constexpr uint8_t widen5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

// One colour of 15/16 (x RRRRR GGGGG BBBBB, little-endian), 24 or 32 bits
// as blue, green, red.
void colour_to_bgr(const uint8_t* p, int bytes, uint8_t* bgr) {
  if (bytes == 2) {
    const unsigned v = util::le16(p);
    bgr[0] = widen5(v & 31);
    bgr[1] = widen5(v >> 5 & 31);
    bgr[2] = widen5(v >> 10 & 31);
  } else {
    bgr[0] = p[0];
    bgr[1] = p[1];
    bgr[2] = p[2];
  }
}

enum class Channel { colour, alpha };

// Converts `count` file pixels into image pixels.
void convert(const TgaHeader& h, Channel channel, const uint8_t* src, uint8_t* dst, int32_t count) {
  const size_t n = size_t(count);
  if (channel == Channel::alpha) {
    for (size_t x = 0; x < n; ++x) dst[x] = src[4 * x + 3];
    return;
  }
  switch (h.pixel_bytes) {
    case 1:
    case 3:
      std::memcpy(dst, src, n * size_t(h.pixel_bytes));
      break;
    case 2:
      for (size_t x = 0; x < n; ++x) colour_to_bgr(src + 2 * x, 2, dst + 3 * x);
      break;
    case 4:
      for (size_t x = 0; x < n; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
      }
      break;
  }
}

// Run-length packets; a packet may run on into the next row.
struct PacketReader {
  const uint8_t* p;
  const uint8_t* end;
  size_t pixel_bytes;
  uint32_t left = 0;  // pixels left in the current packet
  bool run = false;
  std::array<uint8_t, 4> value{};

  // Fills a row of `pixels` pixels; returns the pixels filled, fewer only
  // when the data ran out.
  size_t fill(uint8_t* row, size_t pixels) {
    const size_t pb = pixel_bytes;
    size_t pos = 0;
    while (pos < pixels) {
      if (left == 0) {
        if (p == end) break;
        const uint8_t h = *p++;
        left = (h & 0x7F) + 1u;
        run = (h & 0x80) != 0;
        if (run) {
          if (size_t(end - p) < pb) {
            left = 0;
            p = end;
            break;
          }
          std::memcpy(value.data(), p, pb);
          p += pb;
        }
      }
      const size_t n = std::min<size_t>(left, pixels - pos);
      uint8_t* d = row + pos * pb;
      if (run) {
        if (pb == 1) {
          std::memset(d, value[0], n);
        } else {
          for (size_t i = 0; i < n; ++i) std::memcpy(d + i * pb, value.data(), pb);
        }
        pos += n;
        left -= uint32_t(n);
      } else {
        const size_t available = size_t(end - p) / pb;
        const size_t m = std::min(n, available);
        std::memcpy(d, p, m * pb);
        p += m * pb;
        pos += m;
        left -= uint32_t(m);
        if (m < n) {
          p = end;
          break;
        }
      }
    }
    return pos;
  }
};

// The palette of a colour-mapped file: map entry i is palette entry
// first + i; entries below the first are black, entries past 255 dropped.
uint32_t read_colour_map(const TgaHeader& h, const uint8_t* map, size_t map_size,
                         std::array<uint8_t, 256 * 4>& bgr0) {
  const int entry_bytes = (h.map_bits + 7) / 8;
  uint32_t entries = 0;
  for (int32_t i = 0; i < h.map_length; ++i) {
    const int64_t index = int64_t(h.map_first) + i;
    if (index >= 256) break;
    if (uint64_t(i + 1) * uint64_t(entry_bytes) > map_size) break;
    colour_to_bgr(map + size_t(i) * size_t(entry_bytes), entry_bytes == 2 ? 2 : 3,
                  &bgr0[4 * size_t(index)]);
    entries = uint32_t(index + 1);
  }
  return entries;
}

void put_grey_ramp(ImageRecord& image) {
  std::array<uint8_t, 256 * 4> bgr0{};
  for (uint32_t i = 0; i < 256; ++i) bgr0[4 * i] = bgr0[4 * i + 1] = bgr0[4 * i + 2] = uint8_t(i);
  set_palette(image, bgr0.data(), 256);
}

int load(const char* name, ImageRecord* image, Channel channel) {
  if (const int rc = validate(image, kBits8_24)) return rc;
  InputFile input;
  TgaHeader h;
  if (const int rc = read_header(input, name, h)) return rc;
  if (channel == Channel::alpha &&
      (h.kind != Kind::true_colour || h.depth != 32 || (h.descriptor & 0x0F) != 8))
    return ORX_IMAGE_TGA_VARIANT;
  const int wanted_bits = channel == Channel::alpha ? 8 : h.image_bits;
  if (image_bits(*image) != wanted_bits) return ORX_IMAGE_BAD_BITS;

  // The identification field, the colour map and the pixels, no more than
  // the worst case of the pixels' coding can use.
  const uint64_t map_offset = kHeaderSize + uint64_t(h.id_length);
  const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
  const uint64_t most = pixels * uint64_t(h.pixel_bytes + (h.run_length ? 1 : 0));
  FileBytes data;
  if (!read_bytes(input, map_offset, h.map_bytes + most, data))
    return data.data.get() ? ORX_IMAGE_CANNOT_READ : ORX_IMAGE_NO_MEMORY;
  const uint8_t* begin = data.data.get();
  const uint8_t* const end = begin + data.size;
  const size_t map_size = size_t(std::min<uint64_t>(h.map_bytes, data.size));
  const uint8_t* p = begin + map_size;

  const int32_t columns = std::min(h.width, image->right - image->left + 1);
  const int32_t rows = std::min(h.height, image->bottom - image->top + 1);
  const size_t row_bytes = size_t(h.width) * size_t(h.pixel_bytes);
  const size_t out_pixel = channel == Channel::alpha ? 1 : size_t(h.pixel_bytes == 1 ? 1 : 3);
  std::vector<uint8_t> row;
  try {
    row.resize(row_bytes);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
  PacketReader packets{p, end, size_t(h.pixel_bytes)};
  for (int32_t r = 0; r < h.height; ++r) {
    // Stream row r is file row r from the top in a top-left file, from the
    // bottom otherwise; only file rows inside the area are converted.
    const int32_t file_row = h.top_down ? r : h.height - 1 - r;
    const bool wanted = file_row < rows;
    if (h.top_down && file_row >= rows) break;
    const uint8_t* source = nullptr;
    bool complete = true;
    if (h.run_length) {
      const size_t filled = packets.fill(row.data(), size_t(h.width));
      if (filled == 0) break;
      complete = filled == size_t(h.width);
      if (!complete)
        std::memset(row.data() + filled * size_t(h.pixel_bytes), 0,
                    row_bytes - filled * size_t(h.pixel_bytes));
      source = row.data();
    } else if (size_t(end - p) >= row_bytes) {
      source = p;
      p += row_bytes;
    } else {
      if (p == end) break;
      const size_t have = size_t(end - p);
      std::memcpy(row.data(), p, have);
      std::memset(row.data() + have, 0, row_bytes - have);
      p = end;
      complete = false;
      source = row.data();
    }
    if (wanted) {
      uint8_t* dst = image_row(*image, image->top + file_row) + size_t(image->left) * out_pixel;
      convert(h, channel, source, dst, columns);
    }
    if (!complete) break;
  }

  if (channel == Channel::alpha || h.kind == Kind::grey) {
    put_grey_ramp(*image);
  } else if (h.kind == Kind::mapped) {
    std::array<uint8_t, 256 * 4> bgr0{};
    const uint32_t entries = h.colour_map_type == 1 ? read_colour_map(h, begin, map_size, bgr0) : 0;
    if (entries)
      set_palette(*image, bgr0.data(), entries);
    else
      put_grey_ramp(*image);  // indices without a map: read them as grey levels
  }
  return ORX_IMAGE_OK;
}

}  // namespace
}  // namespace image

using namespace image;

int loadtga_alpha(const char* name, ImageRecord* alpha8) {
  std::lock_guard guard(tga_lock().mutex);
  return load(name, alpha8, Channel::alpha);
}

extern "C" {

ORX_API int tgainfo(const char* file_name, TgaInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(tga_lock().mutex);
  InputFile input;
  TgaHeader h;
  if (const int rc = read_header(input, file_name, h)) return rc;
  info->id_length = h.id_length;
  info->width = h.width;
  info->height = h.height;
  info->colour_map_type = h.colour_map_type;
  info->image_type = h.image_type;
  info->colour_map_entry_bits = h.map_bits;
  info->x_origin = h.x_origin;
  info->y_origin = h.y_origin;
  info->pixel_depth = h.depth;
  info->alpha_bits = h.descriptor & 0x0F;
  info->origin = (h.descriptor >> 4) & 3;
  info->interleave = (h.descriptor >> 6) & 3;
  info->image_bits = h.image_bits;
  return ORX_IMAGE_OK;
}

ORX_API int loadtga(const char* file_name, ImageRecord* image) {
  std::lock_guard guard(tga_lock().mutex);
  return load(file_name, image, Channel::colour);
}

}  // extern "C"
