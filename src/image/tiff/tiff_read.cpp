// TIFF reading: tiffinfo, loadtif and the page functions of the media
// input.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "image/image_validate.h"
#include "image/tiff/tiff.h"
#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_directory.h"
#include "image/tiff/tiff_lock.h"
#include "image/tiff/tiff_pixels.h"
#include "image/whole_file.h"

namespace image::tiff {

FormatLock& tiff_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

constexpr uint32_t kNone = 1, kMh = 2, kT4 = 3, kT6 = 4, kLzw = 5, kOldJpeg = 6, kJpeg = 7,
                   kPackBits = 32773;

// An open file, its byte order and the directory of one page. The file is
// read where it is needed: directories through the source's window, strips
// one at a time.
struct Page {
  InputFile input;
  Source source;
  std::vector<uint32_t> chain;
  Directory dir;
  std::vector<uint8_t> jpeg_tables;  // tag 347's bytes, read once for all strips
};

int open_file(const char* name, Page& page) {
  if (!open_input(page.input, name)) return ORX_IMAGE_CANNOT_READ;
  page.source = Source::of_file(page.input.file, page.input.size);
  uint32_t first = 0;
  if (const Error e = read_header(page.source, first); e != Error::ok) return result_code(e);
  if (const Error e = directory_chain(page.source, first, TiffLimits{}, page.chain); e != Error::ok)
    return result_code(e);
  return ORX_IMAGE_OK;
}

int open_page(const char* name, uint32_t position, Page& page) {
  if (const int rc = open_file(name, page)) return rc;
  if (position >= page.chain.size()) return ORX_IMAGE_NO_PAGE;
  return result_code(read_directory(page.source, page.chain[position], TiffLimits{}, page.dir));
}

void fill_info(const Page& page, TiffInfo& info) {
  const Directory& d = page.dir;
  info = TiffInfo{};
  info.byte_order = page.source.big_endian ? 0x4D4D : 0x4949;
  info.width = int32_t(d.width);
  info.height = int32_t(d.height);
  info.bits_per_sample = d.bits[0];
  info.compression = int32_t(std::min<uint32_t>(d.compression, INT32_MAX));
  info.samples_per_pixel = int32_t(std::min<uint32_t>(samples_per_pixel(d), INT32_MAX));
  info.photometric = photometric_of(d);
  info.planar = int32_t(std::min<uint32_t>(d.planar, INT32_MAX));
  info.image_bits = image_bits_of(d);
}

// The row layout of a page, or -9 for a combination that is not read.
int format_of(const Page& page, RowFormat& f) {
  const Directory& d = page.dir;
  const uint32_t bits = d.bits[0], spp = samples_per_pixel(d), c = d.compression;
  const int32_t photometric = photometric_of(d);
  const auto allowed = [c](std::initializer_list<uint32_t> list) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  f = RowFormat{};
  f.width = d.width;
  f.samples = spp;
  f.big_endian = page.source.big_endian;
  if (is_24_bit(d)) {
    if (!allowed({kNone, kLzw, kOldJpeg, kJpeg})) return ORX_IMAGE_UNSUPPORTED;
    if (spp > 4 || d.planar != 1) return ORX_IMAGE_UNSUPPORTED;
    if (photometric == 2 && (spp == 3 || spp == 4))
      f.layout = Layout::rgb;
    else if (photometric == 5 && spp == 4)
      f.layout = Layout::cmyk;
    else if (photometric == 6 && (c == kOldJpeg || c == kJpeg) && spp == 3)
      f.layout = Layout::rgb;  // the JPEG decoder gives RGB
    else
      return ORX_IMAGE_UNSUPPORTED;
  } else if (bits == 1 && spp == 1) {
    if (!allowed({kNone, kMh, kT4, kT6, kLzw, kPackBits})) return ORX_IMAGE_UNSUPPORTED;
    f.layout = Layout::bilevel;
    f.invert = photometric == 0;
  } else if (bits == 4 && spp == 1) {
    if (!allowed({kNone, kPackBits})) return ORX_IMAGE_UNSUPPORTED;
    f.layout = Layout::nibbles;
  } else if (bits == 8 && (spp == 1 || spp == 2)) {
    if (!allowed({kNone, kLzw, kOldJpeg, kJpeg, kPackBits})) return ORX_IMAGE_UNSUPPORTED;
    if (spp == 2 && d.planar != 1) return ORX_IMAGE_UNSUPPORTED;
    f.layout = Layout::bytes;
  } else if (bits == 16 && spp == 1) {
    if (c != kNone) return ORX_IMAGE_UNSUPPORTED;
    f.layout = Layout::words;
    f.invert = photometric == 0;
  } else {
    return ORX_IMAGE_UNSUPPORTED;
  }
  if (f.layout != Layout::rgb && f.layout != Layout::cmyk && photometric != 0 && photometric != 1 &&
      photometric != 3)
    return ORX_IMAGE_UNSUPPORTED;
  if (f.layout == Layout::words && photometric == 3) return ORX_IMAGE_UNSUPPORTED;
  if (c == kLzw && d.predictor != 1 && d.predictor != 2) return ORX_IMAGE_UNSUPPORTED;
  if (c == kLzw && d.predictor == 2 && bits < 8) return ORX_IMAGE_UNSUPPORTED;
  if (c == kT4 && (d.t4_options & 2)) return ORX_IMAGE_UNSUPPORTED;  // uncompressed mode
  f.row_bytes = size_t((uint64_t(d.width) * bits * spp + 7) / 8);
  return ORX_IMAGE_OK;
}

int image_bits_for(Layout layout) {
  switch (layout) {
    case Layout::bilevel:
      return 1;
    case Layout::nibbles:
    case Layout::bytes:
      return 8;
    case Layout::words:
      return 16;
    default:
      return 24;
  }
}

// The palette of a page of 8 bits or fewer.
void set_page_palette(const Page& page, const RowFormat& f, ImageRecord& image) {
  const Directory& d = page.dir;
  const int32_t photometric = photometric_of(d);
  uint8_t bgr0[256 * 4] = {};
  uint32_t entries = 1u << std::min<uint32_t>(d.bits[0], 8);
  if (photometric == 3 && d.colour_map.size() >= 3) {
    // Red values, then green, then blue; a short map gives fewer entries.
    entries = std::min<uint32_t>(entries, uint32_t(d.colour_map.size() / 3));
    const size_t n = d.colour_map.size() / 3;
    for (uint32_t i = 0; i < entries; ++i) {
      bgr0[4 * i] = uint8_t(d.colour_map[2 * n + i] >> 8);
      bgr0[4 * i + 1] = uint8_t(d.colour_map[n + i] >> 8);
      bgr0[4 * i + 2] = uint8_t(d.colour_map[i] >> 8);
    }
  } else {
    // Grey: black to white, or white to black for photometric 0 (1-bit
    // pixels were inverted instead).
    const bool inverted = photometric == 0 && f.layout != Layout::bilevel;
    for (uint32_t i = 0; i < entries; ++i) {
      uint8_t v = uint8_t(i * 255 / (entries - 1));
      if (inverted) v = uint8_t(255 - v);
      bgr0[4 * i] = bgr0[4 * i + 1] = bgr0[4 * i + 2] = v;
    }
  }
  set_palette(image, bgr0, entries);
}

// Decodes one strip into `out`.
Decode decode_strip(const Page& page, const RowFormat& f, std::span<const uint8_t> data,
                    uint32_t rows, std::span<uint8_t> out, std::vector<uint8_t>& scratch) {
  const Directory& d = page.dir;
  // 1-bit data stored least significant bit first is turned around before
  // it is decoded.
  if (f.layout == Layout::bilevel && d.fill_order != 1 && d.compression != kOldJpeg &&
      d.compression != kJpeg) {
    scratch.assign(data.begin(), data.end());
    reverse_bits(scratch);
    data = scratch;
  }
  switch (d.compression) {
    case kNone: {
      const size_t n = std::min(data.size(), out.size());
      if (n) std::memcpy(out.data(), data.data(), n);
      return n == out.size() ? Decode::ok : Decode::corrupt;
    }
    case kLzw:
      return lzw_decode(data, out);
    case kPackBits:
      return packbits_decode(data, out);
    case kMh:
    case kT4:
    case kT6: {
      FaxStrip s;
      s.coding = Fax(d.compression);
      s.two_dimensional = (d.t4_options & 1) != 0;
      s.width = d.width;
      s.rows = rows;
      s.stride = f.row_bytes;
      return fax_decode(data, s, out);
    }
    default: {
      JpegStrip s;
      s.data = data;
      s.tables = page.jpeg_tables;
      s.width = d.width;
      s.rows = rows;
      s.components = int(std::min<uint32_t>(f.samples, 4));
      s.rgb_coded = photometric_of(d) == 2;
      return decode_jpeg_strip(s, out);
    }
  }
}

// Strip data read a megabyte or a strip at a time, whichever is more, so
// that strips lying one after the other cost one read between them.
struct Chunk {
  std::vector<uint8_t> bytes;
  uint64_t start = 0;  // file offset of bytes[0]
  const uint8_t* get(const Source& source, uint64_t offset, uint64_t count) {
    if (offset >= start && offset - start <= bytes.size() &&
        count <= bytes.size() - (offset - start))
      return bytes.data() + (offset - start);
    if (!source.holds(offset, count)) return nullptr;
    const uint64_t want =
        std::min<uint64_t>(source.size - offset, std::max<uint64_t>(count, 1 << 20));
    bytes.resize(size_t(want));
    start = offset;
    if (!source.read(offset, bytes.data(), bytes.size())) {
      bytes.clear();
      return nullptr;
    }
    return bytes.data();
  }
};

// Decodes the page into the image's area (or, with `alpha`, its alpha
// samples into an 8-bit image).
int load(const char* name, uint32_t position, ImageRecord* image, bool alpha) {
  if (const int rc = validate(image, kBits1_8_16_24)) return rc;
  Page page;
  if (const int rc = open_page(name, position, page)) return rc;
  const Directory& d = page.dir;
  RowFormat f;
  if (const int rc = format_of(page, f)) return rc;
  if (alpha) {
    if (!alpha_of(d) || image_bits(*image) != 8) return ORX_IMAGE_BAD_BITS;
  } else if (image_bits(*image) != image_bits_for(f.layout)) {
    return ORX_IMAGE_BAD_BITS;
  }
  std::vector<uint32_t> counts;
  if (d.compression == kOldJpeg && d.strip_offsets.empty()) {
    // The whole picture is the one stream of tag 513: one strip of all the
    // rows, checked like any strip.
    if (d.jpeg_stream_length == 0) return ORX_IMAGE_UNSUPPORTED;
    page.dir.strip_offsets = {d.jpeg_stream};
    page.dir.strip_counts = {d.jpeg_stream_length};
    page.dir.rows_per_strip = 0;
  }
  if (const Error e = check_strips(page.source, d, counts); e != Error::ok) return result_code(e);
  if (d.compression == kOldJpeg || d.compression == kJpeg) {
    // Tables that cannot be read are left out; the strips may carry their own.
    page.jpeg_tables.resize(d.jpeg_tables_length);
    if (!page.source.read(d.jpeg_tables, page.jpeg_tables.data(), page.jpeg_tables.size()))
      page.jpeg_tables.clear();
  }

  const int32_t columns = std::min<int32_t>(int32_t(d.width), image->right - image->left + 1);
  const int32_t rows = std::min<int32_t>(int32_t(d.height), image->bottom - image->top + 1);
  const uint32_t per_strip = strip_rows(d);
  std::vector<uint8_t> strip(size_t(per_strip) * f.row_bytes), scratch;
  Chunk chunk;
  int result = ORX_IMAGE_OK;
  for (size_t i = 0; i < d.strip_offsets.size(); ++i) {
    const uint64_t first_row = uint64_t(i) * per_strip;
    if (first_row >= uint64_t(rows)) break;  // rows past the area are not decoded
    const uint32_t n = uint32_t(std::min<uint64_t>(per_strip, d.height - first_row));
    const std::span<uint8_t> out{strip.data(), size_t(n) * f.row_bytes};
    // An empty strip decodes as damaged data, with nothing to read.
    const uint8_t* data =
        counts[i] ? chunk.get(page.source, d.strip_offsets[i], counts[i]) : nullptr;
    if (counts[i] && !data) return ORX_IMAGE_CANNOT_READ;
    const Decode r = decode_strip(page, f, {data, counts[i]}, n, out, scratch);
    if (r == Decode::unsupported) return ORX_IMAGE_UNSUPPORTED;
    if (r == Decode::corrupt) result = ORX_IMAGE_CORRUPT;
    if (d.compression == kLzw && d.predictor == 2) undo_predictor(out, f);
    for (uint32_t y = 0; y < n && first_row + y < uint64_t(rows); ++y) {
      const uint8_t* src = out.data() + size_t(y) * f.row_bytes;
      const int32_t to = image->top + int32_t(first_row + y);
      if (alpha)
        store_alpha_row(src, f, *image, to, image->left, columns);
      else
        store_row(src, f, *image, to, image->left, columns);
    }
    if (r == Decode::corrupt) break;
  }
  if (!alpha && image_bits(*image) <= 8) set_page_palette(page, f, *image);
  apply_orientation(*image, d.orientation, columns, rows);
  return result;
}

template <typename F>
int guarded(F&& f) {
  std::lock_guard guard(tiff_lock().mutex);
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace

int page_count(const char* name, uint32_t& count) {
  return guarded([&] {
    Page page;
    count = 0;
    if (const int rc = open_file(name, page)) return rc;
    count = uint32_t(page.chain.size());
    return ORX_IMAGE_OK;
  });
}

int find_page(const char* name, uint32_t number, uint32_t& position) {
  return guarded([&] {
    Page page;
    if (const int rc = open_file(name, page)) return rc;
    for (uint32_t i = 0; i < page.chain.size(); ++i) {
      Directory d;
      if (read_directory(page.source, page.chain[i], TiffLimits{}, d, StripTables::skip) ==
              Error::ok &&
          d.page_number == int32_t(number)) {
        position = i;
        return ORX_IMAGE_OK;
      }
    }
    if (number >= page.chain.size()) return ORX_IMAGE_NO_PAGE;
    position = number;
    return ORX_IMAGE_OK;
  });
}

int info_page(const char* name, uint32_t position, TiffInfo& info, bool& alpha) {
  return guarded([&] {
    Page page;
    if (const int rc = open_page(name, position, page)) return rc;
    fill_info(page, info);
    alpha = alpha_of(page.dir);
    return ORX_IMAGE_OK;
  });
}

int load_page(const char* name, uint32_t position, ImageRecord* image) {
  return guarded([&] { return load(name, position, image, false); });
}

int load_page_alpha(const char* name, uint32_t position, ImageRecord* alpha8) {
  return guarded([&] { return load(name, position, alpha8, true); });
}

}  // namespace image::tiff

extern "C" {

ORX_API int tiffinfo(const char* file_name, TiffInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  bool alpha = false;
  return image::tiff::info_page(file_name, 0, *info, alpha);
}

ORX_API int loadtif(const char* file_name, ImageRecord* image) {
  return image::tiff::load_page(file_name, 0, image);
}

}  // extern "C"
