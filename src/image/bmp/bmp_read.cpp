// loadbmp: uncompressed and bit-field pixels of every supported depth, the
// palette, and the dispatch to the run-length decoder.
//
// A file that ends before its pixels do loads the rows (and whole pixels of
// the last row) that are there; the rest of the area keeps what the image
// held, and the result is -4 so that the caller knows the picture is
// incomplete.
#include <sys/uio.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "image/bmp/bmp_format.h"

namespace image {

namespace {

// An n-bit component widened to 8 bits by repeating its top bits
// (n = 5: v x 8 + v / 4); wider components keep their top 8 bits.
constexpr uint8_t widen(uint32_t v, int n) {
  if (n <= 0) return 0;
  if (n >= 8) return uint8_t(v >> (n - 8));
  uint32_t result = 0;
  for (int shift = 8 - n; shift > -n; shift -= n) result |= shift >= 0 ? v << shift : v >> -shift;
  return uint8_t(result);
}
static_assert(widen(31, 5) == 255 && widen(16, 5) == 132 && widen(1, 1) == 255);
static_assert(widen(5, 3) == 0xB6 && widen(0x3FF, 10) == 255 && widen(63, 6) == 255);

// One component of a 16- or 32-bit pixel: mask, move down, widen.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;  // from the lowest to the highest mask bit
  uint8_t table[256] = {};

  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    width = 32 - std::countl_zero(m) - shift;
    if (width <= 8)
      for (uint32_t v = 0; v < (1u << width); ++v) table[v] = widen(v, width);
  }
  uint8_t take(uint32_t pixel) const {
    const uint32_t v = (pixel & mask) >> shift;
    return width <= 8 ? table[v] : uint8_t(v >> (width - 8));
  }
};

struct Channels {
  Channel red, green, blue;
  explicit Channels(const uint32_t* masks) : red(masks[0]), green(masks[1]), blue(masks[2]) {}
};

void convert_1(const uint8_t* src, int64_t count, uint8_t* row, int32_t left) {
  if (left % 8 == 0) {
    uint8_t* dst = row + left / 8;
    const int64_t whole = count / 8;
    std::memcpy(dst, src, size_t(whole));
    if (const int rest = int(count % 8)) {
      const uint8_t keep = uint8_t(0xFF >> rest);
      dst[whole] = uint8_t((dst[whole] & keep) | (src[whole] & ~keep));
    }
    return;
  }
  for (int64_t x = 0; x < count; ++x) {
    const int bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
    const int64_t d = left + x;
    const uint8_t m = uint8_t(0x80 >> (d & 7));
    row[d >> 3] = bit ? uint8_t(row[d >> 3] | m) : uint8_t(row[d >> 3] & ~m);
  }
}

void convert_4(const uint8_t* src, int64_t count, uint8_t* dst) {
  for (int64_t x = 0; x + 1 < count; x += 2) {
    dst[x] = src[x / 2] >> 4;
    dst[x + 1] = src[x / 2] & 15;
  }
  if (count & 1) dst[count - 1] = src[count / 2] >> 4;
}

void convert_16(const uint8_t* src, int64_t count, uint8_t* dst, const Channels& c) {
  for (int64_t x = 0; x < count; ++x, src += 2, dst += 3) {
    const uint32_t p = le16(src);
    dst[0] = c.blue.take(p);
    dst[1] = c.green.take(p);
    dst[2] = c.red.take(p);
  }
}

void convert_32(const uint8_t* src, int64_t count, uint8_t* dst, const Channels& c) {
  for (int64_t x = 0; x < count; ++x, src += 4, dst += 3) {
    const uint32_t p = le32(src);
    dst[0] = c.blue.take(p);
    dst[1] = c.green.take(p);
    dst[2] = c.red.take(p);
  }
}

// 8- and 24-bit rows straight from the file into the image, many rows to a
// read (the padding and any columns the image does not take go to a scratch
// buffer): the file is read once, in order, without a copy through the
// input's buffer. Returns the stored rows done; a read that comes up short
// (the end of the file) stops at the start of its batch, and the caller's
// row-by-row reading finishes from there.
int64_t read_rows_direct(ImageInput& input, const BmpHeader& header, const BmpTarget& target,
                         int64_t first, int64_t stride, int64_t row_bytes) {
  constexpr int kRowsPerRead = 256;  // two pieces a row, within the system's 1024
  const int64_t gap = stride - row_bytes;
  if (gap < 0 || gap > 4096) return first;  // wide files whose rows the image cuts: row by row
  uint8_t scratch[4096];
  iovec pieces[2 * kRowsPerRead];
  const int64_t last = first + target.rows;
  int64_t stored = first;
  while (stored < last) {
    const int64_t batch = std::min<int64_t>(kRowsPerRead, last - stored);
    int count = 0;
    for (int64_t i = 0; i < batch; ++i) {
      pieces[count++] = {target.row(target.file_row(stored + i)), size_t(row_bytes)};
      if (gap) pieces[count++] = {scratch, size_t(gap)};
    }
    const uint64_t offset = header.pixel_offset + uint64_t(stored * stride);
    const ssize_t got = preadv(input.fd, pieces, count, off_t(offset));
    if (got < 0 || uint64_t(got) < uint64_t(batch * stride)) return stored;
    stored += batch;
  }
  return stored;
}

