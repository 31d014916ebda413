// TIFF writing: a new little-endian file of one page, or a page appended
// to an existing little-endian file. The new page's directory, its values
// and its strips are built in memory as one block; a new file is the
// header and that block, an appended page is the old file, the block at
// its end and the old last directory linked to it.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "image/image_validate.h"
#include "image/tiff/tiff.h"
#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_directory.h"
#include "image/tiff/tiff_lock.h"
#include "image/tiff/tiff_pixels.h"
#include "image/whole_file.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image::tiff {

namespace {

constexpr size_t kStripBytes = 16384;
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;  // files appended to

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2 };

// One directory entry; values that do not fit in four bytes go to the
// value area after the directory.
struct Entry {
  uint16_t tag, type;
  std::vector<uint32_t> values;  // SHORT/LONG values, or RATIONAL pairs
  std::string text;              // ASCII
};

uint32_t type_bytes(uint16_t type) {
  return type == kShort ? 2 : type == kRational ? 8 : type == kAscii ? 1 : 4;
}

uint32_t entry_count(const Entry& e) {
  return e.type == kAscii      ? uint32_t(e.text.size() + 1)
         : e.type == kRational ? uint32_t(e.values.size() / 2)
                               : uint32_t(e.values.size());
}

void put_values(std::vector<uint8_t>& b, const Entry& e) {
  if (e.type == kAscii) {
    b.insert(b.end(), e.text.begin(), e.text.end());
    b.push_back(0);
    return;
  }
  for (uint32_t v : e.values) e.type == kShort ? util::append_le16(b, v) : util::append_le32(b, v);
}

// The options allowed for each depth (compression numbers 0 to 6).
bool allowed(int bits, int compression) {
  if (compression == kTiffDeflate) return true;
  switch (bits) {
    case 1:
      return compression <= 5;
    case 8:
      return compression <= 2;
    case 16:
      return compression == 0;
    case 24:
      return compression <= 1;
    default:
      return false;
  }
}

// True when palette index 0 is the darker of the two 1-bit colours.
bool zero_is_dark(const ImageRecord& image) {
  if (!image.palette || image.palette_size < 2) return true;
  const uint8_t* p = image.palette;
  return p[0] + p[1] + p[2] <= p[4] + p[5] + p[6];
}

// The area's rows, top first, as TIFF samples (`row_bytes` each).
void gather(const ImageRecord& image, int bits, bool invert, std::vector<uint8_t>& rows,
            size_t row_bytes) {
  const int32_t w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  rows.assign(row_bytes * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = image_row(image, image.top + y);
    uint8_t* dst = rows.data() + size_t(y) * row_bytes;
    switch (bits) {
      case 1:
        for (int32_t x = 0; x < w; ++x) {
          const int32_t s = image.left + x;
          if ((src[s >> 3] >> (7 - (s & 7))) & 1) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        if (invert) {
          for (size_t i = 0; i < row_bytes; ++i) dst[i] = uint8_t(~dst[i]);
          if (w & 7) dst[row_bytes - 1] &= uint8_t(0xFF << (8 - (w & 7)));
        }
        break;
      case 8:
        std::memcpy(dst, src + image.left, size_t(w));
        break;
      case 16:
        std::memcpy(dst, src + 2 * size_t(image.left), 2 * size_t(w));
        break;
      default:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + 3 * size_t(image.left + x);
          dst[3 * x] = p[2];
          dst[3 * x + 1] = p[1];
          dst[3 * x + 2] = p[0];
        }
        break;
    }
  }
}

// Horizontal differencing, right to left so each sample still sees its
// left neighbour's original value: bytes for 8 and 24 bits, little-endian
// 16-bit values for 16 bits.
void apply_predictor(std::vector<uint8_t>& rows, size_t row_bytes, int bits) {
  for (size_t start = 0; start + row_bytes <= rows.size(); start += row_bytes) {
    uint8_t* row = rows.data() + start;
    if (bits == 16) {
      for (size_t i = row_bytes / 2; i-- > 1;) {
        const uint16_t left = uint16_t(row[2 * i - 2] | row[2 * i - 1] << 8);
        const uint16_t value = uint16_t((row[2 * i] | row[2 * i + 1] << 8) - left);
        row[2 * i] = uint8_t(value);
        row[2 * i + 1] = uint8_t(value >> 8);
      }
      continue;
    }
    const size_t samples = bits == 24 ? 3 : 1;
    for (size_t i = row_bytes; i-- > samples;) row[i] = uint8_t(row[i] - row[i - samples]);
  }
}

