// Marker segments: the frame header, tables, restart interval, the JFIF,
// JFXX and Adobe application segments, and scan headers. Every length is
// checked against the data before anything in the segment is read.
#include <cstring>

#include "image/jpeg/jpeg_decoder.h"
#include "image/jpeg/jpeg_tables.h"
#include "util/bytes.h"

namespace image::jpeg {

namespace {

constexpr uint8_t kDht = 0xC4, kDac = 0xCC, kRst0 = 0xD0, kRst7 = 0xD7, kSoi = 0xD8, kEoi = 0xD9,
                  kSos = 0xDA, kDqt = 0xDB, kDri = 0xDD, kApp0 = 0xE0, kApp14 = 0xEE, kTem = 0x01;

bool is_frame_marker(uint8_t m) {
  // SOF0-3 and SOF9-11: the non-differential frames this reader knows.
  return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC9 && m <= 0xCB);
}

Error parse_frame(Decoder& d, uint8_t marker, std::span<const uint8_t> body) {
  if (d.has_frame) return Error::bad_frame;
  if (body.size() < 6) return Error::bad_frame;
  const int count = body[5];
  if (count > 4) return Error::too_many_components;
  if (count == 0 || body.size() < 6 + 3 * size_t(count)) return Error::bad_frame;
  d.frame_type = marker & 0x0F;
  d.precision = body[0];
  d.height = int32_t(util::be16(&body[1]));
  d.width = int32_t(util::be16(&body[3]));
  d.component_count = count;
  for (int i = 0; i < count; ++i) {
    Component& c = d.components[i];
    const uint8_t* p = &body[6 + 3 * size_t(i)];
    c.id = p[0];
    c.h = p[1] >> 4;
    c.v = p[1] & 15;
    c.quant = p[2];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return Error::bad_sampling;
    if (c.quant > 3) return Error::bad_quant_table;
  }
  d.has_frame = true;
  return Error::ok;
}

Error parse_quant(Decoder& d, std::span<const uint8_t> body) {
  size_t at = 0;
  while (at < body.size()) {
    const int precision = body[at] >> 4, number = body[at] & 15;
    if (precision > 1 || number > 3) return Error::bad_quant_table;
    const size_t bytes = precision ? 128 : 64;
    if (body.size() - at - 1 < bytes) return Error::bad_quant_table;
    const uint8_t* p = &body[at + 1];
    for (int i = 0; i < 64; ++i)
      d.quant[number][kNatural[i]] = uint16_t(precision ? util::be16(p + 2 * i) : p[i]);
    d.quant_defined[number] = true;
    at += 1 + bytes;
  }
  return Error::ok;
}

Error parse_huffman(Decoder& d, std::span<const uint8_t> body) {
  size_t at = 0;
  while (at < body.size()) {
    const int kind = body[at] >> 4, number = body[at] & 15;
    if (kind > 1 || number > 3) return Error::bad_huffman_table;
    if (body.size() - at - 1 < 16) return Error::bad_huffman_table;
    const uint8_t* counts = &body[at + 1];
    size_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > 256 || body.size() - at - 17 < total) return Error::bad_huffman_table;
    HuffmanTable& table = kind ? d.ac[number] : d.dc[number];
    if (!build_huffman(table, counts, &body[at + 17], kind == 1)) {
      table.defined = false;
      return Error::bad_huffman_table;
    }
    at += 17 + total;
  }
  return Error::ok;
}

// Arithmetic conditioning: for DC tables the bounds L (low nibble) and U
// (high nibble) of a small difference, for AC tables the split Kx.
Error parse_conditioning(Decoder& d, std::span<const uint8_t> body) {
  if (body.size() % 2 != 0) return Error::bad_conditioning;
  for (size_t at = 0; at < body.size(); at += 2) {
    const int kind = body[at] >> 4, number = body[at] & 15;
    const uint8_t value = body[at + 1];
    if (kind > 1 || number > 3) return Error::bad_conditioning;
    if (kind == 0) {
      const uint8_t lower = value & 15, upper = value >> 4;
      if (lower > upper) return Error::bad_conditioning;
      d.conditioning.dc_lower[number] = lower;
      d.conditioning.dc_upper[number] = upper;
    } else {
      if (value < 1 || value > 63) return Error::bad_conditioning;
      d.conditioning.ac_split[number] = value;
    }
  }
  return Error::ok;
}

bool same_ignoring_case(const uint8_t* p, const char* word, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t a = p[i], b = uint8_t(word[i]);
    if (a >= 'a' && a <= 'z') a = uint8_t(a - 32);
    if (b >= 'a' && b <= 'z') b = uint8_t(b - 32);
    if (a != b) return false;
  }
  return true;
}

void parse_app0(Decoder& d, std::span<const uint8_t> body, size_t body_offset) {
  if (body.size() >= 14 && std::memcmp(body.data(), "JFIF\0", 5) == 0) {
    d.jfif = true;
    if (body[7] <= 2) {
      d.density_unit = body[7];
      d.density_x = int(util::be16(&body[8]));
      d.density_y = int(util::be16(&body[10]));
    }
    const int w = body[12], h = body[13];
    if (w && h && body.size() - 14 >= size_t(w) * h * 3) {
      d.thumbnail_kind = 1;
      d.thumbnail_width = w;
      d.thumbnail_height = h;
      d.thumbnail_offset = body_offset + 14;
    }
  } else if (body.size() >= 6 && std::memcmp(body.data(), "JFXX\0", 5) == 0) {
    const int code = body[5];
    if (code == 0x10) {
      d.thumbnail_kind = code;
      d.thumbnail_width = d.thumbnail_height = 0;  // inside the embedded stream
      d.thumbnail_offset = body_offset + 6;
    } else if ((code == 0x11 || code == 0x13) && body.size() >= 8) {
      const int w = body[6], h = body[7];
      const size_t need = size_t(w) * h * (code == 0x13 ? 3 : 1) + (code == 0x11 ? 768 : 0);
      if (w && h && body.size() - 8 >= need) {
        d.thumbnail_kind = code;
        d.thumbnail_width = w;
        d.thumbnail_height = h;
        d.thumbnail_offset = body_offset + 8;
      }
    }
  }
}