// Rows of uncompressed (or bit-field) pixels, read in file order.
int load_rows(ImageInput& input, const BmpHeader& header, const BmpTarget& target) {
  const int bits = header.info.bit_count;
  const int64_t stride = dib_pitch(header.info.width, bits);
  const int64_t row_bytes = (int64_t(target.columns) * bits + 7) / 8;
  // 8- and 24-bit rows go straight into the image; the others through a
  // row buffer.
  const bool direct = bits == 8 || bits == 24;
  std::unique_ptr<uint8_t[]> buffer;
  if (!direct) {
    buffer.reset(new (std::nothrow) uint8_t[size_t(row_bytes)]);
    if (!buffer) return ORX_IMAGE_NO_MEMORY;
  }
  const Channels channels(header.masks);
  const int64_t first = header.top_down ? 0 : target.file_height - target.rows;
  const int64_t done = direct ? read_rows_direct(input, header, target, first, stride, row_bytes)
                              : first;
  for (int64_t stored = done; stored < first + target.rows; ++stored) {
    const int32_t r = target.file_row(stored);
    uint8_t* dst = target.row(r);
    input_seek(input, header.pixel_offset + uint64_t(stored * stride));
    const size_t got = input_read(input, direct ? dst : buffer.get(), size_t(row_bytes));
    const int64_t count = std::min<int64_t>(target.columns, int64_t(got) * 8 / bits);
    switch (bits) {
      case 1:
        convert_1(buffer.get(), count, image_row(*target.image, target.image->top + r),
                  target.image->left);
        break;
      case 4:
        convert_4(buffer.get(), count, dst);
        break;
      case 16:
        convert_16(buffer.get(), count, dst, channels);
        break;
      case 32:
        convert_32(buffer.get(), count, dst, channels);
        break;
      default:
        break;
    }
    if (got < size_t(row_bytes)) return ORX_IMAGE_CANNOT_READ;
  }
  return ORX_IMAGE_OK;
}

// The file's palette as blue, green, red, 0 entries.
uint32_t read_palette(ImageInput& input, const BmpHeader& header, uint8_t (&bgr0)[256 * 4]) {
  uint8_t raw[256 * 4];
  const uint32_t entries = header.palette_entries;
  const uint32_t step = header.palette_entry_bytes;
  input_seek(input, header.palette_offset);
  const size_t got = input_read(input, raw, size_t(entries) * step);
  const uint32_t complete = uint32_t(got / step);
  for (uint32_t i = 0; i < complete; ++i) {
    std::memcpy(bgr0 + 4 * i, raw + step * i, 3);
    bgr0[4 * i + 3] = 0;
  }
  return complete;
}

int load(const char* file_name, ImageRecord* image) {
  if (const int code = validate(image, kBits1_8_24)) return code;
  ImageInput input;
  if (!input_open(input, file_name)) return ORX_IMAGE_CANNOT_READ;
  BmpHeader header;
  if (read_bmp_header(input, header) != BmpFault::kNone) return ORX_IMAGE_NOT_BMP;
  const ORXBitmapInfoHeader& info = header.info;
  const int wanted = bmp_image_bits(info.bit_count, info.compression);
  if (!wanted) return ORX_IMAGE_UNSUPPORTED;
  if (image_bits(*image) != wanted) return ORX_IMAGE_BAD_BITS;

  uint8_t palette[256 * 4];
  const uint32_t entries = read_palette(input, header, palette);

  BmpTarget target;
  target.image = image;
  target.file_width = info.width;
  target.file_height = info.height;
  target.columns = std::min(info.width, image->right - image->left + 1);
  target.rows = std::min(info.height, image->bottom - image->top + 1);
  target.top_down = header.top_down;

  const bool rle8 = info.bit_count == 8 && info.compression == 1;
  const bool rle4 = info.bit_count == 4 && info.compression == 2;
  int result;
  if (rle8 || rle4) {
    input_seek(input, header.pixel_offset);
    result = decode_bmp_rle(input, target, rle4);
  } else {
    result = load_rows(input, header, target);
  }
  set_palette(*image, palette, entries);
  return result;
}

}  // namespace

}  // namespace image

extern "C" ORX_API int loadbmp(const char* file_name, ImageRecord* image) {
  try {
    std::lock_guard<std::mutex> hold(image::bmp_lock().mutex);
    return image::load(file_name, image);
  } catch (...) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
