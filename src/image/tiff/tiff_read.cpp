// TIFF reading: tiffinfo, loadtif and the page functions of the media
// input.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "image/image_validate.h"
#include "image/load_note.h"
#include "image/tiff/tiff.h"
#include "image/tiff/tiff_blocks.h"
#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_directory.h"
#include "image/tiff/tiff_format.h"
#include "image/tiff/tiff_lock.h"
#include "image/tiff/tiff_pixels.h"
#include "image/whole_file.h"

namespace image::tiff {

FormatLock& tiff_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

constexpr uint32_t kOldJpeg = 6, kJpeg = 7;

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

// The page as it is shown: a picture stored on its side has its sides
// swapped.
void fill_info(const Page& page, TiffInfo& info) {
  const Directory& d = page.dir;
  info = TiffInfo{};
  info.byte_order = page.source.big_endian ? 0x4D4D : 0x4949;
  info.width = int32_t(turned_on_side(d) ? d.height : d.width);
  info.height = int32_t(turned_on_side(d) ? d.width : d.height);
  info.bits_per_sample = d.bits[0];
  info.compression = int32_t(std::min<uint32_t>(d.compression, INT32_MAX));
  info.samples_per_pixel = int32_t(std::min<uint32_t>(samples_per_pixel(d), INT32_MAX));
  info.photometric = photometric_of(d);
  info.planar = int32_t(std::min<uint32_t>(d.planar, INT32_MAX));
  info.image_bits = image_bits_of(d);
}

int image_bits_for(Layout layout) {
  switch (layout) {
    case Layout::bilevel:
      return 1;
    case Layout::crumbs:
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

// Decodes one block (`width` x `rows`) into `out`.
Decode decode_block(const Page& page, const PageFormat& f, std::span<const uint8_t> data,
                    uint32_t width, uint32_t rows, std::span<uint8_t> out,
                    std::vector<uint8_t>& scratch) {
  const Directory& d = page.dir;
  // 1-bit data stored least significant bit first is turned around before
  // it is decoded.
  if (f.row.layout == Layout::bilevel && d.fill_order != 1 && f.codec != Codec::jpeg) {
    scratch.assign(data.begin(), data.end());
    reverse_bits(scratch);
    data = scratch;
  }
  switch (f.codec) {
    case Codec::none: {
      const size_t n = std::min(data.size(), out.size());
      if (n) std::memcpy(out.data(), data.data(), n);
      return n == out.size() ? Decode::ok : Decode::corrupt;
    }
    case Codec::lzw:
      return lzw_decode(data, out);
    case Codec::deflate:
      return deflate_decode(data, out);
    case Codec::packbits:
      return packbits_decode(data, out);
    case Codec::fax: {
      FaxStrip s;
      s.coding = Fax(d.compression);
      s.two_dimensional = (d.t4_options & 1) != 0;
      s.width = width;
      s.rows = rows;
      s.stride = f.block_row_bytes;
      return fax_decode(data, s, out);
    }
    case Codec::jpeg: {
      JpegStrip s;
      s.data = data;
      s.tables = page.jpeg_tables;
      s.width = width;
      s.rows = rows;
      s.components = int(f.block_samples);
      s.rgb_coded = photometric_of(d) == 2;
      return decode_jpeg_strip(s, out);
    }
  }
  return Decode::unsupported;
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

// Decodes the stored picture into the image's area, a band of whole-width
// rows at a time (or, with `alpha`, its alpha samples into an 8-bit image).
// Strips of every sample go straight into the band; tiles, planes and YCbCr
// units are decoded on their own and placed.
int decode_page(Page& page, const PageFormat& f, const std::vector<uint32_t>& counts,
                ImageRecord& image, bool alpha) {
  const Directory& d = page.dir;
  const int32_t columns = std::min<int32_t>(int32_t(d.width), image.right - image.left + 1);
  const int32_t rows = std::min<int32_t>(int32_t(d.height), image.bottom - image.top + 1);
  const uint32_t bw = block_width(d), bh = block_height(d);
  const uint32_t across = blocks_across(d), down = blocks_down(d), planes = planes_of(d);
  const bool direct = !d.tiled && planes == 1 && !f.ycbcr;
  std::vector<uint8_t> band(size_t(bh) * f.row.row_bytes), block, scratch, narrow;
  if (!direct) block.resize(size_t(block_bytes(f, bh)));
  // Differenced 8-bit RGB strips, the common photo case, are summed as
  // their rows are stored.
  const bool predicted_rgb = direct && f.predictor && !alpha && f.bits == 8 &&
                             f.row.layout == Layout::rgb && f.row.samples == 3 && !f.row.wide;
  Chunk chunk;
  for (uint32_t by = 0; by < down; ++by) {
    const uint64_t first_row = uint64_t(by) * bh;
    if (first_row >= uint64_t(rows)) break;  // rows past the area are not decoded
    const uint32_t n = uint32_t(std::min<uint64_t>(bh, d.height - first_row));
    const uint32_t coded_rows = d.tiled ? bh : n;  // tiles are whole past the edges
    bool damaged = false;
    for (uint32_t p = 0; p < planes; ++p) {
      for (uint32_t bx = 0; bx < across; ++bx) {
        const size_t i = (size_t(p) * down + by) * across + bx;
        const std::span<uint8_t> out =
            direct ? std::span<uint8_t>{band.data(), size_t(n) * f.row.row_bytes}
                   : std::span<uint8_t>{block.data(), size_t(block_bytes(f, coded_rows))};
        // An empty block decodes as damaged data, with nothing to read.
        const uint8_t* data =
            counts[i] ? chunk.get(page.source, d.strip_offsets[i], counts[i]) : nullptr;
        if (counts[i] && !data) return ORX_IMAGE_CANNOT_READ;
        const Decode r = decode_block(page, f, {data, counts[i]}, bw, coded_rows, out, scratch);
        if (r == Decode::unsupported) {
          note_undecodable("TIFF data does not match the page's tags");
          return ORX_IMAGE_UNSUPPORTED;
        }
        damaged = damaged || r == Decode::corrupt;
        if (f.predictor && !predicted_rgb)
          undo_predictor(out, f.block_row_bytes, f.block_samples, f.bits / 8, f.row.big_endian);
        if (!direct) {
          BlockPlace at;
          at.left = bx * bw;
          at.width = std::min(bw, d.width - at.left);
          at.rows = n;
          at.plane = p;
          place_block(d, f, block.data(), band.data(), at);
        }
      }
    }
    for (uint32_t y = 0; y < n && first_row + y < uint64_t(rows); ++y) {
      const uint8_t* src = band.data() + size_t(y) * f.row.row_bytes;
      const int32_t to = image.top + int32_t(first_row + y);
      if (alpha)
        store_alpha_row(src, f.row, image, to, image.left, columns, narrow);
      else if (predicted_rgb)
        store_rgb_row_undoing_predictor(src, image, to, image.left, columns);
      else
        store_row(src, f.row, image, to, image.left, columns, narrow);
    }
    if (damaged) {
      // The rows of the damaged band keep what was decoded of them.
      note_cut(int32_t(first_row), int32_t(d.height));
      return ORX_IMAGE_CORRUPT;
    }
  }
  return ORX_IMAGE_OK;
}

// Opens the page and works out its format; a page the reader cannot decode
// is refused with the feature named in the load note.
int open_format(const char* name, uint32_t position, Page& page, PageFormat& f) {
  if (const int rc = open_page(name, position, page)) return rc;
  char reason[120];
  if (const int rc = page_format(page.dir, page.source.big_endian, f, reason)) {
    note_undecodable("%s", reason);
    return rc;
  }
  return ORX_IMAGE_OK;
}

// Decodes the page into the image's area (or, with `alpha`, its alpha
// samples into an 8-bit image), turned as its orientation asks.
int load(const char* name, uint32_t position, ImageRecord* image, bool alpha) {
  clear_load_note();
  if (const int rc = validate(image, kBits1_8_16_24)) return rc;
  Page page;
  PageFormat f;
  if (const int rc = open_format(name, position, page, f)) return rc;
  const Directory& d = page.dir;
  if (alpha) {
    if (!alpha_of(d) || image_bits(*image) != 8) return ORX_IMAGE_BAD_BITS;
  } else if (image_bits(*image) != image_bits_for(f.row.layout)) {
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
    page.dir.tiled = false;
  }
  if (const Error e = check_strips(page.source, d, counts); e != Error::ok) return result_code(e);
  if (d.compression == kOldJpeg || d.compression == kJpeg) {
    // Tables that cannot be read are left out; the strips may carry their own.
    page.jpeg_tables.resize(d.jpeg_tables_length);
    if (!page.source.read(d.jpeg_tables, page.jpeg_tables.data(), page.jpeg_tables.size()))
      page.jpeg_tables.clear();
  }
  int result = ORX_IMAGE_OK;
  if (d.orientation >= 2 && d.orientation <= 8) {
    // Decoded as stored, then copied as it is shown.
    ImageRecord stored{};
    if (const int rc = allocimage(&stored, int32_t(d.width), int32_t(d.height), image_bits(*image)))
      return rc;
    result = decode_page(page, f, counts, stored, alpha);
    if (result == ORX_IMAGE_OK || result == ORX_IMAGE_CORRUPT)
      copy_oriented(stored, d.orientation, *image);
    freeimage(&stored);
  } else {
    result = decode_page(page, f, counts, *image, alpha);
  }
  if (!alpha && image_bits(*image) <= 8) set_page_palette(page, f.row, *image);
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

int check_page(const char* name, uint32_t position) {
  return guarded([&] {
    clear_load_note();
    Page page;
    PageFormat f;
    return open_format(name, position, page, f);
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