void parse_app14(Decoder& d, std::span<const uint8_t> body) {
  if (body.size() < 12 || !same_ignoring_case(body.data(), "ADOBE", 5)) return;
  // The version is taken low byte first, as the segment has always been
  // read here: version 100 (bytes 0, 100) reads as 25600.
  const uint32_t version = uint32_t(body[5]) | uint32_t(body[6]) << 8;
  if (version < 25600 || version > 32768) return;
  d.adobe = true;
  d.adobe_transform = body[11];
}

Error parse_scan(Decoder& d, std::span<const uint8_t> body) {
  if (!d.has_frame || body.empty()) return Error::bad_scan;
  const int count = body[0];
  if (count < 1 || count > 4 || body.size() < 1 + 2 * size_t(count) + 3) return Error::bad_scan;
  Scan scan;
  scan.count = count;
  int blocks = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t id = body[1 + 2 * i], tables = body[2 + 2 * i];
    int index = -1;
    for (int c = 0; c < d.component_count; ++c)
      if (d.components[c].id == id) {
        index = c;
        break;
      }
    if (index < 0) return Error::bad_scan;
    for (int j = 0; j < i; ++j)
      if (scan.component[j] == index) return Error::bad_scan;
    const int dc = tables >> 4, ac = tables & 15;
    if (dc > 3 || ac > 3) return Error::bad_scan;
    Component& c = d.components[index];
    c.dc_table = uint8_t(dc);
    c.ac_table = uint8_t(ac);
    scan.component[i] = index;
    blocks += c.h * c.v;
  }
  const uint8_t* tail = &body[1 + 2 * size_t(count)];
  scan.ss = tail[0];
  scan.se = tail[1];
  scan.ah = tail[2] >> 4;
  scan.al = tail[2] & 15;
  if (count > 1 && blocks > 10) return Error::too_many_blocks;
  if (scan.ss > 63 || scan.se > 63 || scan.ah > 13 || scan.al > 13) return Error::bad_scan;
  const bool progressive = d.progressive();
  bool needs_dc = true, needs_ac = true;
  if (progressive) {
    if (scan.ss == 0 ? scan.se != 0 : (scan.se < scan.ss || count != 1)) return Error::bad_scan;
    if (scan.ah != 0 && scan.al != scan.ah - 1) return Error::bad_scan;
    needs_dc = scan.ss == 0 && scan.ah == 0;
    needs_ac = scan.ss > 0;
  }
  for (int i = 0; i < count; ++i) {
    const Component& c = d.components[scan.component[i]];
    // Arithmetic conditioning tables always exist (with their defaults).
    const bool huffman = !d.arithmetic();
    if (huffman && needs_dc && !d.dc[c.dc_table].defined) return Error::bad_scan;
    if (huffman && needs_ac && !d.ac[c.ac_table].defined) return Error::bad_scan;
    if (!d.quant_defined[c.quant]) return Error::bad_scan;
  }
  d.scan = scan;
  ++d.scans_seen;
  return Error::ok;
}

}  // namespace

Error read_markers(Decoder& d, Stop stop, bool& found_scan) {
  found_scan = false;
  const std::span<const uint8_t> data = d.data;
  size_t& at = d.position;
  while (at < data.size()) {
    if (data[at] != 0xFF) {  // stray bytes between segments are passed over
      ++at;
      continue;
    }
    while (at < data.size() && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= data.size()) break;
    const uint8_t marker = data[at++];
    if (marker == 0 || marker == kTem || marker == kSoi || (marker >= kRst0 && marker <= kRst7))
      continue;
    if (marker == kEoi) {
      d.ended = true;
      return Error::ok;
    }
    if (data.size() - at < 2) return Error::short_segment;
    const uint32_t length = util::be16(&data[at]);
    if (length < 2 || data.size() - at < length) return Error::short_segment;
    const std::span<const uint8_t> body = data.subspan(at + 2, length - 2);
    const size_t body_offset = at + 2;
    at += length;
    Error e = Error::ok;
    if (is_frame_marker(marker)) {
      if (stop == Stop::tables_only) return Error::bad_frame;
      e = parse_frame(d, marker, body);
      if (e == Error::ok && stop == Stop::at_frame) return Error::ok;
    } else if (marker == kDht) {
      e = parse_huffman(d, body);
    } else if (marker == kDac) {
      e = parse_conditioning(d, body);
    } else if (marker == kDqt) {
      e = parse_quant(d, body);
    } else if (marker == kDri) {
      if (body.size() < 2) return Error::short_segment;
      d.restart_interval = util::be16(body.data());
    } else if (marker == kApp0) {
      parse_app0(d, body, body_offset);
    } else if (marker == kApp14) {
      parse_app14(d, body);
    } else if (marker == kSos) {
      if (stop != Stop::at_scan) return Error::bad_scan;
      e = parse_scan(d, body);
      if (e == Error::ok) found_scan = true;
      return e;
    }
    // Other segments (other application data, comments) are passed over.
    if (e != Error::ok) return e;
  }
  return Error::ok;
}

}  // namespace image::jpeg
