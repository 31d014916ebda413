// TIFF structure: the header, one directory's tags and the chain of
// directories (pages). Everything is read from the file's bytes in memory
// and every offset, count and size is checked where it is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace image::tiff {

// What the reader accepts; a caller may narrow them.
struct Limits {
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
  bad_strips,        // strip tables missing, of the wrong length or unequal
  no_page,           // the page asked for does not exist
  unsupported,       // a combination of bits, compression and layout not read
  corrupt,           // a strip outside the file, or damaged compressed data
  no_memory,
};

// The result code of the image API for an error.
int result_code(Error e);

// The file's bytes and byte order.
struct Source {
  std::span<const uint8_t> bytes;
  bool big_endian = false;

  uint16_t u16(uint64_t at) const {
    const uint8_t* p = bytes.data() + at;
    return big_endian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
  }
  uint32_t u32(uint64_t at) const {
    const uint8_t* p = bytes.data() + at;
    return big_endian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  bool holds(uint64_t offset, uint64_t count) const {
    return offset <= bytes.size() && count <= bytes.size() - offset;
  }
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
  int32_t page_number = -1, page_total = -1;
  std::vector<uint32_t> strip_offsets, strip_counts;
  std::vector<uint16_t> colour_map;  // red values, then green, then blue
  std::vector<uint16_t> extra_samples;
  uint32_t jpeg_tables = 0, jpeg_tables_length = 0;  // tag 347
  uint32_t jpeg_stream = 0, jpeg_stream_length = 0;  // tags 513 and 514
};

// Reads the header: byte order and the first directory's offset.
Error read_header(std::span<const uint8_t> bytes, Source& source, uint32_t& first);

// Reads the directory at `offset`.
Error read_directory(const Source& source, uint32_t offset, const Limits& limits,
                     Directory& directory);

// Offsets of every directory in chain order. A chain that comes back to a
// directory already visited, or points outside the file, ends there.
Error directory_chain(const Source& source, uint32_t first, const Limits& limits,
                      std::vector<uint32_t>& offsets);

// Derived facts of a directory.
uint32_t samples_per_pixel(const Directory& d);
bool is_24_bit(const Directory& d);          // 8-bit samples, more than 2 of them
int32_t photometric_of(const Directory& d);  // the tag, or what the writer writes
int image_bits_of(const Directory& d);       // 24, or the bits per sample
uint32_t strip_rows(const Directory& d);     // rows per strip, 0 made all rows
bool alpha_of(const Directory& d);           // extra sample is alpha (24-bit RGB only)

// Checks the strip tables: as many offsets (and byte counts) as strips,
// every strip inside the file (a single strip without byte counts runs to
// the end of the file, which `counts` then holds).
Error check_strips(const Source& source, const Directory& d, std::vector<uint32_t>& counts);

}  // namespace image::tiff
