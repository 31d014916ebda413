// PCX reading: the 128-byte header, run-length coded scan lines and the
// palettes (header, end of file, or the 16-colour default).
//
// Supported plane layouts: 1 plane of 1 bit (1-bit image), 1 plane of 2 bits
// and 2 planes of 1 bit (4 colours, as CGA pictures are stored; 8-bit image),
// 1 plane of 4 bits (8-bit image, one index per byte), 1 plane of 8 bits
// (8-bit image), 4 planes of 1 bit (16 colours combined into indices of an
// 8-bit image) and 3 planes of 8 bits (24-bit image).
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

FormatLock& pcx_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kEndPaletteSize = 769;  // 12, then 256 entries of red, green, blue
constexpr uint8_t kEndPaletteMark = 12;

// Caller-settable bounds on a header; the defaults are the format's own.
struct PcxLimits {
  int32_t max_width = 65536;
  int32_t max_height = 65536;
};

enum class PcxError {
  ok,
  manufacturer,    // not 10
  encoding,        // not 1 (run-length)
  layout,          // bits and planes not one of the supported layouts
  window,          // xmax < xmin or ymax < ymin, or beyond the limits
  bytes_per_line,  // 0, or too few for the width
};

enum class Layout { mono, pairs, planar4, nibbles, bytes, planar16, rgb };

struct PcxHeader {
  int32_t version = 0;
  int32_t bits = 0;
  int32_t planes = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes_per_line = 0;
  int32_t palette_info = 0;
  int32_t image_bits = 0;
  Layout layout = Layout::bytes;
  const uint8_t* palette16 = nullptr;  // 16 entries of red, green, blue in the header
};

PcxError parse_header(std::span<const uint8_t, kHeaderSize> bytes, const PcxLimits& limits,
                      PcxHeader& h) {
  const uint8_t* b = bytes.data();
  if (b[0] != 10) return PcxError::manufacturer;
  if (b[2] != 1) return PcxError::encoding;
  h.version = b[1];
  h.bits = b[3];
  h.planes = b[65];
  if (h.planes == 1 && h.bits == 1) {
    h.layout = Layout::mono, h.image_bits = 1;
  } else if (h.planes == 1 && h.bits == 2) {
    h.layout = Layout::pairs, h.image_bits = 8;
  } else if (h.planes == 2 && h.bits == 1) {
    h.layout = Layout::planar4, h.image_bits = 8;
  } else if (h.planes == 1 && h.bits == 4) {
    h.layout = Layout::nibbles, h.image_bits = 8;
  } else if (h.planes == 1 && h.bits == 8) {
    h.layout = Layout::bytes, h.image_bits = 8;
  } else if (h.planes == 4 && h.bits == 1) {
    h.layout = Layout::planar16, h.image_bits = 8;
  } else if (h.planes == 3 && h.bits == 8) {
    h.layout = Layout::rgb, h.image_bits = 24;
  } else {
    return PcxError::layout;
  }
  const int32_t xmin = util::le16(b + 4), ymin = util::le16(b + 6), xmax = util::le16(b + 8),
                ymax = util::le16(b + 10);
  if (xmax < xmin || ymax < ymin) return PcxError::window;
  h.width = xmax - xmin + 1;
  h.height = ymax - ymin + 1;
  if (h.width > limits.max_width || h.height > limits.max_height) return PcxError::window;
  h.bytes_per_line = util::le16(b + 66);
  if (h.bytes_per_line == 0 || int64_t(h.bytes_per_line) * 8 < int64_t(h.width) * h.bits)
    return PcxError::bytes_per_line;
  h.palette_info = util::le16(b + 68);
  h.palette16 = b + 16;
  return PcxError::ok;
}

// Reads and checks the header: 0 or -4 / -16.
int read_header(InputFile& input, const char* name, std::array<uint8_t, kHeaderSize>& bytes,
                PcxHeader& h) {
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_READ;
  if (!read_exact(input, 0, bytes.data(), bytes.size())) return ORX_IMAGE_NOT_PCX;
  return parse_header(bytes, PcxLimits{}, h) == PcxError::ok ? ORX_IMAGE_OK : ORX_IMAGE_NOT_PCX;
}

// The run-length decoder; its state survives the end of a scan line, since a
// run may continue into the next one.
struct RleReader {
  const uint8_t* p;
  const uint8_t* end;
  uint32_t run = 0;
  uint8_t value = 0;

  // Fills `line` and returns the bytes filled: fewer than its size only
  // when the data ran out.
  size_t fill(uint8_t* line, size_t size) {
    size_t pos = 0;
    const uint8_t* q = p;
    const uint8_t* const e = end;
    while (pos < size) {
      if (run) {
        const size_t n = std::min<size_t>(run, size - pos);
        std::memset(line + pos, value, n);
        pos += n;
        run -= uint32_t(n);
        continue;
      }
      // Literal bytes are the common case of photographic data: copy them
      // without going round the run test.
      while (pos < size && q != e && *q <= 192) line[pos++] = *q++;
      if (pos == size || q == e) break;
      const uint8_t count = *q++ & 0x3F;
      if (q == e) break;
      run = count;
      value = *q++;
    }
    p = q;
    return pos;
  }
};

