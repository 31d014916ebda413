// Reading TIFF headers, directories and the directory chain.
#include "image/tiff/tiff_directory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "orxutil/image.h"

namespace image::tiff {

// Every structural fault (bad magic, too many entries, a bad tag, size or strip table) reports as
// not a TIFF, and so does a value outside the enum.
int result_code(Error e) {
  switch (e) {
    case Error::ok:
      return ORX_IMAGE_OK;
    case Error::not_tiff:
    case Error::too_many_entries:
    case Error::bad_tag:
    case Error::bad_size:
    case Error::bad_strips:
      return ORX_IMAGE_NOT_TIFF;
    case Error::no_page:
      return ORX_IMAGE_NO_PAGE;
    case Error::unsupported:
      return ORX_IMAGE_UNSUPPORTED;
    case Error::corrupt:
      return ORX_IMAGE_CORRUPT;
    case Error::no_memory:
      return ORX_IMAGE_NO_MEMORY;
  }
  return ORX_IMAGE_NOT_TIFF;
}

// A source over bytes already in memory, so at() points straight into them.
Source Source::of_bytes(std::span<const uint8_t> all) {
  Source s;
  s.bytes = all;
  s.size = all.size();
  return s;
}

// A source over an open file, so values come through the read window of at() and through read().
Source Source::of_file(FILE* f, uint64_t file_size) {
  Source s;
  s.file = f;
  s.size = file_size;
  return s;
}

// A pointer from a file source lives in the window, which the next miss refills, so it is only
// good until the next call to at().
const uint8_t* Source::at(uint64_t offset, size_t count) const {
  if (!holds(offset, count)) return nullptr;
  if (!file) return bytes.data() + offset;
  // A hit needs the whole span inside the window, not just its start.
  if (offset >= window_at_ && offset - window_at_ + count <= window_.size())
    return window_.data() + (offset - window_at_);
  // A new window from `offset`: at least 64 KB, so the entries of a
  // directory and the values after it come in one read.
  const uint64_t want = std::min<uint64_t>(size - offset, std::max<uint64_t>(count, 65536));
  // In a 1000-byte file, 8 bytes at 900 give a 100-byte window from 900; in a large file they give
  // 65536 bytes.
  window_.resize(size_t(want));
  window_at_ = offset;
  // A failed read empties the window, so its old bytes can no longer count as a hit.
  if (!read(offset, window_.data(), size_t(want))) {
    window_.clear();
    return nullptr;
  }
  return window_.data();
}

// Copies count bytes from offset; the range check comes first, so a read past the end fails before
// any seek.
bool Source::read(uint64_t offset, uint8_t* out, size_t count) const {
  if (!holds(offset, count)) return false;
  if (!file) {
    if (count) std::memcpy(out, bytes.data() + offset, count);
    return true;
  }
  // A zero count succeeds without moving the file position.
  if (count == 0) return true;
  if (fseeko(file, off_t(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, file) == count;
}

// The byte order must be set before u16 reads the 42, because u16 reads in that order.
Error read_header(Source& source, uint32_t& first) {
  const uint8_t* h = source.at(0, 8);
  if (!h) return Error::not_tiff;
  if (h[0] == 'I' && h[1] == 'I')
    source.big_endian = false;
  else if (h[0] == 'M' && h[1] == 'M')
    source.big_endian = true;
  else
    return Error::not_tiff;
  if (source.u16(2) != 42) return Error::not_tiff;
  first = source.u32(4);
  // The first directory cannot sit inside the 8-byte header, and its entry count must be in the
  // source.
  if (first < 8 || !source.holds(first, 2)) return Error::not_tiff;
  return Error::ok;
}

namespace {

enum Type : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
};

// Bytes per value of each TIFF field type. An unknown type gives 0, so its values count as inline,
// and every tag that apply handles then rejects it by type.
uint32_t type_size(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// One directory entry with the place of its values checked.
struct Entry {
  uint16_t tag = 0, type = 0;
  uint32_t count = 0;
  uint64_t at = 0;  // where the values start
};

// Values of up to 4 bytes sit in the entry's last field itself; larger ones are at the offset
// stored there, which must hold them all. A SHORT with count 2 is 4 bytes and inline, but count 3
// is 6 bytes and reached by offset.
Error entry_at(const Source& s, uint64_t pos, Entry& e) {
  e.tag = s.u16(pos);
  e.type = s.u16(pos + 2);
  e.count = s.u32(pos + 4);
  // Widened to 64 bits so that a huge count of 8-byte values cannot wrap.
  const uint64_t size = uint64_t(type_size(e.type)) * e.count;
  if (size <= 4) {
    e.at = pos + 8;
    return Error::ok;
  }
  e.at = s.u32(pos + 8);
  return s.holds(e.at, size) ? Error::ok : Error::bad_tag;
}

// Value i of a BYTE, SHORT or LONG entry.
uint32_t value(const Source& s, const Entry& e, uint32_t i) {
  switch (e.type) {
    case kByte: {
      const uint8_t* p = s.at(e.at + i, 1);
      return p ? *p : 0;
    }
    case kShort:
      return s.u16(e.at + 2 * uint64_t(i));
    default:
      return s.u32(e.at + 4 * uint64_t(i));
  }
}

bool is_integer(const Entry& e) { return e.type == kByte || e.type == kShort || e.type == kLong; }

// A single value: SHORT or LONG (BYTE too), at least one of them.
Error single(const Source& s, const Entry& e, uint32_t& out) {
  if (!is_integer(e) || e.count < 1) return Error::bad_tag;
  out = value(s, e, 0);
  return Error::ok;
}

Error rational(const Source& s, const Entry& e, double& out) {
  if (e.type != kRational || e.count < 1) return Error::bad_tag;
  const uint32_t num = s.u32(e.at), den = s.u32(e.at + 4);
  // A zero denominator gives 0 instead of dividing by zero.
  out = den ? double(num) / double(den) : 0.0;
  return Error::ok;
}

// A strip table is checked where its entry is met but its values are read
// after the entries, once: a directory that repeats the tag costs one read
// of the table, not one per entry, and a look at the other tags none.
struct Tables {
  Entry offsets, counts, tile_offsets, tile_counts;
  bool has_offsets = false, has_counts = false, has_tile_offsets = false, has_tile_counts = false;
};

// Only type and count are checked here; read_table fetches the values once all entries are
// applied.
Error table(const Entry& e, const TiffLimits& limits, Entry& out, bool& has) {
  if (e.type != kShort && e.type != kLong) return Error::bad_tag;
  if (e.count > limits.max_strips) return Error::bad_strips;
  out = e;
  has = true;
  return Error::ok;
}

void read_table(const Source& s, const Entry& e, std::vector<uint32_t>& out) {
  out.resize(e.count);
  for (uint32_t i = 0; i < e.count; ++i) out[i] = value(s, e, i);
}

// `n` RATIONAL values into `out`; a tag of another type or fewer values is
// damage.
Error rationals(const Source& s, const Entry& e, double* out, uint32_t n) {
  // Values beyond the first n are ignored.
  if (e.type != kRational || e.count < n) return Error::bad_tag;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t num = s.u32(e.at + 8 * uint64_t(i)), den = s.u32(e.at + 8 * uint64_t(i) + 4);
    out[i] = den ? double(num) / double(den) : 0.0;
  }
  return Error::ok;
}

// A repeated tag overwrites what an earlier entry set. A type or count the tag does not allow
// fails the whole directory, with bad_tag, or bad_strips for a strip table with too many values.
Error apply(const Source& s, const Entry& e, const TiffLimits& limits, Directory& d, Tables& t) {
  uint32_t v = 0;
  switch (e.tag) {
    case 322:
      return single(s, e, d.tile_width);
    case 323:
      return single(s, e, d.tile_height);
    case 324:
      return table(e, limits, t.tile_offsets, t.has_tile_offsets);
    case 325:
      return table(e, limits, t.tile_counts, t.has_tile_counts);
    case 339:
      return single(s, e, d.sample_format);
    case 529:
      return rationals(s, e, d.luma, 3);
    case 530:
      if (e.type != kShort || e.count != 2) return Error::bad_tag;
      d.subsampling[0] = value(s, e, 0);
      d.subsampling[1] = value(s, e, 1);
      return Error::ok;
    case 532:
      return rationals(s, e, d.reference, 6);
    case 256:
      return single(s, e, d.width);
    case 257:
      return single(s, e, d.height);
    case 258:
      // One to four bit depths, one per sample, so bits_count never exceeds 4.
      if (e.type != kShort || e.count < 1 || e.count > 4) return Error::bad_tag;
      d.bits_count = e.count;
      for (uint32_t i = 0; i < e.count; ++i) d.bits[i] = uint16_t(value(s, e, i));
      return Error::ok;
    case 259:
      return single(s, e, d.compression);
    case 262:
      if (const Error r = single(s, e, v); r != Error::ok) return r;
      // Capped at 0xFFFF so the stored value is never negative; photometric_of reads a negative
      // value as no tag.
      d.photometric = int32_t(std::min<uint32_t>(v, 0xFFFF));
      return Error::ok;
    case 266:
      return single(s, e, d.fill_order);
    case 273:
      return table(e, limits, t.offsets, t.has_offsets);
    case 274:
      return single(s, e, d.orientation);
    case 277:
      return single(s, e, d.samples);
    case 278:
      return single(s, e, d.rows_per_strip);
    case 279:
      return table(e, limits, t.counts, t.has_counts);
    case 282:
      return rational(s, e, d.x_resolution);
    case 283:
      return rational(s, e, d.y_resolution);
    case 284:
      return single(s, e, d.planar);
    case 292:
      return single(s, e, d.t4_options);
    case 296:
      return single(s, e, d.resolution_unit);
    case 297:
      if (e.type != kShort || e.count < 1 || e.count > 2) return Error::bad_tag;
      // The second value, the page total, is optional.
      d.page_number = int32_t(value(s, e, 0));
      if (e.count == 2) d.page_total = int32_t(value(s, e, 1));
      return Error::ok;
    case 317:
      return single(s, e, d.predictor);
    case 320: {
      if (e.type != kShort) return Error::bad_tag;
      // At most 768 values, three channels of 256, are kept; a longer map is cut rather than
      // rejected.
      const uint32_t n = std::min<uint32_t>(e.count, 768);
      d.colour_map.resize(n);
      for (uint32_t i = 0; i < n; ++i) d.colour_map[i] = uint16_t(value(s, e, i));
      return Error::ok;
    }
    case 338: {
      if (!is_integer(e)) return Error::bad_tag;
      // Up to four extra-sample kinds are kept.
      const uint32_t n = std::min<uint32_t>(e.count, 4);
      d.extra_samples.resize(n);
      for (uint32_t i = 0; i < n; ++i) d.extra_samples[i] = uint16_t(value(s, e, i));
      return Error::ok;
    }
    case 347:
      if (e.type != kUndefined) return Error::bad_tag;
      // Only the place and length of the tables are kept, not their bytes.
      d.jpeg_tables = uint32_t(e.at);
      d.jpeg_tables_length = e.count;
      return Error::ok;
    case 513:
      return single(s, e, d.jpeg_stream);
    case 514:
      return single(s, e, d.jpeg_stream_length);
    default:
      return Error::ok;
  }
}

}  // namespace

// Resets d, checks the entry block, applies the tags the reader uses, picks tile or strip tables
// and reads them if asked, then checks sizes. With any StripTables value but read, strip_offsets
// and strip_counts stay empty.
Error read_directory(const Source& s, uint32_t offset, const TiffLimits& limits, Directory& d,
                     StripTables strip_tables) {
  d = Directory{};
  Tables tables;
  d.offset = offset;
  if (!s.holds(offset, 2)) return Error::not_tiff;
  const uint32_t entries = s.u16(offset);
  if (entries > limits.max_entries) return Error::too_many_entries;
  // Each entry is 12 bytes, and the whole block must be in the source before any entry is read.
  if (!s.holds(offset + 2, uint64_t(entries) * 12)) return Error::not_tiff;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t pos = offset + 2 + uint64_t(i) * 12;
    Entry e;
    const uint16_t tag = s.u16(pos);
    // Tags the reader does not use are skipped unchecked.
    switch (tag) {
      case 256:
      case 257:
      case 258:
      case 259:
      case 262:
      case 266:
      case 273:
      case 274:
      case 277:
      case 278:
      case 279:
      case 282:
      case 283:
      case 284:
      case 292:
      case 296:
      case 297:
      case 317:
      case 320:
      case 338:
      case 322:
      case 323:
      case 324:
      case 325:
      case 339:
      case 347:
      case 513:
      case 514:
      case 529:
      case 530:
      case 532:
        break;
      default:
        continue;
    }
    if (const Error r = entry_at(s, pos, e); r != Error::ok) return r;
    if (const Error r = apply(s, e, limits, d, tables); r != Error::ok) return r;
  }
  // Tiles take the place of strips when both tile sizes are given.
  d.tiled = d.tile_width != 0 || d.tile_height != 0;
  // A single tile size given without the other is damage, not a strip page.
  if (d.tiled && (d.tile_width == 0 || d.tile_height == 0)) return Error::bad_strips;
  if (d.tiled) {
    // In a tiled page the tile tables replace the strip ones, so strip offsets in the same
    // directory are ignored.
    tables.offsets = tables.tile_offsets;
    tables.counts = tables.tile_counts;
    tables.has_offsets = tables.has_tile_offsets;
    tables.has_counts = tables.has_tile_counts;
  }
  if (strip_tables == StripTables::read) {
    if (tables.has_offsets) read_table(s, tables.offsets, d.strip_offsets);
    if (tables.has_counts) read_table(s, tables.counts, d.strip_counts);
  }
  // A missing link to the next directory ends the chain.
  const uint64_t link = offset + 2 + uint64_t(entries) * 12;
  d.next = s.holds(link, 4) ? s.u32(link) : 0;
  // Sizes are checked after the tables are read; a zero side or one past the limits gives
  // bad_size.
  if (d.width == 0 || d.height == 0 || d.width > limits.max_side || d.height > limits.max_side ||
      uint64_t(d.width) * d.height > limits.max_pixels)
    return Error::bad_size;
  // A tile may overhang the picture, but not by so much that one tile costs
  // more memory than the picture would.
  const auto tile_fits = [](uint32_t tile, uint32_t side) {
    // Width 100 allows tiles up to 1024; width 5000 rounds up to 5008, the largest tile side
    // allowed.
    return tile <= std::max<uint32_t>((side + 15) / 16 * 16, 1024);
  };
  if (d.tiled && (!tile_fits(d.tile_width, d.width) || !tile_fits(d.tile_height, d.height)))
    return Error::bad_size;
  return Error::ok;
}

// Lists directory offsets in chain order, at most max_pages of them. Damage at the first directory
// is an error, while damage further on only ends the list.
Error directory_chain(const Source& s, uint32_t first, const TiffLimits& limits,
                      std::vector<uint32_t>& offsets) {
  offsets.clear();
  // The byte ranges of the directories walked, sorted by start: a directory
  // that overlaps one of them (a loop comes back to one) ends the chain.
  struct Range {
    uint64_t start, end;
  };
  std::vector<Range> seen;
  uint32_t at = first;
  while (at != 0 && offsets.size() < limits.max_pages) {
    if (!s.holds(at, 2)) break;
    const uint32_t entries = s.u16(at);
    // The end includes the 4-byte link, so a directory without its link counts as out of bounds
    // and ends the chain.
    const uint64_t end = uint64_t(at) + 2 + uint64_t(entries) * 12 + 4;
    if (entries > limits.max_entries || !s.holds(at, end - at)) {
      if (offsets.empty())
        return entries > limits.max_entries ? Error::too_many_entries : Error::not_tiff;
      break;
    }
    // Finds the first range starting at or after at. With seen holding [8, 46), a directory at 30
    // has no range after it, but the one before ends at 46 > 30, so the walk stops.
    const auto place = std::lower_bound(seen.begin(), seen.end(), uint64_t(at),
                                        [](const Range& r, uint64_t x) { return r.start < x; });
    if (place != seen.end() && place->start < end) break;
    if (place != seen.begin() && std::prev(place)->end > at) break;
    // Inserting at place keeps seen sorted for the next lower_bound.
    seen.insert(place, Range{at, end});
    offsets.push_back(at);
    // The link is the last 4 bytes of the range just checked.
    at = s.u32(end - 4);
  }
  return offsets.empty() ? Error::not_tiff : Error::ok;
}

// Without a samples tag, three or four bit depths of 8 or 16 mean three samples; anything else
// means one.
uint32_t samples_per_pixel(const Directory& d) {
  if (d.samples != 0) return d.samples;
  return d.bits_count > 2 && (d.bits[0] == 8 || d.bits[0] == 16) ? 3 : 1;
}

// An 8-bit page counts as 24-bit when it has at least three bit depths or more than two samples.
bool is_24_bit(const Directory& d) {
  return d.bits[0] == 8 && (d.bits_count > 2 || samples_per_pixel(d) > 2);
}

// Without the tag the model is guessed: colour pages are RGB (2); 1-bit fax-compressed pages are 0
// and other 1-bit pages 1; up to 8 bits is palette (3) when a colour map is present, else 1.
int32_t photometric_of(const Directory& d) {
  if (d.photometric >= 0) return d.photometric;
  if (is_24_bit(d) || samples_per_pixel(d) > 2) return 2;
  if (d.bits[0] == 1) return d.compression >= 2 && d.compression <= 4 ? 0 : 1;
  if (d.bits[0] <= 8) return d.colour_map.empty() ? 1 : 3;
  return 1;
}

int image_bits_of(const Directory& d) {
  // Colour models load as 24-bit pictures at every depth; grey and palette
  // pictures keep their depth (2 and 4 bits give 8).
  const int32_t photometric = photometric_of(d);
  // For example, 8-bit YCbCr (6) gives 24, a 4-bit palette 8, and 16-bit grey 16.
  if (is_24_bit(d) || photometric == 2 || photometric == 5 || photometric == 6) return 24;
  if (d.bits[0] == 2 || d.bits[0] == 4) return 8;
  return d.bits[0];
}

// A rows-per-strip of 0, or one taller than the page, means a single strip.
uint32_t strip_rows(const Directory& d) {
  return d.rows_per_strip == 0 || d.rows_per_strip > d.height ? d.height : d.rows_per_strip;
}

uint32_t block_width(const Directory& d) { return d.tiled ? d.tile_width : d.width; }
uint32_t block_height(const Directory& d) { return d.tiled ? d.tile_height : strip_rows(d); }
// Rounds up in 64 bits: width 1000 with 256-wide tiles gives 4.
uint32_t blocks_across(const Directory& d) {
  return uint32_t((uint64_t(d.width) + block_width(d) - 1) / block_width(d));
}
uint32_t blocks_down(const Directory& d) {
  return uint32_t((uint64_t(d.height) + block_height(d) - 1) / block_height(d));
}
// Separate planes (planar 2) repeat the block grid once per sample.
uint32_t planes_of(const Directory& d) { return d.planar == 2 ? samples_per_pixel(d) : 1; }
bool turned_on_side(const Directory& d) { return d.orientation >= 5 && d.orientation <= 8; }

// Alpha only for 8- or 16-bit RGB with four samples whose first extra sample is 1 (associated) or
// 2 (unassociated alpha).
bool alpha_of(const Directory& d) {
  return (d.bits[0] == 8 || d.bits[0] == 16) && photometric_of(d) == 2 &&
         samples_per_pixel(d) == 4 && !d.extra_samples.empty() &&
         (d.extra_samples[0] == 1 || d.extra_samples[0] == 2);
}

Error check_strips(const Source& s, const Directory& d, std::vector<uint32_t>& counts) {
  // A 1000 x 600 page in 256 x 256 chunky tiles needs 4 x 3 = 12 offsets; any other number of
  // offsets is bad_strips.
  const uint64_t strips = uint64_t(blocks_across(d)) * blocks_down(d) * planes_of(d);
  if (d.strip_offsets.size() != strips) return Error::bad_strips;
  if (d.strip_counts.empty()) {
    // One strip without a byte count runs to the end of the file.
    if (strips != 1 || d.strip_offsets[0] > s.size) return Error::bad_strips;
    // The count is clamped to UINT32_MAX for files past 4 GB.
    counts.assign(1, uint32_t(std::min<uint64_t>(s.size - d.strip_offsets[0], UINT32_MAX)));
    return Error::ok;
  }
  if (d.strip_counts.size() != strips) return Error::bad_strips;
  for (size_t i = 0; i < strips; ++i)
    if (!s.holds(d.strip_offsets[i], d.strip_counts[i])) return Error::corrupt;
  counts = d.strip_counts;
  return Error::ok;
}

}  // namespace image::tiff
