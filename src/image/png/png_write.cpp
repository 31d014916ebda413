// PNG writing: the kind of file follows the image (RGB, 16-bit grey, grey,
// palette), rows are filtered (adaptively unless asked otherwise), deflated
// (at level 6 unless asked otherwise) and written as IDAT chunks of 8192 bytes, through a temporary
// file so that a failed write leaves any old file as it was.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/png/png.h"
#include "image/png/png_filter.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image {
namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
constexpr size_t kDataChunkBytes = 8192;
constexpr uint32_t kPixelsPerMetre = 11812;  // 300 dots per inch

// Writes one chunk; false on a short write.
bool write_chunk(FILE* file, const char* type, const uint8_t* data, size_t length) {
  uint8_t head[8];
  util::store_be32(head, uint32_t(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (length) crc = crc32(crc, data, uInt(length));
  uint8_t tail[4];
  util::store_be32(tail, uint32_t(crc));
  return std::fwrite(head, 1, 8, file) == 8 &&
         (length == 0 || std::fwrite(data, 1, length, file) == length) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

struct Kind {
  int colour_type;  // 0 grey, 2 RGB, 3 palette
  int depth;
  bool grey_values;  // an 8-bit image written as the grey of each entry
};

// An 8-bit image is grey only when it says so and every entry of its
// palette really is grey.
bool palette_is_grey(const ImageRecord& image) {
  if (!(image.flags & ORX_IMAGE_GREY)) return false;
  for (uint32_t i = 0; i < image.palette_size; ++i) {
    const uint8_t* e = image.palette + 4 * i;
    if (e[0] != e[1] || e[1] != e[2]) return false;
  }
  return true;
}

struct Pass {
  uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole{0, 0, 1, 1};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

constexpr int64_t pass_count(int64_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// The file's bytes of one pass row: `count` pixels from image column
// `x` on, `dx` apart, of image row `y`.
void gather_row(const ImageRecord& image, const Kind& kind, int64_t y, int64_t x, uint32_t dx,
                int64_t count, uint8_t* out) {
  const uint8_t* row = image_row(image, int32_t(y));
  switch (image_bits(image)) {
    case 24:
      for (int64_t i = 0; i < count; ++i, x += dx) {
        const uint8_t* p = row + 3 * x;
        out[3 * i] = p[2], out[3 * i + 1] = p[1], out[3 * i + 2] = p[0];
      }
      break;
    case 16:
      for (int64_t i = 0; i < count; ++i, x += dx) {
        const uint8_t* p = row + 2 * x;  // little-endian in memory
        out[2 * i] = p[1], out[2 * i + 1] = p[0];
      }
      break;
    case 8:
      if (kind.grey_values) {
        // Indices past the palette have no grey: they are written as 0.
        for (int64_t i = 0; i < count; ++i, x += dx) {
          const uint8_t index = row[x];
          out[i] = index < image.palette_size ? image.palette[4 * index + 1] : 0;
        }
      } else if (dx == 1) {
        std::memcpy(out, row + x, size_t(count));
      } else {
        for (int64_t i = 0; i < count; ++i, x += dx) out[i] = row[x];
      }
      break;
    default:
      std::memset(out, 0, size_t((count + 7) / 8));
      for (int64_t i = 0; i < count; ++i, x += dx)
        if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[i >> 3] |= uint8_t(0x80 >> (i & 7));
      break;
  }
}

// The deflate stream and the IDAT chunks it fills.
struct DataWriter {
  FILE* file;
  z_stream z{};
  std::array<uint8_t, kDataChunkBytes> chunk{};
  bool failed_write = false;

  // Feeds `size` bytes (or finishes the stream): 0, -64 or -3.
  int put(const uint8_t* data, size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    for (;;) {
      const int rc = deflate(&z, flush);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return ORX_IMAGE_PNG_DEFLATE;
      if (z.avail_out == 0 || (rc == Z_STREAM_END && z.avail_out < chunk.size())) {
        if (!write_chunk(file, "IDAT", chunk.data(), chunk.size() - z.avail_out))
          return ORX_IMAGE_SHORT_WRITE;
        z.next_out = chunk.data();
        z.avail_out = uInt(chunk.size());
      }
      if (rc == Z_STREAM_END) return ORX_IMAGE_OK;
      if (flush == Z_NO_FLUSH && z.avail_in == 0) return ORX_IMAGE_OK;
    }
  }
};

int write(const char* name, ImageRecord* image, int option) {
  if (const int rc = validate(image, 0xFFFFFFFFu)) return rc;
  if (!name) return ORX_IMAGE_BAD_AREA;
  const int bits = image_bits(*image);
  Kind kind{};
  switch (bits) {
    case 24:
      kind = {2, 8, false};
      break;
    case 16:
      kind = {0, 16, false};
      break;
    case 8:
      kind = palette_is_grey(*image) ? Kind{0, 8, true} : Kind{3, 8, false};
      break;
    case 1:
      kind = {3, 1, false};
      break;
    default:
      return ORX_IMAGE_PNG_BAD;
  }
  // Palette images, and grey ones that take their values from the palette,
  // need entries: an empty PLTE is not a PNG.
  if (bits <= 8 && (!image->palette || image->palette_size == 0)) return ORX_IMAGE_BAD_AREA;

  const int64_t columns = int64_t(image->right) - image->left + 1;
  const int64_t rows = int64_t(image->bottom) - image->top + 1;
  const int channels = kind.colour_type == 2 ? 3 : 1;
  const size_t pixel_bytes = size_t(std::max(1, channels * kind.depth / 8));
  const bool interlace = option & 1;
  int filter = -1;  // adaptive
  const int filter_bits = (option >> 1) & 7;
  if (kind.colour_type == 3) {
    filter = kFilterNone;
  } else if (filter_bits >= 1 && filter_bits <= 5) {
    filter = filter_bits - 1;
  }
  const int level_bits = (option >> 4) & 15;
  const int level = level_bits >= 1 && level_bits <= 10 ? level_bits - 1 : 6;

  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  FILE* file = output.file;
  if (std::fwrite(kSignature, 1, 8, file) != 8) return ORX_IMAGE_SHORT_WRITE;
  uint8_t header[13];
  util::store_be32(header, uint32_t(columns));
  util::store_be32(header + 4, uint32_t(rows));
  header[8] = uint8_t(kind.depth);
  header[9] = uint8_t(kind.colour_type);
  header[10] = header[11] = 0;
  header[12] = interlace ? 1 : 0;
  if (!write_chunk(file, "IHDR", header, sizeof header)) return ORX_IMAGE_SHORT_WRITE;
  if (kind.colour_type == 3) {
    const uint32_t entries = std::min(image->palette_size, 1u << kind.depth);
    std::array<uint8_t, 256 * 3> plte{};
    for (uint32_t i = 0; i < entries; ++i) {
      plte[3 * i] = image->palette[4 * i + 2];
      plte[3 * i + 1] = image->palette[4 * i + 1];
      plte[3 * i + 2] = image->palette[4 * i];
    }
    if (!write_chunk(file, "PLTE", plte.data(), 3 * entries)) return ORX_IMAGE_SHORT_WRITE;
  }
  uint8_t phys[9];
  util::store_be32(phys, kPixelsPerMetre);
  util::store_be32(phys + 4, kPixelsPerMetre);
  phys[8] = 1;
  if (!write_chunk(file, "pHYs", phys, sizeof phys)) return ORX_IMAGE_SHORT_WRITE;

  DataWriter data{file};
  if (deflateInit2(&data.z, level, Z_DEFLATED, 15, 8,
                   filter == kFilterNone ? Z_DEFAULT_STRATEGY : Z_FILTERED) != Z_OK)
    return ORX_IMAGE_PNG_DEFLATE;
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&data.z};
  data.z.next_out = data.chunk.data();
  data.z.avail_out = uInt(data.chunk.size());

  const size_t max_row = size_t((columns * channels * kind.depth + 7) / 8);
  // The current and previous rows, and one filtered row per filter, each
  // behind its filter byte.
  std::vector<uint8_t> current(max_row), previous(max_row);
  std::array<std::vector<uint8_t>, 5> filtered;
  for (auto& f : filtered) f.resize(max_row + 1);
  const Pass* passes = interlace ? kAdam7 : &kWhole;
  for (int k = 0; k < (interlace ? 7 : 1); ++k) {
    const Pass& pass = passes[k];
    const int64_t w = pass_count(columns, pass.x0, pass.dx);
    const int64_t h = pass_count(rows, pass.y0, pass.dy);
    if (w == 0 || h == 0) continue;
    const size_t row_bytes = size_t((w * channels * kind.depth + 7) / 8);
    std::fill(previous.begin(), previous.end(), uint8_t(0));
    for (int64_t r = 0; r < h; ++r) {
      gather_row(*image, kind, image->top + pass.y0 + r * pass.dy, image->left + pass.x0, pass.dx,
                 w, current.data());
      int chosen = filter;
      if (chosen >= 0) {
        filter_row(uint8_t(chosen), current.data(), previous.data(), row_bytes, pixel_bytes,
                   filtered[size_t(chosen)].data() + 1);
      } else {
        uint64_t best = UINT64_MAX;
        for (int f = 0; f < 5; ++f) {
          const uint64_t sum = filter_row(uint8_t(f), current.data(), previous.data(), row_bytes,
                                          pixel_bytes, filtered[size_t(f)].data() + 1);
          if (sum < best) best = sum, chosen = f;
        }
      }
      uint8_t* out = filtered[size_t(chosen)].data();
      out[0] = uint8_t(chosen);
      if (const int rc = data.put(out, row_bytes + 1, Z_NO_FLUSH)) return rc;
      std::swap(current, previous);
    }
  }
  if (const int rc = data.put(nullptr, 0, Z_FINISH)) return rc;
  if (!write_chunk(file, "IEND", nullptr, 0)) return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace
}  // namespace image

int writepng(const char* file_name, ImageRecord* image, int option) {
  std::lock_guard guard(image::png_lock().mutex);
  try {
    return image::write(file_name, image, option);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