// One strip as a zlib stream (TIFF compression 8), appended to `out`.
bool deflate_strip(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  uLongf size = compressBound(uLong(in.size()));
  const size_t at = out.size();
  out.resize(at + size);
  if (compress2(out.data() + at, &size, in.data(), uLong(in.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK) {
    out.resize(at);
    return false;
  }
  out.resize(at + size);
  return true;
}

struct Block {
  std::vector<uint8_t> bytes;  // directory, values, strips
  size_t next_link = 0;        // where the directory's next-directory offset lies
};

// The page's pixels, coded strip by strip.
struct Strips {
  std::vector<uint8_t> data;     // every strip, each started on a word
  std::vector<size_t> starts;    // of each strip in `data`
  std::vector<uint32_t> counts;  // bytes of each strip, without its padding
  uint32_t rows_per_strip = 0;
  bool complete = true;  // false when a strip's coder ran out of memory
};

// The rows of `rows` (row_bytes each, h of them) in strips of about
// kStripBytes (one strip with kTiffOneStrip), each coded as `compression`.
Strips encode_strips(const std::vector<uint8_t>& rows, size_t row_bytes, uint32_t w, uint32_t h,
                     int option, int compression, bool lsb_first) {
  Strips out;
  const uint32_t per_strip =
      (option & kTiffOneStrip)
          ? h
          : uint32_t(std::max<size_t>(1, kStripBytes / std::max<size_t>(row_bytes, 1)));
  out.rows_per_strip = std::min(per_strip, h);
  const uint32_t strips = (h + out.rows_per_strip - 1) / out.rows_per_strip;
  std::vector<uint8_t>& data = out.data;
  out.counts.resize(strips);
  out.starts.resize(strips);
  for (uint32_t s = 0; s < strips; ++s) {
    const uint32_t first = s * out.rows_per_strip, n = std::min(out.rows_per_strip, h - first);
    const std::span<const uint8_t> in{rows.data() + size_t(first) * row_bytes,
                                      size_t(n) * row_bytes};
    const size_t start = data.size();
    switch (compression) {
      case 0:
        data.insert(data.end(), in.begin(), in.end());
        break;
      case 1:
        lzw_encode(in, data);
        break;
      case 2:
        for (uint32_t r = 0; r < n; ++r)
          packbits_encode(in.subspan(size_t(r) * row_bytes, row_bytes), data);
        break;
      case kTiffDeflate:
        if (!deflate_strip(in, data)) {
          out.complete = false;
          return out;
        }
        break;
      default: {
        FaxStrip f;
        f.coding = compression == kTiffFaxMh   ? Fax::mh
                   : compression == kTiffFaxG4 ? Fax::t6
                                               : Fax::t4;
        f.width = w;
        f.rows = n;
        f.stride = row_bytes;
        fax_encode(in, f, data);
        break;
      }
    }
    if (lsb_first) reverse_bits({data.data() + start, data.size() - start});
    if (data.size() & 1) data.push_back(0);  // strips start on a word
    out.starts[s] = start;
    out.counts[s] = uint32_t(std::min<size_t>(data.size() - start, UINT32_MAX));
  }
  // Strip byte counts without the padding byte.
  for (uint32_t s = 0; s < strips; ++s) {
    const size_t end = s + 1 < strips ? out.starts[s + 1] : data.size();
    out.counts[s] = uint32_t(end - out.starts[s]);
  }
  return out;
}

// What the page's directory says, in tag order; the strip offsets (273)
// are filled once the layout is known.
struct PageTags {
  uint32_t w, h;
  int bits, compression, page;
  uint32_t pages, photometric;
  bool lsb_first, colour_map, predictor;
};

std::vector<Entry> page_entries(const ImageRecord& image, const PageTags& t, const Strips& strips) {
  const uint32_t compression_tag[] = {1, 5, 32773, 2, 4, 3, 8};
  const int bits = t.bits;
  std::vector<Entry> entries;
  entries.push_back({254, kLong, {0}, {}});
  entries.push_back({255, kShort, {1}, {}});
  entries.push_back({256, kLong, {t.w}, {}});
  entries.push_back({257, kLong, {t.h}, {}});
  entries.push_back(
      {258,
       kShort,
       bits == 24 ? std::vector<uint32_t>{8, 8, 8} : std::vector<uint32_t>{uint32_t(bits)},
       {}});
  entries.push_back({259, kShort, {compression_tag[t.compression]}, {}});
  entries.push_back({262, kShort, {t.photometric}, {}});
  if (bits == 1)
    entries.push_back({266, kShort, {t.lsb_first ? 2u : 1u}, {}});
  else
    entries.push_back({269, kAscii, {}, "Tamber"});
  entries.push_back({273, kLong, {}, {}});  // filled below
  entries.push_back({277, kShort, {uint32_t(bits == 24 ? 3 : 1)}, {}});
  entries.push_back({278, kLong, {strips.rows_per_strip}, {}});
  entries.push_back({279, kLong, strips.counts, {}});
  entries.push_back({282, kRational, {300, 1}, {}});
  entries.push_back({283, kRational, {300, 1}, {}});
  entries.push_back({284, kShort, {1}, {}});
  if (t.compression == kTiffFaxG3) entries.push_back({292, kLong, {0}, {}});
  entries.push_back({296, kShort, {2}, {}});
  if (t.page >= 0) entries.push_back({297, kShort, {uint32_t(t.page), t.pages}, {}});
  if (t.compression == kTiffLzw || t.compression == kTiffDeflate)
    entries.push_back({317, kShort, {t.predictor ? 2u : 1u}, {}});
  if (t.colour_map) {
    // Each palette byte is the high byte of its 16-bit value and repeats in
    // the low byte, so readers that scale by 65535 see full intensity too.
    std::vector<uint32_t> map(768, 0);
    const uint32_t n = std::min<uint32_t>(image.palette_size, 256);
    for (uint32_t i = 0; i < n; ++i) {
      map[i] = uint32_t(image.palette[4 * i + 2]) * 257;
      map[256 + i] = uint32_t(image.palette[4 * i + 1]) * 257;
      map[512 + i] = uint32_t(image.palette[4 * i]) * 257;
    }
    entries.push_back({320, kShort, map, {}});
  }
  return entries;
}

// Layout at file offset `base`: the directory, then the values too long
// for an entry, then the strips.
int lay_out(std::vector<Entry>& entries, const Strips& strips, uint64_t base, Block& block) {
  const uint32_t count = uint32_t(strips.starts.size());
  const size_t directory_bytes = 2 + 12 * entries.size() + 4;
  size_t values_bytes = 0;
  for (const Entry& e : entries) {
    const uint32_t n = e.tag == 273 ? count : entry_count(e);
    const size_t size = size_t(n) * type_bytes(e.type);
    if (size > 4) values_bytes += (size + 1) & ~size_t(1);
  }
  const uint64_t strips_at = base + directory_bytes + values_bytes;
  if (strips_at + strips.data.size() > UINT32_MAX) return ORX_IMAGE_TOO_LARGE;
  std::vector<uint32_t> offsets(count);
  for (uint32_t s = 0; s < count; ++s) offsets[s] = uint32_t(strips_at + strips.starts[s]);
  for (Entry& e : entries)
    if (e.tag == 273) e.values = offsets;

  std::vector<uint8_t>& b = block.bytes;
  b.clear();
  b.reserve(directory_bytes + values_bytes + strips.data.size());
  util::append_le16(b, uint32_t(entries.size()));
  std::vector<uint8_t> values;
  for (const Entry& e : entries) {
    util::append_le16(b, e.tag);
    util::append_le16(b, e.type);
    const uint32_t n = entry_count(e);
    util::append_le32(b, n);
    std::vector<uint8_t> v;
    put_values(v, e);
    if (v.size() <= 4) {
      v.resize(4, 0);
      b.insert(b.end(), v.begin(), v.end());
    } else {
      util::append_le32(b, uint32_t(base + directory_bytes + values.size()));
      values.insert(values.end(), v.begin(), v.end());
      if (values.size() & 1) values.push_back(0);
    }
  }
  block.next_link = b.size();
  util::append_le32(b, 0);
  b.insert(b.end(), values.begin(), values.end());
  b.insert(b.end(), strips.data.begin(), strips.data.end());
  return ORX_IMAGE_OK;
}

// Builds the page's block as it will lie at file offset `base`.
int build(const ImageRecord& image, int option, int page, uint32_t pages, uint64_t base,
          Block& block) {
  const int bits = image_bits(image);
  const int compression = option & 15;
  const uint32_t w = uint32_t(image.right - image.left + 1);
  const uint32_t h = uint32_t(image.bottom - image.top + 1);
  const bool fax = compression >= kTiffFaxMh && compression <= kTiffFaxG3;
  const bool predictor = (option & kTiffPredictor) && bits >= 8 &&
                         (compression == kTiffLzw || compression == kTiffDeflate);
  const bool lsb_first = bits == 1 && (option & kTiffLsbFirst);
  const size_t row_bytes = size_t((uint64_t(w) * uint64_t(bits) + 7) / 8);

  // Photometric: 2 RGB; 3 with a colour map; otherwise 0 (white is zero)
  // for fax pages and 1 (black is zero) for the rest.
  // An index is its own grey level only under a full 256-entry ramp; any
  // other palette (a 16-entry ramp too) goes into a colour map.
  const bool colour_map = bits == 8 && image.palette && image.palette_size > 0 &&
                          !(image.palette_size >= 256 && is_grey_ramp(image.palette, 256));
  const uint32_t photometric = bits == 24 ? 2 : colour_map ? 3 : (bits == 1 && fax) ? 0 : 1;
  // 1-bit pixels are inverted when index 0's colour is not what the
  // photometric says 0 is.
  const bool invert = bits == 1 && zero_is_dark(image) != (photometric == 1);

  std::vector<uint8_t> rows;
  gather(image, bits, invert, rows, row_bytes);
  if (predictor) apply_predictor(rows, row_bytes, bits);
  const Strips strips = encode_strips(rows, row_bytes, w, h, option, compression, lsb_first);
  if (!strips.complete) return ORX_IMAGE_NO_MEMORY;
  const PageTags tags{w,     h,           bits,      compression, page,
                      pages, photometric, lsb_first, colour_map,  predictor};
  std::vector<Entry> entries = page_entries(image, tags, strips);
  return lay_out(entries, strips, base, block);
}

bool write_all(FILE* f, const uint8_t* p, size_t n) {
  return n == 0 || std::fwrite(p, 1, n, f) == n;
}

int write_new(const char* name, const ImageRecord& image, int option) {
  Block block;
  if (const int rc = build(image, option, -1, 0, 8, block)) return rc;
  glint::platform::SafeOutput out;
  if (!glint::platform::safe_output_open(out, name)) return ORX_IMAGE_CANNOT_CREATE;
  const uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  if (!write_all(out.file, header, 8) ||
      !write_all(out.file, block.bytes.data(), block.bytes.size()))
    return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(out) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

int append(const char* name, const ImageRecord& image, int option, int page) {
  InputFile input;
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (input.size > kMaxFileBytes) return ORX_IMAGE_TOO_LARGE;
  FileBytes old;
  if (!read_bytes(input, 0, input.size, old) || old.size != input.size)
    return ORX_IMAGE_CANNOT_CREATE;
  Source source = Source::of_bytes({old.data.get(), old.size});
  uint32_t first = 0;
  if (const Error e = read_header(source, first); e != Error::ok) return result_code(e);
  if (source.big_endian) return ORX_IMAGE_APPEND_MM;
  std::vector<uint32_t> chain;
  if (const Error e = directory_chain(source, first, TiffLimits{}, chain); e != Error::ok)
    return result_code(e);
  // The link of the last directory of the chain (of one that closes a loop,
  // the loop is broken there).
  const uint32_t last = chain.back();
  const uint64_t link = uint64_t(last) + 2 + uint64_t(source.u16(last)) * 12;
  // A chain cut short by the page limit goes on past `last`: linking the
  // new page there would drop every page after it.
  if (chain.size() >= TiffLimits{}.max_pages && source.u32(link) != 0) return ORX_IMAGE_TOO_LARGE;
  const uint64_t base = (old.size + 1) & ~uint64_t(1);
  Block block;
  if (const int rc = build(image, option, page, uint32_t(chain.size() + 1), base, block)) return rc;
  // The old bytes are written from where they were read, the link patched
  // in place, then a pad byte to the even start of the new block.
  util::store_le32(old.data.get() + size_t(link), uint32_t(base));
  const uint8_t pad = 0;
  glint::platform::SafeOutput out;
  if (!glint::platform::safe_output_open(out, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (!write_all(out.file, old.data.get(), old.size) ||
      !write_all(out.file, &pad, size_t(base - old.size)) ||
      !write_all(out.file, block.bytes.data(), block.bytes.size()))
    return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(out) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace

}  // namespace image::tiff

int writetif(const char* name, ImageRecord* image, int option, int page) {
  using namespace image;
  std::lock_guard guard(tiff::tiff_lock().mutex);
  try {
    if (!name) return ORX_IMAGE_CANNOT_CREATE;
    if (const int rc = validate(image, kBits1_8_16_24)) return rc;
    if (option < 0 || option > 0x7F || (option & 15) > kTiffDeflate) return ORX_IMAGE_UNSUPPORTED;
    if (!tiff::allowed(image_bits(*image), option & 15)) return ORX_IMAGE_UNSUPPORTED;
    return page < 0 ? tiff::write_new(name, *image, option)
                    : tiff::append(name, *image, option, page);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
