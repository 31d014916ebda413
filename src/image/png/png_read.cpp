// PNG reading: the signature, the chunks (every CRC checked, unknown
// critical chunks refused), the header validated against limits, then the
// image data inflated in one go, then each row unfiltered in place and
// converted into the image record.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "image/inflate.h"
#include "image/load_note.h"
#include "image/png/png.h"
#include "image/png/png_filter.h"
#include "image/whole_file.h"
#include "util/bytes.h"
#include "util/large_buffer.h"

namespace image {

FormatLock& png_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

constexpr uint32_t chunk_type(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}
constexpr uint32_t kIHDR = chunk_type("IHDR"), kPLTE = chunk_type("PLTE"),
                   kIDAT = chunk_type("IDAT"), kIEND = chunk_type("IEND"),
                   kSBIT = chunk_type("sBIT"), kPHYS = chunk_type("pHYs"),
                   kOFFS = chunk_type("oFFs"), kGAMA = chunk_type("gAMA"),
                   kTRNS = chunk_type("tRNS"), kBKGD = chunk_type("bKGD");

enum class HeaderError {
  ok,
  length,       // IHDR is not 13 bytes
  width,        // 0, above 2^31 - 1 or the limit
  height,       // 0, above 2^31 - 1 or the limit
  depth_type,   // a depth and colour type pair the format does not have
  compression,  // not 0
  filter,       // not 0
  interlace,    // not 0 or 1
  row_bytes,    // a row larger than the limit
};

enum class ChunkError {
  ok,
  signature,         // not a PNG file
  truncated,         // a chunk runs past the end of the file
  length,            // a chunk length above 2^31 - 1
  crc,               // a chunk's CRC does not match its type and data
  header_first,      // the first chunk is not IHDR, or IHDR comes twice
  header,            // IHDR fails its checks (HeaderError)
  palette,           // PLTE not a multiple of 3, empty, or more than the depth allows
  no_palette,        // a palette image without PLTE
  unknown_critical,  // an unrecognised chunk whose type begins with a capital
  no_data,           // no IDAT
};

// Channels of each colour type; 0 for the types the format does not have.
constexpr int channels_of(int colour_type) {
  switch (colour_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

constexpr bool depth_allowed(int depth, int colour_type) {
  switch (colour_type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

HeaderError parse_header(const uint8_t* d, uint32_t length, const PngLimits& limits,
                         PngInfo& info) {
  if (length != 13) return HeaderError::length;
  const uint32_t width = util::be32(d), height = util::be32(d + 4);
  if (width == 0 || width > 0x7FFFFFFFu || width > limits.max_width) return HeaderError::width;
  if (height == 0 || height > 0x7FFFFFFFu || height > limits.max_height) return HeaderError::height;
  const int depth = d[8], type = d[9];
  if (!depth_allowed(depth, type)) return HeaderError::depth_type;
  if (d[10] != 0) return HeaderError::compression;
  if (d[11] != 0) return HeaderError::filter;
  if (d[12] > 1) return HeaderError::interlace;
  const int row_bits = depth * channels_of(type);
  const uint64_t row_bytes = (uint64_t(width) * uint64_t(row_bits) + 7) / 8;
  if (row_bytes > limits.max_row_bytes || row_bytes > 0x7FFFFFFFu) return HeaderError::row_bytes;
  info.width = int32_t(width);
  info.height = int32_t(height);
  info.bit_depth = depth;
  info.colour_type = type;
  info.compression = d[10];
  info.filter = d[11];
  info.interlace = d[12];
  info.row_bits = row_bits;
  info.row_bytes = int32_t(row_bytes);
  info.image_bits = (type == 2 || type == 6) ? 24 : depth == 1 ? 1 : 8;
  info.has_alpha = type == 4 || type == 6;
  return HeaderError::ok;
}

// A file read whole and its chunks located.
struct PngFile {
  FileBytes bytes;                  // the file read whole; empty for a datastream in memory
  std::span<const uint8_t> stream;  // the datastream: `bytes` or the caller's
  PngInfo info{};
  std::array<uint8_t, 256 * 3> palette{};  // red, green, blue
  uint32_t palette_entries = 0;
  std::vector<std::pair<const uint8_t*, uint32_t>> data;  // the IDAT chunks in order
  uint64_t data_bytes = 0;
  // A chunk after the first image data was cut or failed its CRC: the
  // chunks before it are kept, so the rows they hold can be shown.
  bool cut = false;
};

// The sample value of one high byte of a 16-bit or one 8-bit sample, as
// the ancillary chunks hold them (two bytes each).
uint32_t sample_byte(const uint8_t* p, int depth) { return depth == 16 ? p[0] : p[1]; }

void read_ancillary(uint32_t type, const uint8_t* d, uint32_t length, PngFile& png) {
  PngInfo& info = png.info;
  const int ct = info.colour_type, depth = info.bit_depth;
  if (type == kSBIT && length >= 1 && length <= 4) {
    info.significant_bits = 0;
    for (uint32_t i = 0; i < length; ++i) info.significant_bits |= int32_t(d[i]) << (8 * i);
  } else if (type == kPHYS && length == 9) {
    info.has_physical = 1;
    info.pixels_per_unit_x = int32_t(util::be32(d));
    info.pixels_per_unit_y = int32_t(util::be32(d + 4));
    info.physical_unit = d[8];
  } else if (type == kOFFS && length == 9) {
    info.has_offset = 1;
    info.offset_x = int32_t(util::be32(d));
    info.offset_y = int32_t(util::be32(d + 4));
    info.offset_unit = d[8];
  } else if (type == kGAMA && length == 4) {
    info.gamma = int32_t(util::be32(d));
  } else if (type == kTRNS) {
    if (ct == 3 && length <= 256) {
      info.transparency_entries = int32_t(length);
    } else if (ct == 0 && length == 2) {
      info.transparency_entries = 1;
      info.transparent_key = int32_t(depth == 16 ? d[0] : util::be16(d));
    } else if (ct == 2 && length == 6) {
      info.transparency_entries = 1;
      info.transparent_key = int32_t(sample_byte(d, depth) << 16 | sample_byte(d + 2, depth) << 8 |
                                     sample_byte(d + 4, depth));
    }
  } else if (type == kBKGD) {
    if (ct == 3 && length == 1) {
      info.has_background = 1;
      info.background = d[0];
    } else if ((ct == 0 || ct == 4) && length == 2) {
      info.has_background = 1;
      info.background = int32_t(depth == 16 ? d[0] : util::be16(d));
    } else if ((ct == 2 || ct == 6) && length == 6) {
      info.has_background = 1;
      info.background = int32_t(sample_byte(d, depth) << 16 | sample_byte(d + 2, depth) << 8 |
                                sample_byte(d + 4, depth));
    }
  }
  // tEXt and every other ancillary chunk: nothing kept.
}

ChunkError parse_chunks(PngFile& png, const PngLimits& limits) {
  const uint8_t* const begin = png.stream.data();
  const size_t size = png.stream.size();
  if (size < 8 || std::memcmp(begin, kSignature, 8) != 0) return ChunkError::signature;
  size_t pos = 8;
  bool have_header = false;
  for (;;) {
    ChunkError broken = ChunkError::ok;
    const uint32_t length = size - pos < 12 ? 0 : util::be32(begin + pos);
    if (size - pos < 12) {
      broken = ChunkError::truncated;
    } else if (length > 0x7FFFFFFFu) {
      broken = ChunkError::length;
    } else if (size - pos - 12 < length) {
      broken = ChunkError::truncated;
    } else {
      const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), begin + pos + 4, length + 4));
      if (crc != util::be32(begin + pos + 8 + length)) broken = ChunkError::crc;
    }
    if (broken != ChunkError::ok) {
      if (png.data.empty()) return broken;
      png.cut = true;  // the image data so far is kept
      break;
    }
    const uint8_t* type_bytes = begin + pos + 4;
    const uint8_t* data = type_bytes + 4;
    const uint32_t type = util::be32(type_bytes);
    pos += 12 + size_t(length);
    if (!have_header) {
      if (type != kIHDR) return ChunkError::header_first;
      if (parse_header(data, length, limits, png.info) != HeaderError::ok)
        return ChunkError::header;
      have_header = true;
      continue;
    }
    const int ct = png.info.colour_type;
    if (type == kIHDR) return ChunkError::header_first;
    if (type == kIEND) break;
    if (type == kIDAT) {
      png.data.emplace_back(data, length);
      png.data_bytes += length;
    } else if (type == kPLTE) {
      const uint32_t entries = length / 3;
      if (length % 3 != 0 || entries == 0 || entries > 256) return ChunkError::palette;
      if (ct == 3 && entries > (1u << png.info.bit_depth)) return ChunkError::palette;
      // Grey files have no use for a palette, RGB ones only as a hint.
      if (ct == 3) {
        std::memcpy(png.palette.data(), data, length);
        png.palette_entries = entries;
      }
    } else if (!(type_bytes[0] & 0x20)) {
      return ChunkError::unknown_critical;
    } else {
      read_ancillary(type, data, length, png);
    }
  }
  if (png.info.colour_type == 3 && png.palette_entries == 0) return ChunkError::no_palette;
  if (png.data.empty()) return ChunkError::no_data;
  png.info.palette_entries = int32_t(png.palette_entries);
  return ChunkError::ok;
}

// Reads the file whole and parses its chunks: 0, -4 or -63.
int read_file(const char* name, PngFile& png) {
  InputFile input;
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_READ;
  if (input.size < 8) return ORX_IMAGE_PNG_BAD;
  // The signature first: the media input's detection asks this reader about
  // every file, and a long movie must not be read whole to be refused.
  uint8_t signature[8];
  if (!read_exact(input, 0, signature, 8)) return ORX_IMAGE_CANNOT_READ;
  if (std::memcmp(signature, kSignature, 8) != 0) return ORX_IMAGE_PNG_BAD;
  if (!read_bytes(input, 0, input.size, png.bytes))
    return png.bytes.data.get() ? ORX_IMAGE_CANNOT_READ : ORX_IMAGE_NO_MEMORY;
  png.stream = std::span<const uint8_t>(png.bytes.data.get(), png.bytes.size);
  return parse_chunks(png, PngLimits{}) == ChunkError::ok ? ORX_IMAGE_OK : ORX_IMAGE_PNG_BAD;
}

// One Adam7 pass (or the whole image): the first column and row and the
// steps between them.
struct Pass {
  uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole{0, 0, 1, 1};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Columns (or rows) of a pass over `size` pixels.
constexpr uint64_t pass_count(uint64_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// What a decoded row turns into.
enum class Target { index, colour, alpha };

struct Placement {
  const PngFile* png;
  ImageRecord* image;
  Target target;
  int32_t columns, rows;         // of the area that is filled
  std::vector<uint8_t> samples;  // one row unpacked: one byte per channel
};

// Unpacks `count` pixels of a row into one byte per channel: sub-byte
// samples as their values, 16-bit samples as their high bytes.
void unpack(const PngInfo& info, const uint8_t* row, uint64_t count, uint8_t* out) {
  const int depth = info.bit_depth;
  const uint64_t values = count * uint64_t(channels_of(info.colour_type));
  if (depth == 8) {
    std::memcpy(out, row, values);
  } else if (depth == 16) {
    for (uint64_t i = 0; i < values; ++i) out[i] = row[2 * i];
  } else {
    const unsigned mask = (1u << depth) - 1;
    for (uint64_t i = 0; i < values; ++i) {
      const uint64_t bit = i * uint64_t(depth);
      out[i] = uint8_t((row[bit >> 3] >> (8 - depth - (bit & 7))) & mask);
    }
  }
}

// Places one unfiltered row of a pass into the image.
void place_row(Placement& p, const Pass& pass, uint64_t pass_row, const uint8_t* row,
               uint64_t pass_width) {
  const PngInfo& info = p.png->info;
  const uint64_t y = pass.y0 + pass_row * pass.dy;
  if (y >= uint64_t(p.rows)) return;
  const uint64_t used =
      std::min<uint64_t>(pass_width, pass_count(uint64_t(p.columns), pass.x0, pass.dx));
  if (used == 0) return;
  ImageRecord& image = *p.image;
  uint8_t* dst = image_row(image, image.top + int32_t(y));
  const int channels = channels_of(info.colour_type);
  const int bits = image_bits(image);

  // The common case: 8-bit RGB rows of a whole image into a 24-bit image.
  if (p.target == Target::colour && pass.dx == 1 && info.bit_depth == 8 &&
      (info.colour_type == 2 || info.colour_type == 6)) {
    uint8_t* d = dst + size_t(image.left) * 3;
    for (uint64_t x = 0; x < used; ++x, row += channels, d += 3) {
      d[0] = row[2];
      d[1] = row[1];
      d[2] = row[0];
    }
    return;
  }
  uint8_t* s = p.samples.data();
  unpack(info, row, used, s);
  const uint64_t left = uint64_t(image.left) + pass.x0;
  switch (p.target) {
    case Target::index:
      if (bits == 1) {
        for (uint64_t i = 0; i < used; ++i) {
          const uint64_t x = left + i * pass.dx;
          const uint8_t mask = uint8_t(0x80 >> (x & 7));
          dst[x >> 3] = uint8_t(s[i] & 1 ? dst[x >> 3] | mask : dst[x >> 3] & ~mask);
        }
      } else {
        for (uint64_t i = 0; i < used; ++i) dst[left + i * pass.dx] = s[i * channels];
      }
      break;
    case Target::alpha:
      for (uint64_t i = 0; i < used; ++i) dst[left + i * pass.dx] = s[i * channels + channels - 1];
      break;
    case Target::colour: {
      const int type = info.colour_type;
      const unsigned grey_scale = info.bit_depth < 8 ? 255u / ((1u << info.bit_depth) - 1) : 1u;
      for (uint64_t i = 0; i < used; ++i) {
        uint8_t* d = dst + (left + i * pass.dx) * 3;
        const uint8_t* v = s + i * channels;
        if (type == 2 || type == 6) {
          d[0] = v[2], d[1] = v[1], d[2] = v[0];
        } else if (type == 3) {
          const uint8_t* e = p.png->palette.data() + 3 * v[0];
          if (v[0] < p.png->palette_entries)
            d[0] = e[2], d[1] = e[1], d[2] = e[0];
          else
            d[0] = d[1] = d[2] = 0;
        } else {
          d[0] = d[1] = d[2] = uint8_t(v[0] * grey_scale);
        }
      }
      break;
    }
  }
}

// The image data inflated in one go into one buffer of filtered rows. The
// IDAT chunks' data are joined first when there are several.
struct Inflated {
  util::LargeBuffer rows;
  size_t valid = 0;  // bytes decoded before a fault; all of them otherwise
  bool ok = false;
};

bool inflate_image(const PngFile& png, uint64_t need, Inflated& result) {
  std::unique_ptr<uint8_t[]> joined;
  std::span<const uint8_t> input(png.data[0].first, png.data[0].second);
  if (png.data.size() > 1) {
    joined.reset(new (std::nothrow) uint8_t[size_t(png.data_bytes)]);
    if (!joined) return false;
    size_t at = 0;
    for (const auto& [data, length] : png.data) {
      std::memcpy(joined.get() + at, data, length);
      at += length;
    }
    input = std::span<const uint8_t>(joined.get(), at);
  }
  if (!result.rows.allocate(size_t(need))) return false;
  const InflateStatus status =
      zlib_inflate(input, std::span<uint8_t>(result.rows.get(), size_t(need)), result.valid);
  // A full buffer is every row the area takes; what follows is not needed.
  result.ok = (status == InflateStatus::done && result.valid == need) ||
              status == InflateStatus::more_output;
  return true;
}

// Decodes into the area of `image`: 0 or -63 (the rows before the fault
// stay decoded), -14.
int decode(const PngFile& png, ImageRecord& image, Target target) {
  const PngInfo& info = png.info;
  Placement place{&png,
                  &image,
                  target,
                  std::min(info.width, image.right - image.left + 1),
                  std::min(info.height, image.bottom - image.top + 1),
                  {}};
  const Pass* passes = info.interlace ? kAdam7 : &kWhole;
  const int pass_total = info.interlace ? 7 : 1;
  const uint64_t pixel_bytes = std::max(1, info.row_bits / 8);

  // Every row of every pass, or for a plain image only the rows the area
  // takes.
  uint64_t need = 0, widest = 0;
  for (int k = 0; k < pass_total; ++k) {
    const Pass& pass = passes[k];
    const uint64_t w = pass_count(uint64_t(info.width), pass.x0, pass.dx);
    uint64_t h = pass_count(uint64_t(info.height), pass.y0, pass.dy);
    if (!info.interlace) h = uint64_t(place.rows);
    if (w == 0 || h == 0) continue;
    need += h * (1 + (w * uint64_t(info.row_bits) + 7) / 8);
    widest = std::max(widest, w);
  }
  // Deflate cannot expand data more than 1032 times: a file that claims
  // more than its data can hold is refused before any memory is taken.
  if (need / 1032 > png.data_bytes + 64) return ORX_IMAGE_PNG_BAD;
  try {
    place.samples.resize(size_t(widest) * size_t(channels_of(info.colour_type)));
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
  Inflated inflated;
  if (!inflate_image(png, need, inflated)) return ORX_IMAGE_NO_MEMORY;
  uint8_t* next = inflated.rows.get();
  uint64_t left = inflated.valid;
  for (int k = 0; k < pass_total; ++k) {
    const Pass& pass = passes[k];
    const uint64_t w = pass_count(uint64_t(info.width), pass.x0, pass.dx);
    uint64_t h = pass_count(uint64_t(info.height), pass.y0, pass.dy);
    if (!info.interlace) h = uint64_t(place.rows);
    if (w == 0 || h == 0) continue;
    const size_t row_bytes = size_t((w * uint64_t(info.row_bits) + 7) / 8);
    const uint8_t* previous = nullptr;
    for (uint64_t r = 0; r < h; ++r) {
      // Rows are unfiltered in place, the one above still there.
      if (left < row_bytes + 1) {
        if (!png.cut) return ORX_IMAGE_PNG_BAD;
        // The rows the kept data holds stay; the rest is damage.
        if (info.interlace)
          note_undecodable("PNG data ends in interlace pass %d of 7", k + 1);
        else
          note_cut(int32_t(r), int32_t(h));
        return ORX_IMAGE_OK;
      }
      uint8_t* line = next;
      next += row_bytes + 1;
      left -= row_bytes + 1;
      uint8_t* row = line + 1;
      const uint8_t filter = line[0];
      if (filter > kFilterPaeth) return ORX_IMAGE_PNG_BAD;
      unfilter_row(filter, row, previous, row_bytes, size_t(pixel_bytes));
      place_row(place, pass, r, row, w);
      previous = row;
    }
  }
  if (png.cut) {
    note_undecodable("a PNG chunk after the image data is damaged");
    return ORX_IMAGE_OK;
  }
  return inflated.ok ? ORX_IMAGE_OK : ORX_IMAGE_PNG_BAD;
}

// The palette the image gets: PLTE, or for grey files the ramp of their
// depth (2^depth entries from 0 to 255; 256 for 16-bit samples).
void put_palette(const PngFile& png, ImageRecord& image) {
  std::array<uint8_t, 256 * 4> bgr0{};
  uint32_t entries = 0;
  if (png.info.colour_type == 3) {
    entries = png.palette_entries;
    for (uint32_t i = 0; i < entries; ++i) {
      bgr0[4 * i] = png.palette[3 * i + 2];
      bgr0[4 * i + 1] = png.palette[3 * i + 1];
      bgr0[4 * i + 2] = png.palette[3 * i];
    }
  } else {
    const int depth = std::min(png.info.bit_depth, 8);
    entries = 1u << depth;
    for (uint32_t i = 0; i < entries; ++i)
      bgr0[4 * i] = bgr0[4 * i + 1] = bgr0[4 * i + 2] = uint8_t(i * 255 / (entries - 1));
  }
  set_palette(image, bgr0.data(), entries);
}

int load(const char* name, ImageRecord* image, bool alpha) {
  if (const int rc = validate(image, kBits1_8_24)) return rc;
  PngFile png;
  if (const int rc = read_file(name, png)) return rc;
  const PngInfo& info = png.info;
  const int bits = image_bits(*image);
  Target target = Target::index;
  if (alpha) {
    if (!info.has_alpha || bits != 8) return ORX_IMAGE_BAD_BITS;
    target = Target::alpha;
  } else if (bits == 24) {
    target = Target::colour;
  } else if (info.image_bits == 24 || (bits == 1 && info.image_bits != 1)) {
    return ORX_IMAGE_BAD_BITS;
  }
  const int rc = decode(png, *image, target);
  if (rc == ORX_IMAGE_NO_MEMORY) return rc;
  if (target == Target::alpha) {
    std::array<uint8_t, 256 * 4> ramp{};
    for (uint32_t i = 0; i < 256; ++i) ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = uint8_t(i);
    set_palette(*image, ramp.data(), 256);
  } else if (target == Target::index) {
    put_palette(png, *image);
  }
  return rc;
}

}  // namespace
}  // namespace image

using namespace image;

int pngheader(const char* file_name, PngInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(png_lock().mutex);
  PngFile png;
  const int rc = read_file(file_name, png);
  if (rc == ORX_IMAGE_OK) *info = png.info;
  return rc;
}

int readpng(const char* file_name, ImageRecord* image) {
  std::lock_guard guard(png_lock().mutex);
  clear_load_note();
  return load(file_name, image, false);
}

int readpng_alpha(const char* file_name, ImageRecord* alpha8) {
  std::lock_guard guard(png_lock().mutex);
  return load(file_name, alpha8, true);
}

int image::png_decode_bgra(std::span<const uint8_t> data, uint8_t* bgra, int32_t width,
                           int32_t height, const PngLimits& limits, PngInfo* info) {
  if (!bgra || width <= 0 || height <= 0) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(png_lock().mutex);
  PngFile png;
  png.stream = data;
  // A datastream inside another file is whole or refused, as before.
  if (parse_chunks(png, limits) != ChunkError::ok || png.cut) return ORX_IMAGE_PNG_BAD;
  if (info) *info = png.info;
  ImageRecord colour{}, alpha{};
  if (allocimage(&colour, width, height, 24) != ORX_IMAGE_OK) return ORX_IMAGE_NO_MEMORY;
  int rc = decode(png, colour, Target::colour);
  if (rc != ORX_IMAGE_NO_MEMORY && png.info.has_alpha) {
    if (allocimage(&alpha, width, height, 8) != ORX_IMAGE_OK) {
      rc = ORX_IMAGE_NO_MEMORY;
    } else if (const int alpha_rc = decode(png, alpha, Target::alpha); alpha_rc != ORX_IMAGE_OK) {
      rc = alpha_rc;
    }
  }
  if (rc != ORX_IMAGE_NO_MEMORY) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* c = image_row(colour, y);
      const uint8_t* a = alpha.pixels ? image_row(alpha, y) : nullptr;
      uint8_t* out = bgra + size_t(y) * size_t(width) * 4;
      for (int32_t x = 0; x < width; ++x) {
        out[4 * x] = c[3 * x];
        out[4 * x + 1] = c[3 * x + 1];
        out[4 * x + 2] = c[3 * x + 2];
        out[4 * x + 3] = a ? a[x] : 0;
      }
    }
  }
  freeimage(&colour);
  if (alpha.pixels) freeimage(&alpha);
  return rc;
}
