// TIFF structure: the header, one directory's tags and the chain of
// directories (pages). Everything is read from the file's bytes in memory
// and every offset, count and size is checked where it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "util/bytes.h"

namespace image::tiff {

// What the reader accepts; a caller may narrow them.
struct TiffLimits {
  uint32_t max_entries = 512;      // entries of one directory
  uint32_t max_pages = 65536;      // directories walked
  uint32_t max_side = 65535;       // width and height
  uint64_t max_pixels = 1u << 28;  // width x height
  uint32_t max_strips = 1u << 24;  // entries of the strip tables
};

enum class Error {
  ok,
  not_tiff,          // no "II"/"MM", 42 and a directory inside the file
  too_many_entries,  // a directory of more entries than the limit
  bad_tag,           // a tag of the wrong type or count, or values outside the file
  bad_size,          // width or height 0 or above the limits
  bad_strips,        // strip or tile tables missing, of the wrong length or unequal
  no_page,           // the page asked for does not exist
  unsupported,       // a combination of bits, compression and layout not read
  corrupt,           // a strip outside the file, or damaged compressed data
  no_memory,
};

// The result code of the image API for an error.
int result_code(Error e);

// The file: its bytes in memory, or an open file read through a window
// of bytes kept from the last read. Every read is checked against the
// file's size.
struct Source {
  std::span<const uint8_t> bytes;  // the whole file, or empty: read from `file`
  FILE* file = nullptr;
  uint64_t size = 0;
  bool big_endian = false;

  // A file in memory / an open file of `file_size` bytes.
  static Source of_bytes(std::span<const uint8_t> all);
  static Source of_file(FILE* f, uint64_t file_size);

  bool holds(uint64_t offset, uint64_t count) const {
    return offset <= size && count <= size - offset;
  }
  // `count` bytes at `offset`, valid until the next call; null when the
  // file does not hold them or cannot be read.
  const uint8_t* at(uint64_t offset, size_t count) const;
  // Copies `count` bytes at `offset`; false when they are not all there.
  bool read(uint64_t offset, uint8_t* out, size_t count) const;

  uint16_t u16(uint64_t offset) const {
    const uint8_t* p = at(offset, 2);
    if (!p) return 0;
    return big_endian ? util::be16(p) : util::le16(p);
  }
  uint32_t u32(uint64_t offset) const {
    const uint8_t* p = at(offset, 4);
    if (!p) return 0;
    return big_endian ? util::be32(p) : util::le32(p);
  }

 private:
  mutable std::vector<uint8_t> window_;
  mutable uint64_t window_at_ = 0;
};

// The tags of one directory that the reader uses. Absent tags keep these
// defaults; `photometric` -1 means absent (derived by the loader).
struct Directory {
  uint32_t offset = 0;  // where the directory starts
  uint32_t next = 0;    // the next directory, 0 at the end of the chain
  uint32_t width = 0, height = 0;
  uint16_t bits[4] = {1, 1, 1, 1};
  uint32_t bits_count = 0;  // values of tag 258 (0: absent, 1 bit)
  uint32_t compression = 1;
  int32_t photometric = -1;
  uint32_t fill_order = 1;
  uint32_t orientation = 1;
  uint32_t samples = 0;         // 0: absent
  uint32_t rows_per_strip = 0;  // 0: all rows
  uint32_t planar = 1;
  uint32_t t4_options = 0;
  uint32_t resolution_unit = 2;
  double x_resolution = 0, y_resolution = 0;
  uint32_t predictor = 1;
  uint32_t sample_format = 1;  // tag 339's first value: 1 unsigned, 2 signed, 3 floating point
  int32_t page_number = -1, page_total = -1;
  // Tiles (tags 322 to 325) when both tile sizes are given: the offsets and
  // counts below are then the tiles', row by row of tiles, plane by plane.
  bool tiled = false;
  uint32_t tile_width = 0, tile_height = 0;
  std::vector<uint32_t> strip_offsets, strip_counts;
  // YCbCr (tags 529, 530, 532): luma weights, chroma subsampling across and
  // down, and the codes of black and white for Y, Cb and Cr.
  double luma[3] = {0.299, 0.587, 0.114};
  uint32_t subsampling[2] = {2, 2};
  double reference[6] = {0, 255, 128, 255, 128, 255};
  std::vector<uint16_t> colour_map;  // red values, then green, then blue
  std::vector<uint16_t> extra_samples;
  uint32_t jpeg_tables = 0, jpeg_tables_length = 0;  // tag 347
  uint32_t jpeg_stream = 0, jpeg_stream_length = 0;  // tags 513 and 514
};

// Reads the header: the byte order (into the source) and the first
// directory's offset.
Error read_header(Source& source, uint32_t& first);

// Reads the directory at `offset`. With StripTables::skip the strip tables
// are checked but their values are not read (the strip vectors stay
// empty): for a look at the other tags only.
enum class StripTables { read, skip };
Error read_directory(const Source& source, uint32_t offset, const TiffLimits& limits,
                     Directory& directory, StripTables strip_tables = StripTables::read);

// Offsets of every directory in chain order. A chain that comes back to a
// directory already visited, points outside the file or reaches a directory
// overlapping another ends there: every page counted has bytes of its own,
// so a file cannot announce more pages than it holds.
Error directory_chain(const Source& source, uint32_t first, const TiffLimits& limits,
                      std::vector<uint32_t>& offsets);

// Derived facts of a directory.
uint32_t samples_per_pixel(const Directory& d);
bool is_24_bit(const Directory& d);          // 8-bit samples, more than 2 of them
int32_t photometric_of(const Directory& d);  // the tag, or what the writer writes
int image_bits_of(const Directory& d);       // 24, or the bits per sample
uint32_t strip_rows(const Directory& d);     // rows per strip, 0 made all rows
uint32_t block_width(const Directory& d);    // a tile's width, or the picture's for strips
uint32_t block_height(const Directory& d);   // a tile's height, or the rows of a strip
uint32_t blocks_across(const Directory& d);
uint32_t blocks_down(const Directory& d);
uint32_t planes_of(const Directory& d);  // samples for planar configuration 2, else 1
// Orientations 5 to 8 store the picture's rows as columns.
bool turned_on_side(const Directory& d);
bool alpha_of(const Directory& d);  // extra sample is alpha (24-bit RGB only)

// Checks the strip (or tile) tables: as many offsets (and byte counts) as
// blocks, every block inside the file (a single strip without byte counts runs to
// the end of the file, which `counts` then holds).
Error check_strips(const Source& source, const Directory& d, std::vector<uint32_t>& counts);

}  // namespace image::tiff
