// The AVI reader: header parsing, indexing and frame and sound access. The
// decoders are in avi_decode_*.cpp.
#include "media/avi/avi_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/avi/avi_decode.h"
#include "media/avi/avi_format.h"
#include "util/bytes.h"

namespace media::avi {

namespace {

enum class EntryKind : uint8_t { key_frame, delta_frame, palette };

struct Entry {
  uint64_t offset;  // of the chunk data
  uint32_t size;
  EntryKind kind;
};

struct StreamHeader {
  uint32_t type = 0, handler = 0, scale = 0, rate = 0, start = 0, length = 0;
  std::vector<uint8_t> format;
  uint64_t indx_at = 0;  // data of the `indx` chunk, 0 when none
  uint32_t indx_size = 0;
};

struct Range {
  uint64_t begin, end;  // [begin, end): the chunks of one `movi` list
};

}  // namespace

struct AviFile {
  FILE* file = nullptr;
  uint64_t size = 0;
  AviLimits limits;
  std::vector<StreamHeader> streams;
  std::vector<Range> movi;
  uint64_t movi_type_at = 0;  // the first `movi` list's type field: idx1's relative base
  uint64_t idx1_at = 0;
  uint32_t idx1_size = 0;
  int video_stream = -1, sound_stream = -1;
  bool has_video = false, has_sound = false, extended = false;
  VideoInfo video;
  PcmInfo sound;
  std::vector<Entry> video_entries;   // frames and palette changes in file order
  std::vector<uint32_t> frame_entry;  // frame number -> position in video_entries
  std::vector<Entry> sound_entries;
  std::vector<uint64_t> sound_starts;  // byte position in the stream of each sound entry
  uint8_t first_palette[768] = {};
  uint8_t palette[768] = {};
  size_t palette_applied = 0;  // video_entries before this position are applied
  bool palette_changed = false;
  FrameBuffer frame;
  int64_t decoded = -1;  // the frame in `frame`
  std::vector<uint8_t> chunk;
};

namespace {

bool read_at(AviFile& f, uint64_t at, void* out, size_t n) {
  if (at > f.size || n > f.size - at) return false;
  if (fseeko(f.file, off_t(at), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f.file) == n;
}

// Calls `visit(id, data_at, size, cut)` for each chunk in [begin, end). A
// chunk that runs past `end` ends the walk: it is visited cut to `end`
// (`cut` set), so a list in a file cut short still gives what it holds.
template <typename Visit>
void walk(AviFile& f, uint64_t begin, uint64_t end, Visit visit) {
  uint64_t at = begin;
  uint8_t h[8];
  while (at + 8 <= end && read_at(f, at, h, 8)) {
    const uint32_t id = util::le32(h), size = util::le32(h + 4);
    const uint64_t data = at + 8;
    if (size > end - data) {
      visit(id, data, uint32_t(end - data), true);
      return;
    }
    if (!visit(id, data, size, false)) return;
    at = data + size + (size & 1);
  }
}

bool list_type(AviFile& f, uint64_t data, uint32_t size, uint32_t& type) {
  uint8_t t[4];
  if (size < 4 || !read_at(f, data, t, 4)) return false;
  type = util::le32(t);
  return true;
}

void parse_strl(AviFile& f, uint64_t begin, uint64_t end) {
  StreamHeader s;
  walk(f, begin, end, [&](uint32_t id, uint64_t data, uint32_t size, bool) {
    if (id == kStrh && size >= 36) {
      uint8_t h[36];
      if (!read_at(f, data, h, 36)) return false;
      s.type = util::le32(h);
      s.handler = util::le32(h + 4);
      s.scale = util::le32(h + 20);
      s.rate = util::le32(h + 24);
      s.start = util::le32(h + 28);
      s.length = util::le32(h + 32);
    } else if (id == kStrf && size <= f.limits.max_format) {
      s.format.resize(size);
      if (!read_at(f, data, s.format.data(), size)) s.format.clear();
    } else if (id == kIndx) {
      s.indx_at = data;
      s.indx_size = size;
    }
    return true;
  });
  f.streams.push_back(std::move(s));
}

void parse_hdrl(AviFile& f, uint64_t begin, uint64_t end) {
  walk(f, begin, end, [&](uint32_t id, uint64_t data, uint32_t size, bool) {
    uint32_t type;
    if (id == kList && list_type(f, data, size, type) && type == kStrl && f.streams.size() < 100) {
      parse_strl(f, data + 4, data + size);
    }
    return true;
  });
}

// The chunks of one RIFF: the header list (first RIFF only), `movi` lists
// and `idx1`.
void parse_riff(AviFile& f, uint64_t begin, uint64_t end, bool first) {
  walk(f, begin, end, [&](uint32_t id, uint64_t data, uint32_t size, bool) {
    uint32_t type;
    if (id == kList && list_type(f, data, size, type)) {
      if (type == kHdrl && first && f.streams.empty()) parse_hdrl(f, data + 4, data + size);
      if (type == kMovi) {
        if (f.movi.empty()) f.movi_type_at = data;
        f.movi.push_back({data + 4, data + size});
      }
    } else if (id == kIdx1 && first && f.idx1_at == 0) {
      f.idx1_at = data;
      f.idx1_size = size;
    }
    return true;
  });
}

// Finds the RIFFs: the first must be 'AVI ', further ones 'AVIX'.
bool parse_file(AviFile& f) {
  uint64_t at = 0;
  bool first = true;
  while (at + 12 <= f.size) {
    uint8_t h[12];
    if (!read_at(f, at, h, 12) || util::le32(h) != kRiff) break;
    const uint32_t type = util::le32(h + 8);
    if (first ? type != kAvi : type != kAvix) break;
    // A size of 0 is left by writers that stopped before closing the
    // RIFF: it runs to the end of the file, like a size past the file.
    const uint32_t size = util::le32(h + 4);
    const uint64_t end = size == 0 ? f.size : std::min<uint64_t>(at + 8 + size, f.size);
    if (end < at + 12) break;
    parse_riff(f, at + 12, end, first);
    first = false;
    at = end + (end & 1);
  }
  return !first;
}

// Raw YUV codes, with the names other writers use for the same layouts.
struct YuvCode {
  uint32_t code;
  yuv::Layout layout;
};

constexpr YuvCode kYuvCodes[] = {
    {fourcc("I420"), yuv::Layout::i420}, {fourcc("IYUV"), yuv::Layout::i420},
    {fourcc("YV12"), yuv::Layout::yv12}, {fourcc("YUY2"), yuv::Layout::yuy2},
    {fourcc("YUYV"), yuv::Layout::yuy2}, {fourcc("YUNV"), yuv::Layout::yuy2},
    {fourcc("V422"), yuv::Layout::yuy2}, {fourcc("UYVY"), yuv::Layout::uyvy},
    {fourcc("UYNV"), yuv::Layout::uyvy}, {fourcc("Y422"), yuv::Layout::uyvy},
    {fourcc("Y800"), yuv::Layout::grey}, {fourcc("Y8  "), yuv::Layout::grey},
    {fourcc("GREY"), yuv::Layout::grey},
};

const YuvCode* find_yuv(uint32_t code) {
  for (const YuvCode& c : kYuvCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// Names a coding we cannot decode: its four characters when they are
// printable, else the bitmap header's number and depth.
std::string unsupported_coding(uint32_t compression, uint32_t bits) {
  char text[80];
  bool printable = true;
  for (int k = 0; k < 4; ++k) {
    const unsigned c = (compression >> (8 * k)) & 0xFF;
    if (c < 0x20 || c > 0x7E || c == '\'') printable = false;
  }
  if (printable) {
    std::snprintf(text, sizeof text, "AVI video format '%c%c%c%c' is not supported",
                  char(compression), char(compression >> 8), char(compression >> 16),
                  char(compression >> 24));
  } else {
    std::snprintf(text, sizeof text, "AVI video compression %u at %u bits is not supported",
                  compression, bits);
  }
  return text;
}

bool is_video1(uint32_t c) {
  return c == fourcc("MSVC") || c == fourcc("msvc") || c == fourcc("CRAM") || c == fourcc("cram") ||
         c == fourcc("WHAM") || c == fourcc("wham");
}

// The bitmap header: size, coding and palette.
AviError parse_video(AviFile& f, const StreamHeader& s) {
  const std::vector<uint8_t>& b = s.format;
  if (b.size() < kBitmapHeaderBytes) return AviError::bad_video;
  const uint32_t header = util::le32(b.data());
  if (header < kBitmapHeaderBytes || header > b.size()) return AviError::bad_video;
  const int32_t width = int32_t(util::le32(b.data() + 4));
  const int32_t height = int32_t(util::le32(b.data() + 8));
  const uint32_t bits = util::le16(b.data() + 14);
  const uint32_t compression = util::le32(b.data() + 16);
  const uint32_t used = util::le32(b.data() + 32);
  const uint64_t w = uint64_t(width > 0 ? width : 0);
  const uint64_t h = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
  if (w == 0 || h == 0 || w > f.limits.max_side || h > f.limits.max_side ||
      w * h > f.limits.max_area) {
    return AviError::bad_video;
  }
  VideoInfo& v = f.video;
  v.width = uint32_t(w);
  v.height = uint32_t(h);
  v.top_down = height < 0;
  v.stored_bits = uint16_t(bits);
  v.compression = compression;
  v.rate = s.rate;
  v.scale = s.scale;
  v.start = s.start;

  bool ok = false;
  if (compression == kBiRgb || compression == fourcc("DIB ") || compression == fourcc("RGB ") ||
      compression == fourcc("raw ")) {
    ok = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    v.coding = VideoCoding::rgb;
  } else if (compression == kBiBitfields && header + 12 <= b.size() && !v.top_down) {
    // Only the masks of the plain 16- and 32-bit layouts.
    const uint32_t r = util::le32(b.data() + header), g = util::le32(b.data() + header + 4),
                   bl = util::le32(b.data() + header + 8);
    ok = (bits == 16 && r == 0x7C00 && g == 0x3E0 && bl == 0x1F) ||
         (bits == 32 && r == 0xFF0000 && g == 0xFF00 && bl == 0xFF);
    v.coding = VideoCoding::rgb;
  } else if ((compression == kBiRle8 || compression == fourcc("mrle")) && bits == 8) {
    ok = !v.top_down;
    v.coding = VideoCoding::rle8;
  } else if (compression == kBiRle4 && bits == 4) {
    ok = !v.top_down;
    v.coding = VideoCoding::rle4;
  } else if (is_video1(compression) && (bits == 8 || bits == 16)) {
    ok = !v.top_down;
    v.coding = VideoCoding::video1;
  } else if (compression == fourcc("MJPG") || compression == fourcc("mjpg")) {
    ok = true;
    v.coding = VideoCoding::mjpeg;
  } else if (const YuvCode* yuv = find_yuv(compression)) {
    // Raw YUV is stored top row first whatever the height's sign says.
    ok = true;
    v.coding = VideoCoding::yuv;
    v.yuv_layout = yuv->layout;
  }
  if (!ok) return AviError::no_decompressor;
  const bool to_24 = v.coding == VideoCoding::mjpeg || v.coding == VideoCoding::yuv;
  v.decoded_bits = uint16_t(to_24 ? 24 : bits <= 8 ? 8 : bits);

  if (bits <= 8 && !to_24) {
    // The colour table follows the header: `used` entries (0: all), as far
    // as the format holds them.
    const uint32_t most = 1u << bits;
    const uint64_t count =
        std::min<uint64_t>({used == 0 ? most : std::min(used, most), (b.size() - header) / 4, 256});
    for (uint64_t k = 0; k < count; ++k) {
      const uint8_t* e = b.data() + header + 4 * k;
      f.first_palette[3 * k] = e[2];
      f.first_palette[3 * k + 1] = e[1];
      f.first_palette[3 * k + 2] = e[0];
    }
  }
  return AviError::none;
}

void parse_sound(AviFile& f, const StreamHeader& s) {
  const std::vector<uint8_t>& b = s.format;
  PcmInfo& p = f.sound;
  if (b.size() < 16) return;
  p.format_tag = uint16_t(util::le16(b.data()));
  p.channels = uint16_t(util::le16(b.data() + 2));
  p.sample_rate = util::le32(b.data() + 4);
  p.block_align = uint16_t(util::le16(b.data() + 12));
  p.bits = uint16_t(util::le16(b.data() + 14));
  static constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  p.pcm = p.format_tag == 1 ||
          (p.format_tag == 0xFFFE && b.size() >= 40 && util::le16(b.data() + 24) == 1 &&
           std::memcmp(b.data() + 26, kPcmGuidTail, 14) == 0);
}

// Palette changes, frames and sound from one data chunk id.
void add_entry(AviFile& f, uint32_t id, uint64_t data, uint32_t size, bool key) {
  const int stream = stream_of_chunk(id);
  if (stream < 0) return;
  if (stream == f.video_stream && f.video_entries.size() < f.limits.max_entries) {
    const EntryKind kind = chunk_type(id) == type_code("pc")
                               ? EntryKind::palette
                               : (key ? EntryKind::key_frame : EntryKind::delta_frame);
    f.video_entries.push_back({data, size, kind});
  } else if (stream == f.sound_stream && f.sound_entries.size() < f.limits.max_entries) {
    f.sound_entries.push_back({data, size, EntryKind::key_frame});
  }
}

// Walks the `movi` lists (and `rec ` lists inside them).
void scan_range(AviFile& f, uint64_t begin, uint64_t end, int depth) {
  walk(f, begin, end, [&](uint32_t id, uint64_t data, uint32_t size, bool cut) {
    uint32_t type;
    if (id == kList) {
      if (depth < 4 && list_type(f, data, size, type))
        scan_range(f, data + 4, data + size, depth + 1);
    } else if (!cut) {  // a frame cut short is dropped
      // Without an index nothing says which frames stand alone: seeks
      // decode from the first frame.
      add_entry(f, id, data, size, false);
    }
    return true;
  });
}

void scan(AviFile& f) {
  f.video_entries.clear();
  f.sound_entries.clear();
  for (const Range& r : f.movi) scan_range(f, r.begin, r.end, 0);
}

// One stream's OpenDML index: the super index's standard indexes. False
// when any part is damaged or points outside the file.
bool read_super_index(AviFile& f, const StreamHeader& s, int stream) {
  if (s.indx_at == 0 || s.indx_size < kIndexHeaderBytes) return false;
  uint8_t h[kIndexHeaderBytes];
  if (!read_at(f, s.indx_at, h, sizeof h)) return false;
  const uint32_t entries = util::le32(h + 4);
  if (util::le16(h) != 4 || h[3] != kIndexOfIndexes ||
      uint64_t(entries) * kSuperEntryBytes > s.indx_size - kIndexHeaderBytes) {
    return false;
  }
  std::vector<uint8_t> table(size_t(entries) * kSuperEntryBytes);
  if (!read_at(f, s.indx_at + kIndexHeaderBytes, table.data(), table.size())) return false;
  std::vector<uint8_t> ix;
  const std::vector<Entry>& kept = stream == f.video_stream ? f.video_entries : f.sound_entries;
  // Entries the file can hold: each takes 8 bytes of some standard index.
  // Super index entries that name one index many times (or indexes that
  // overlap) would repeat the same frames beyond that: those stop here.
  uint64_t entries_read = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    // A full list takes no more entries: the rest of the index is not read,
    // which also bounds the work when many entries name one large index.
    if (kept.size() >= f.limits.max_entries) break;
    const uint64_t at = util::le64(&table[16 * k]);
    uint8_t ih[8 + kIndexHeaderBytes];
    if (!read_at(f, at, ih, sizeof ih)) return false;
    const uint32_t size = util::le32(ih + 4), count = util::le32(ih + 8 + 4);
    const uint64_t base = util::le64(ih + 8 + 12);
    if (util::le16(ih + 8) != 2 || ih[8 + 3] != kIndexOfChunks || ih[8 + 2] != 0 ||
        size < kIndexHeaderBytes || size > f.size - (at + 8) ||
        uint64_t(count) * kStdEntryBytes > size - kIndexHeaderBytes) {
      return false;
    }
    entries_read += count;
    if (entries_read > f.size / kStdEntryBytes) break;
    ix.resize(size_t(count) * kStdEntryBytes);
    if (!read_at(f, at + 8 + kIndexHeaderBytes, ix.data(), ix.size())) return false;
    const uint32_t chunk_id = util::le32(ih + 8 + 8);
    for (uint32_t j = 0; j < count; ++j) {
      const uint64_t data = base + util::le32(&ix[8 * j]);
      const uint32_t raw = util::le32(&ix[8 * j + 4]);
      const uint32_t bytes = raw & ~kDeltaFrameBit;
      if (data < 8 || data > f.size || bytes > f.size - data) return false;
      // The index belongs to `stream` whatever its chunk id says.
      add_entry(f, with_stream(chunk_id, stream), data, bytes, (raw & kDeltaFrameBit) == 0);
    }
  }
  return true;
}

// `idx1`: offsets from the first `movi` list's type field, or (in some
// writers' files) from the file's start; the first entry decides which.
bool read_idx1(AviFile& f) {
  if (f.idx1_at == 0) return false;
  const uint64_t count =
      std::min<uint64_t>(f.idx1_size / kIdx1EntryBytes, 4 * f.limits.max_entries);
  std::vector<uint8_t> t(size_t(count) * kIdx1EntryBytes);
  if (count == 0 || !read_at(f, f.idx1_at, t.data(), t.size())) return false;
  uint64_t base = 0;
  bool found = false;
  for (uint64_t k = 0; k < count && !found; ++k) {
    const uint8_t* e = &t[16 * k];
    if (stream_of_chunk(util::le32(e)) < 0) continue;
    uint8_t id[4];
    for (const uint64_t candidate : {f.movi_type_at, uint64_t(0)}) {
      if (read_at(f, candidate + util::le32(e + 8), id, 4) && util::le32(id) == util::le32(e)) {
        base = candidate;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  if (!found) return false;
  for (uint64_t k = 0; k < count; ++k) {
    const uint8_t* e = &t[16 * k];
    const uint64_t data = base + util::le32(e + 8) + 8;
    const uint32_t size = util::le32(e + 12);
    if (data > f.size || size > f.size - data) return false;
    add_entry(f, util::le32(e), data, size, (util::le32(e + 4) & kIndexKeyFrame) != 0);
  }
  return true;
}

// Palette changes are not in the OpenDML indexes: they come from a scan and
// are put among the frames by their place in the file.
void merge_palette_changes(AviFile& f) {
  std::vector<Entry> frames;
  frames.swap(f.video_entries);
  std::vector<Entry> sound;
  sound.swap(f.sound_entries);
  scan(f);
  std::vector<Entry> changes;
  for (const Entry& e : f.video_entries) {
    if (e.kind == EntryKind::palette) changes.push_back(e);
  }
  f.video_entries.clear();
  std::merge(frames.begin(), frames.end(), changes.begin(), changes.end(),
             std::back_inserter(f.video_entries),
             [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  f.sound_entries.swap(sound);
}

void build_index(AviFile& f) {
  bool done = false;
  if (f.movi.size() > 1 || f.idx1_at == 0) {
    // The extension: each used stream's super index must be sound.
    done = true;
    for (int s : {f.video_stream, f.sound_stream}) {
      if (s >= 0 && !read_super_index(f, f.streams[size_t(s)], s)) done = false;
    }
    if (done && f.video_stream < 0 && f.sound_stream < 0) done = false;
    if (done) {
      f.extended = true;
      if (f.has_video && f.video.stored_bits <= 8) merge_palette_changes(f);
    } else {
      f.video_entries.clear();
      f.sound_entries.clear();
    }
  }
  // `idx1` only covers the first RIFF.
  if (!done && f.movi.size() == 1) {
    done = read_idx1(f);
    if (!done) {
      f.video_entries.clear();
      f.sound_entries.clear();
    }
  }
  if (!done) scan(f);
  // A coding whose frames stand alone makes every frame a key frame.
  const bool standalone = f.video.coding == VideoCoding::rgb ||
                          f.video.coding == VideoCoding::mjpeg ||
                          f.video.coding == VideoCoding::yuv;
  for (uint32_t k = 0; k < f.video_entries.size(); ++k) {
    Entry& e = f.video_entries[k];
    if (e.kind == EntryKind::palette) continue;
    if (standalone || f.frame_entry.empty()) e.kind = EntryKind::key_frame;
    f.frame_entry.push_back(k);
  }
  f.video.frame_count = uint32_t(f.frame_entry.size());
  uint64_t total = 0;
  for (const Entry& e : f.sound_entries) {
    f.sound_starts.push_back(total);
    total += e.size;
  }
  f.sound.total_bytes = total;
}

void apply_palette_change(AviFile& f, const Entry& e) {
  if (e.size > 4 + 1024 * 4 || e.size < 4) return;  // more than a few records is damage
  std::vector<uint8_t> b(e.size);
  if (!read_at(f, e.offset, b.data(), b.size())) return;
  size_t at = 0;
  while (at + 4 <= b.size()) {
    const uint32_t first = b[at];
    const uint32_t count = b[at + 1] == 0 ? 256 : b[at + 1];
    at += 4;
    for (uint32_t k = 0; k < count && at + 4 <= b.size(); ++k, at += 4) {
      if (first + k > 255) continue;
      std::memcpy(&f.palette[3 * (first + k)], &b[at], 3);  // red, green, blue, flags
    }
  }
  f.palette_changed = true;
}

// Brings the palette to the state just before video entry `position`.
void palette_until(AviFile& f, size_t position) {
  if (position < f.palette_applied) {
    std::memcpy(f.palette, f.first_palette, 768);
    f.palette_applied = 0;
    f.palette_changed = true;
  }
  for (; f.palette_applied < position; ++f.palette_applied) {
    const Entry& e = f.video_entries[f.palette_applied];
    if (e.kind == EntryKind::palette) apply_palette_change(f, e);
  }
}

bool decode_entry(AviFile& f, const Entry& e) {
  if (e.size == 0) return true;  // a dropped frame: the picture stays
  if (e.size > f.limits.max_chunk) return false;
  f.chunk.resize(e.size);
  if (!read_at(f, e.offset, f.chunk.data(), e.size)) return false;
  const std::span<const uint8_t> data(f.chunk.data(), e.size);
  switch (f.video.coding) {
    case VideoCoding::rgb:
      return decode_rgb(data, f.video.stored_bits, f.frame);
    case VideoCoding::rle8:
      return decode_rle(data, 8, f.frame);
    case VideoCoding::rle4:
      return decode_rle(data, 4, f.frame);
    case VideoCoding::video1:
      return decode_video1(data, f.frame);
    case VideoCoding::mjpeg:
      return decode_mjpeg(data, f.frame);
    case VideoCoding::yuv:
      return decode_yuv(data, f.video.yuv_layout, f.frame);
  }
  return false;
}

}  // namespace

AviFile* avi_open(const std::string& path, const AviLimits& limits, AviError& error,
                  bool allow_undecodable, std::string* unsupported) {
  error = AviError::cannot_open;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto* f = new AviFile;
  f->file = file;
  f->limits = limits;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    f->size = end > 0 ? uint64_t(end) : 0;
  }
  error = AviError::not_avi;
  if (!parse_file(*f)) {
    avi_close(f);
    return nullptr;
  }
  error = AviError::no_header;
  for (size_t k = 0; k < f->streams.size(); ++k) {
    const uint32_t type = f->streams[k].type;
    if (type == kVids && f->video_stream < 0) f->video_stream = int(k);
    if (type == kAuds && f->sound_stream < 0) f->sound_stream = int(k);
  }
  if (f->video_stream < 0 && f->sound_stream < 0) {
    avi_close(f);
    return nullptr;
  }
  if (f->video_stream >= 0) {
    const StreamHeader& stream = f->streams[size_t(f->video_stream)];
    error = parse_video(*f, stream);
    f->has_video = error == AviError::none;
    if (error == AviError::no_decompressor && unsupported)
      *unsupported = unsupported_coding(f->video.compression, f->video.stored_bits);
    if (!f->has_video && !allow_undecodable) {
      avi_close(f);
      return nullptr;
    }
    if (!f->has_video) f->video_stream = -1;
  }
  if (f->sound_stream >= 0) {
    parse_sound(*f, f->streams[size_t(f->sound_stream)]);
    f->has_sound = true;
  }
  build_index(*f);
  if (f->has_video) {
    frame_buffer_init(f->frame, f->video.width, f->video.height, f->video.decoded_bits);
    std::memcpy(f->palette, f->first_palette, 768);
    f->palette_changed = true;
  }
  error = AviError::none;
  return f;
}

void avi_close(AviFile* f) {
  if (!f) return;
  if (f->file) std::fclose(f->file);
  delete f;
}

const VideoInfo* avi_video(const AviFile* f) { return f && f->has_video ? &f->video : nullptr; }
const PcmInfo* avi_sound(const AviFile* f) { return f && f->has_sound ? &f->sound : nullptr; }
bool avi_extended(const AviFile* f) { return f && f->extended; }
uint64_t avi_file_size(const AviFile* f) { return f ? f->size : 0; }

bool avi_read_frame(AviFile* f, uint32_t index, DecodedFrame& out) {
  if (!f || !f->has_video) return false;
  bool ok = index < f->frame_entry.size();
  if (ok && int64_t(index) != f->decoded) {
    // Decode from the last key frame at or before `index`, or go on from
    // the decoded frame when that is nearer.
    int64_t from = index;
    while (from > 0 && f->video_entries[f->frame_entry[size_t(from)]].kind != EntryKind::key_frame)
      --from;
    if (f->decoded >= from && f->decoded < int64_t(index)) from = f->decoded + 1;
    for (int64_t n = from; n <= int64_t(index); ++n) {
      const size_t position = f->frame_entry[size_t(n)];
      palette_until(*f, position);
      // A damaged frame on the way damages the frames built on it.
      if (!decode_entry(*f, f->video_entries[position])) ok = false;
      f->decoded = n;
    }
  }
  const FrameBuffer& b = f->frame;
  const bool bottom_up = !((f->video.coding == VideoCoding::rgb && f->video.top_down) ||
                           f->video.coding == VideoCoding::yuv);
  out.first = bottom_up ? b.pixels.data() + (b.height - 1) * b.stride : b.pixels.data();
  out.stride = bottom_up ? -ptrdiff_t(b.stride) : ptrdiff_t(b.stride);
  out.bits = b.bits;
  out.palette = f->palette;
  out.palette_changed = f->palette_changed;
  f->palette_changed = false;
  out.stored_bytes =
      index < f->frame_entry.size() ? f->video_entries[f->frame_entry[index]].size : 0;
  // YUV frames stand alone: the last one decoded is this one.
  out.rows_held = -1;
  if (!ok && f->video.coding == VideoCoding::yuv && index < f->frame_entry.size() &&
      b.rows_filled < b.height) {
    out.rows_held = b.rows_filled;
  }
  return ok;
}

size_t avi_read_sound(AviFile* f, uint64_t offset, uint8_t* dst, size_t bytes) {
  if (!f || !f->has_sound || !dst || offset >= f->sound.total_bytes) return 0;
  // The entry holding `offset`.
  size_t k = size_t(std::upper_bound(f->sound_starts.begin(), f->sound_starts.end(), offset) -
                    f->sound_starts.begin()) -
             1;
  size_t done = 0;
  while (done < bytes && k < f->sound_entries.size()) {
    const Entry& e = f->sound_entries[k];
    const uint64_t within = offset + done - f->sound_starts[k];
    const size_t n = size_t(std::min<uint64_t>(bytes - done, e.size - within));
    if (n && !read_at(*f, e.offset + within, dst + done, n)) break;
    done += n;
    ++k;
  }
  return done;
}

}  // namespace media::avi