void copy_bits(const uint8_t* src, uint8_t* dst, int32_t dst_bit, int32_t count) {
  if (dst_bit % 8 == 0) {
    dst += dst_bit / 8;
    const int32_t whole = count / 8;
    std::memcpy(dst, src, size_t(whole));
    if (const int rest = count % 8) {
      const uint8_t mask = uint8_t(0xFF00 >> rest);
      dst[whole] = uint8_t((dst[whole] & ~mask) | (src[whole] & mask));
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int bit = (src[i >> 3] >> (7 - (i & 7))) & 1;
    const int32_t d = dst_bit + i;
    const uint8_t mask = uint8_t(0x80 >> (d & 7));
    dst[d >> 3] = uint8_t(bit ? dst[d >> 3] | mask : dst[d >> 3] & ~mask);
  }
}

// Puts one decoded scan line into the image row at the area's left column.
void put_row(const PcxHeader& h, const uint8_t* line, uint8_t* row, int32_t left, int32_t columns) {
  const size_t bpl = size_t(h.bytes_per_line);
  switch (h.layout) {
    case Layout::mono:
      copy_bits(line, row, left, columns);
      break;
    case Layout::pairs: {  // four pixels a byte, the first in the high bits
      uint8_t* d = row + left;
      for (int32_t x = 0; x < columns; ++x) d[x] = uint8_t((line[x >> 2] >> (6 - 2 * (x & 3))) & 3);
      break;
    }
    case Layout::planar4: {  // the first plane gives bit 0, the second bit 1
      uint8_t* d = row + left;
      for (int32_t x = 0; x < columns; ++x) {
        const int shift = 7 - (x & 7);
        const size_t i = size_t(x >> 3);
        d[x] = uint8_t(((line[i] >> shift) & 1) | ((line[i + bpl] >> shift) & 1) << 1);
      }
      break;
    }
    case Layout::nibbles: {
      uint8_t* d = row + left;
      for (int32_t x = 0; x < columns; ++x)
        d[x] = uint8_t((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
      break;
    }
    case Layout::bytes:
      std::memcpy(row + left, line, size_t(columns));
      break;
    case Layout::planar16: {
      uint8_t* d = row + left;
      for (int32_t x = 0; x < columns; ++x) {
        const int shift = 7 - (x & 7);
        const size_t i = size_t(x >> 3);
        d[x] = uint8_t(((line[i] >> shift) & 1) | ((line[i + bpl] >> shift) & 1) << 1 |
                       ((line[i + 2 * bpl] >> shift) & 1) << 2 |
                       ((line[i + 3 * bpl] >> shift) & 1) << 3);
      }
      break;
    }
    case Layout::rgb: {
      uint8_t* d = row + size_t(left) * 3;
      const uint8_t* r = line;
      const uint8_t* g = line + bpl;
      const uint8_t* b = line + 2 * bpl;
      for (int32_t x = 0; x < columns; ++x) {
        d[3 * x] = b[x];
        d[3 * x + 1] = g[x];
        d[3 * x + 2] = r[x];
      }
      break;
    }
  }
}

// The default palette of 16-colour files without one (red, green, blue).
constexpr uint8_t kDefault16[16][3] = {
    {0, 0, 0},     {0, 0, 168},     {0, 168, 0},    {0, 168, 168},   {168, 0, 0},   {168, 0, 168},
    {168, 84, 0},  {168, 168, 168}, {84, 84, 84},   {84, 84, 252},   {84, 252, 84}, {84, 252, 252},
    {252, 84, 84}, {252, 84, 252},  {252, 252, 84}, {252, 252, 252},
};

// Entries of the default 16 that a CGA shows in its four-colour mode.
constexpr uint8_t kCgaDefault[4] = {0, 11, 13, 15};

bool all_equal(const uint8_t* bgr0, uint32_t entries) {
  for (uint32_t i = 1; i < entries; ++i)
    if (std::memcmp(bgr0, bgr0 + 4 * i, 3) != 0) return false;
  return true;
}

void rgb_to_bgr0(const uint8_t* rgb, uint32_t entries, uint8_t* bgr0) {
  for (uint32_t i = 0; i < entries; ++i) {
    bgr0[4 * i] = rgb[3 * i + 2];
    bgr0[4 * i + 1] = rgb[3 * i + 1];
    bgr0[4 * i + 2] = rgb[3 * i];
    bgr0[4 * i + 3] = 0;
  }
}

// Chooses the palette of the file and puts it into the image.
void put_palette(const PcxHeader& h, const uint8_t* end_palette, ImageRecord& image) {
  if (h.layout == Layout::rgb) return;
  std::array<uint8_t, 256 * 4> bgr0{};
  uint32_t entries = 0;
  if (h.version == 2 || h.version == 5) {
    if (h.layout == Layout::bytes && end_palette) {
      entries = 256;
      rgb_to_bgr0(end_palette + 1, entries, bgr0.data());
    } else {
      entries = std::min(16u, 1u << (h.bits * h.planes));
      rgb_to_bgr0(h.palette16, entries, bgr0.data());
    }
  }
  // Two or four equal entries are a writer's placeholder, not a palette.
  const bool four = h.layout == Layout::pairs || h.layout == Layout::planar4;
  if ((entries == 2 || (entries == 4 && four)) && all_equal(bgr0.data(), entries)) entries = 0;
  const bool sixteen = h.layout == Layout::nibbles || h.layout == Layout::planar16;
  if (entries == 0 && sixteen) {
    entries = 16;
    rgb_to_bgr0(&kDefault16[0][0], entries, bgr0.data());
  }
  if (entries == 0 && four) {
    // The colours a CGA shows by default in its four-colour mode: black,
    // light cyan, light magenta, white.
    entries = 4;
    for (uint32_t i = 0; i < 4; ++i) rgb_to_bgr0(kDefault16[kCgaDefault[i]], 1, &bgr0[4 * i]);
  }
  if (entries == 0) {
    // No palette: the grey ramp of the image's depth.
    const int bits = image_bits(image);
    entries = 1u << bits;
    const uint32_t step = uint32_t(grey_step(bits));
    for (uint32_t i = 0; i < entries; ++i)
      bgr0[4 * i] = bgr0[4 * i + 1] = bgr0[4 * i + 2] = uint8_t(i * step);
  }
  set_palette(image, bgr0.data(), entries);
}

int load(const char* name, ImageRecord* image) {
  if (const int rc = validate(image, kBits1_8_24)) return rc;
  InputFile input;
  std::array<uint8_t, kHeaderSize> header_bytes{};
  PcxHeader h;
  if (const int rc = read_header(input, name, header_bytes, h)) return rc;
  if (h.image_bits != image_bits(*image)) return ORX_IMAGE_BAD_BITS;

  // The 256-colour palette at the end of the file; when it is there, the
  // pixel data ends before it.
  std::array<uint8_t, kEndPaletteSize> end_palette{};
  bool has_end_palette = false;
  uint64_t data_end = input.size;
  if (h.layout == Layout::bytes && (h.version == 2 || h.version == 5) &&
      input.size >= kHeaderSize + kEndPaletteSize) {
    has_end_palette =
        read_exact(input, input.size - kEndPaletteSize, end_palette.data(), end_palette.size()) &&
        end_palette[0] == kEndPaletteMark;
    if (has_end_palette) data_end = input.size - kEndPaletteSize;
  }

  const int32_t columns = std::min(h.width, image->right - image->left + 1);
  const int32_t rows = std::min(h.height, image->bottom - image->top + 1);
  const uint64_t line_size = uint64_t(h.bytes_per_line) * uint64_t(h.planes);
  // Every coded pair yields at least one byte, so no more than twice the
  // decoded size is ever needed.
  FileBytes data;
  if (!read_bytes(input, kHeaderSize, std::min(data_end - kHeaderSize, 2 * line_size * rows), data))
    return data.data.get() ? ORX_IMAGE_CANNOT_READ : ORX_IMAGE_NO_MEMORY;

  std::vector<uint8_t> line;
  try {
    line.resize(line_size);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
  RleReader rle{data.data.get(), data.data.get() + data.size};
  for (int32_t y = 0; y < rows; ++y) {
    const size_t filled = rle.fill(line.data(), line.size());
    if (filled == 0) break;
    // A truncated file: the part of the line that is there loads.
    if (filled < line.size()) std::memset(line.data() + filled, 0, line.size() - filled);
    put_row(h, line.data(), image_row(*image, image->top + y), image->left, columns);
    if (filled < line.size()) break;
  }
  put_palette(h, has_end_palette ? end_palette.data() : nullptr, *image);
  return ORX_IMAGE_OK;
}

}  // namespace
}  // namespace image

using namespace image;

extern "C" {

ORX_API int pcxinfo(const char* file_name, PcxInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(pcx_lock().mutex);
  InputFile input;
  std::array<uint8_t, kHeaderSize> bytes{};
  PcxHeader h;
  if (const int rc = read_header(input, file_name, bytes, h)) return rc;
  info->version = h.version;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.bits;
  info->planes = h.planes;
  info->bytes_per_line = h.bytes_per_line;
  info->palette_info = h.palette_info;
  info->image_bits = h.image_bits;
  return ORX_IMAGE_OK;
}

ORX_API int loadpcx(const char* file_name, ImageRecord* image) {
  std::lock_guard guard(pcx_lock().mutex);
  return load(file_name, image);
}

}  // extern "C"
