// The JPEG writer: colour conversion, chrominance halving, the forward DCT,
// quantisation from the quality, and Huffman coding with the example
// tables, written sequentially (baseline, or extended when a table needs
// 16-bit entries) or as progressive scans; optionally with a thumbnail.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "image/jpeg/jpeg.h"
#include "image/jpeg/jpeg_encoder.h"
#include "image/jpeg/jpeg_tables.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image {

namespace {

using jpeg::kNatural;

// ------------------------------------------------------------------------
// Samples and coefficients.

bool simd() { return jpeg::use_avx2(); }

struct Component {
  int id = 1;
  int h = 1, v = 1;
  int table = 0;                             // quantisation and Huffman tables
  int32_t blocks_wide = 0, blocks_high = 0;  // blocks with samples of the picture
  int32_t padded_wide = 0, padded_high = 0;  // blocks the MCUs cover
  // Quantised coefficients, natural order: one MCU row of blocks for
  // sequential output (first_row is the block row it starts at), all of
  // them for progressive output.
  std::vector<int16_t> coefficients;
  int32_t first_row = 0;
  int16_t* block(int32_t bx, int32_t by) {
    return coefficients.data() + (size_t(by - first_row) * size_t(padded_wide) + size_t(bx)) * 64;
  }
};

// One MCU row of samples: rows of the padded width for each component at
// full resolution; chrominance is halved from them.
struct SampleRows {
  int32_t width = 0;  // padded to whole MCUs
  int rows = 0;       // 8 x the largest vertical factor
  std::vector<uint8_t> planes[3];
  std::vector<uint8_t> half[2];   // halved chrominance
  std::vector<uint8_t> expanded;  // one row of a palette image as blue, green, red
};

// Converts picture rows [top, top + rows) of the area (the last row
// repeated below the picture, the last column to the right) into samples.
void fill_rows(const ImageRecord& image, bool grey, int count, int32_t top, SampleRows& s) {
  const int32_t w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  const int bits = image.header->bit_count;
  const bool vector = simd();
  for (int r = 0; r < s.rows; ++r) {
    const int32_t picture_row = std::min(top + r, h - 1);
    const uint8_t* src =
        image_row(image, image.top + picture_row) + int64_t(image.left) * (bits / 8);
    uint8_t* out[3] = {};
    for (int c = 0; c < count; ++c) out[c] = s.planes[c].data() + size_t(r) * size_t(s.width);
    if (grey) {
      for (int32_t x = 0; x < w; ++x) out[0][x] = image.palette[4 * src[x]];
    } else {
      if (bits == 8) {
        uint8_t* e = s.expanded.data();
        for (int32_t x = 0; x < w; ++x, e += 3) std::memcpy(e, image.palette + 4 * src[x], 3);
        src = s.expanded.data();
      }
      const int32_t done = vector ? jpeg::bgr_to_ycc_avx2(src, w, out[0], out[1], out[2]) : 0;
      jpeg::bgr_to_ycc_plain(src + 3 * done, w - done, out[0] + done, out[1] + done, out[2] + done);
    }
    for (int c = 0; c < count; ++c) std::memset(out[c] + w, out[c][w - 1], size_t(s.width - w));
  }
}

// Halves a component both ways (see halve_row_plain).
void halve(const uint8_t* full, int32_t width, int rows, uint8_t* half) {
  const int32_t half_width = width / 2;
  const bool vector = simd();
  for (int y = 0; y < rows / 2; ++y) {
    const uint8_t* a = full + size_t(2 * y) * size_t(width);
    uint8_t* out = half + size_t(y) * size_t(half_width);
    const int32_t done = vector ? jpeg::halve_row_avx2(a, a + width, half_width, out) : 0;
    jpeg::halve_row_plain(a + 2 * done, a + width + 2 * done, half_width - done, out + done);
  }
}

// Transforms the block rows of one MCU row of a component from its samples.
void transform_rows(const uint8_t* samples, int32_t stride, Component& c, int32_t first_block_row,
                    const jpeg::Quantiser& q) {
  const bool vector = simd();
  for (int by = 0; by < c.v; ++by)
    for (int32_t bx = 0; bx < c.padded_wide; ++bx) {
      const uint8_t* at = samples + size_t(by) * 8 * size_t(stride) + size_t(bx) * 8;
      int16_t* out = c.block(bx, first_block_row + by);
      if (vector)
        jpeg::fdct_quantise_avx2(at, stride, q, out);
      else
        jpeg::fdct_quantise_plain(at, stride, q, out);
    }
}

// ------------------------------------------------------------------------
// Huffman coding.

struct HuffmanCodes {
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

HuffmanCodes make_codes(const jpeg::HuffmanDefinition& definition) {
  HuffmanCodes out;
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < definition.counts[length - 1]; ++i, ++k, ++code) {
      out.code[definition.symbols[k]] = uint16_t(code);
      out.size[definition.symbols[k]] = uint8_t(length);
    }
    code <<= 1;
  }
  return out;
}

// Writes codes most significant bit first into a growing byte vector, with
// a zero stuffed after every data byte 0xFF.
struct BitWriter {
  std::vector<uint8_t>& out;
  size_t used;        // bytes of `out` in use
  uint64_t bits = 0;  // pending bits, right-aligned
  int count = 0;

  explicit BitWriter(std::vector<uint8_t>& o) : out(o), used(o.size()) {}

  // Room for at least `bytes` more bytes.
  void reserve(size_t bytes) {
    if (out.size() < used + bytes) out.resize(std::max(out.size() * 2, used + bytes));
  }
  void put(uint32_t value, int n) {
    bits = (bits << n) | (value & ((1u << n) - 1));
    count += n;
    if (count < 32) return;
    // Four bytes at once, unless one of them is 0xFF.
    const uint32_t word = uint32_t(bits >> (count - 32));
    count -= 32;
    uint8_t* p = out.data() + used;
    const uint32_t inverse = ~word;  // a 0xFF byte is a zero byte here
    if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
      p[0] = uint8_t(word >> 24);
      p[1] = uint8_t(word >> 16);
      p[2] = uint8_t(word >> 8);
      p[3] = uint8_t(word);
      used += 4;
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      const uint8_t byte = uint8_t(word >> shift);
      out[used++] = byte;
      if (byte == 0xFF) out[used++] = 0;
    }
  }
  // Pads the last byte with one bits and gives `out` its final size.
  void finish() {
    reserve(16);
    while (count >= 8) {
      const uint8_t byte = uint8_t(bits >> (count - 8));
      count -= 8;
      out[used++] = byte;
      if (byte == 0xFF) out[used++] = 0;
    }
    if (count > 0) {
      const uint8_t byte = uint8_t((bits << (8 - count)) | ((1u << (8 - count)) - 1));
      out[used++] = byte;
      if (byte == 0xFF) out[used++] = 0;
    }
    bits = 0;
    count = 0;
    out.resize(used);
  }
};

inline int bit_length(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// The code of (high bits | size of value) followed by the value's bits,
// in one write.
inline void put_value(BitWriter& w, const HuffmanCodes& codes, int symbol_high, int32_t value) {
  const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
  const int n = bit_length(magnitude);
  const int symbol = symbol_high | n;
  const uint32_t extra = uint32_t(value < 0 ? value - 1 : value) & ((1u << n) - 1);
  w.put(uint32_t(codes.code[symbol]) << n | extra, codes.size[symbol] + n);
}

void put_dc(BitWriter& w, const HuffmanCodes& dc, int16_t value, int32_t& last) {
  put_value(w, dc, 0, int32_t(value) - last);
  last = value;
}

// Natural position -> zig-zag position.
constexpr std::array<uint8_t, 64> kZigzagOf = [] {
  std::array<uint8_t, 64> t{};
  for (int k = 0; k < 64; ++k) t[kNatural[k]] = uint8_t(k);
  return t;
}();

// AC coefficients ss..se of a block; a block that ends in zeros ends with
// an end-of-block code. The non-zero positions are found from a bit mask,
// so the (many) zeros cost nothing.
void put_ac(BitWriter& w, const HuffmanCodes& ac, const int16_t* block, int ss, int se) {
  uint64_t natural =
      jpeg::use_avx2() ? jpeg::nonzero_mask_avx2(block) : jpeg::nonzero_mask_plain(block);
  uint64_t mask = 0;
  for (; natural; natural &= natural - 1)
    mask |= uint64_t(1) << kZigzagOf[__builtin_ctzll(natural)];
  const uint64_t band =
      (se == 63 ? ~uint64_t(0) : (uint64_t(1) << (se + 1)) - 1) & ~((uint64_t(1) << ss) - 1);
  mask &= band;
  int previous = ss - 1;
  while (mask) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    int run = k - previous - 1;
    for (; run > 15; run -= 16) w.put(ac.code[0xF0], ac.size[0xF0]);
    put_value(w, ac, run << 4, block[kNatural[k]]);
    previous = k;
  }
  if (previous < se) w.put(ac.code[0x00], ac.size[0x00]);
}

// ------------------------------------------------------------------------
// Markers.

void put_marker(std::vector<uint8_t>& out, uint8_t marker, size_t body_length) {
  out.push_back(0xFF);
  out.push_back(marker);
  util::append_be16(out, uint32_t(body_length + 2));
}

void put_huffman_table(std::vector<uint8_t>& out, int kind, int number,
                       const jpeg::HuffmanDefinition& definition) {
  out.push_back(uint8_t(kind << 4 | number));
  out.insert(out.end(), definition.counts, definition.counts + 16);
  out.insert(out.end(), definition.symbols, definition.symbols + definition.symbol_count);
}

// The thumbnail: the area scaled (nearest pixel) to fit kJpegThumbnailSide
// both ways, never enlarged. -70 for a zero side or a segment of 64 KiB.
int put_thumbnail(std::vector<uint8_t>& out, const ImageRecord& image, bool grey) {
  const int32_t w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  int32_t tw, th;
  if (w >= h) {
    tw = std::min(w, kJpegThumbnailSide);
    th = int32_t(int64_t(h) * tw / w);
  } else {
    th = std::min(h, kJpegThumbnailSide);
    tw = int32_t(int64_t(w) * th / h);
  }
  if (tw <= 0 || th <= 0) return ORX_IMAGE_JPEG_THUMBNAIL;
  const size_t pixels = size_t(tw) * size_t(th);
  const size_t body = 5 + 1 + 2 + (grey ? 768 + pixels : 3 * pixels);
  if (body + 2 >= 65536) return ORX_IMAGE_JPEG_THUMBNAIL;
  put_marker(out, 0xE0, body);
  out.insert(out.end(), {'J', 'F', 'X', 'X', 0, uint8_t(grey ? 0x11 : 0x13)});
  out.push_back(uint8_t(tw));
  out.push_back(uint8_t(th));
  const int bits = image.header->bit_count;
  if (grey)
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e =
          image.palette + 4 * std::min<uint32_t>(uint32_t(i), image.palette_size - 1);
      out.insert(out.end(), {e[2], e[1], e[0]});
    }
  for (int32_t y = 0; y < th; ++y) {
    const uint8_t* row = image_row(image, image.top + int32_t(int64_t(y) * h / th));
    for (int32_t x = 0; x < tw; ++x) {
      const int32_t sx = image.left + int32_t(int64_t(x) * w / tw);
      if (grey) {
        out.push_back(row[sx]);
      } else {
        const uint8_t* bgr = bits == 8 ? image.palette + 4 * row[sx] : row + 3 * sx;
        out.insert(out.end(), {bgr[2], bgr[1], bgr[0]});
      }
    }
  }
  return ORX_IMAGE_OK;
}

// ------------------------------------------------------------------------
// The writer.

// The scans of the picture: components, and the band of coefficients.
struct ScanPlan {
  int components[3];
  int count;
  int ss, se;
};

struct Coder {
  HuffmanCodes dc[2], ac[2];
};

// Codes the blocks of block rows [first_row, first_row + rows) of a
// one-component scan, or of MCU rows for an interleaved one.
void code_scan_rows(BitWriter& w, const Coder& coder, Component* components, const ScanPlan& scan,
                    int32_t mcus_wide, int32_t first, int32_t last, int32_t* last_dc) {
  auto code_block = [&](int index, const int16_t* block) {
    const Component& c = components[index];
    w.reserve(1024);  // the most one block can take
    if (scan.ss == 0) put_dc(w, coder.dc[c.table], block[0], last_dc[index]);
    if (scan.se > 0) put_ac(w, coder.ac[c.table], block, std::max(scan.ss, 1), scan.se);
  };
  if (scan.count == 1) {
    Component& c = components[scan.components[0]];
    for (int32_t by = first; by < std::min(last, c.blocks_high); ++by)
      for (int32_t bx = 0; bx < c.blocks_wide; ++bx)
        code_block(scan.components[0], c.block(bx, by));
    return;
  }
  for (int32_t my = first; my < last; ++my)
    for (int32_t mx = 0; mx < mcus_wide; ++mx)
      for (int i = 0; i < scan.count; ++i) {
        Component& c = components[scan.components[i]];
        for (int by = 0; by < c.v; ++by)
          for (int bx = 0; bx < c.h; ++bx)
            code_block(scan.components[i], c.block(mx * c.h + bx, my * c.v + by));
      }
}

void put_scan_header(std::vector<uint8_t>& out, const Component* components, const ScanPlan& scan) {
  put_marker(out, 0xDA, 1 + 2 * size_t(scan.count) + 3);
  out.push_back(uint8_t(scan.count));
  for (int i = 0; i < scan.count; ++i) {
    const Component& c = components[scan.components[i]];
    out.push_back(uint8_t(c.id));
    out.push_back(uint8_t(c.table << 4 | c.table));
  }
  out.push_back(uint8_t(scan.ss));
  out.push_back(uint8_t(scan.se));
  out.push_back(0);
}

int encode(ImageRecord* image, int quality, int flags, std::vector<uint8_t>& out) {
  if (const int rc = validate(image, kBits8_24)) return rc;
  const int bits = image_bits(*image);
  const int32_t w = image->right - image->left + 1, h = image->bottom - image->top + 1;
  if (w > 65535 || h > 65535) return ORX_IMAGE_TOO_LARGE;
  if (bits == 8 && (!image->palette || image->palette_size == 0)) return ORX_IMAGE_BAD_AREA;
  const bool grey = bits == 8 && (image->flags & ORX_IMAGE_GREY) != 0;
  const int progressive_flag = flags & kJpegProgressiveMask;
  const bool progressive = progressive_flag == 1 || progressive_flag == 2;
  const int count = grey ? 1 : 3;
  const int tables = grey ? 1 : 2;

  // Tables.
  const int scale = jpeg_quality_scale(quality);
  uint16_t quant[2][64] = {};
  bool wide = jpeg_scaled_table(jpeg::kBaseLuminance, scale, quant[0]);
  if (!grey) wide = jpeg_scaled_table(jpeg::kBaseChrominance, scale, quant[1]) || wide;
  if (wide && !(flags & kJpegExtendedTables)) {
    for (auto& table : quant)
      for (uint16_t& q : table) q = std::min<uint16_t>(q, 255);
    wide = false;
  }
  jpeg::Quantiser quantisers[2];
  for (int t = 0; t < tables; ++t) jpeg::make_quantiser(quant[t], quantisers[t]);
  const jpeg::HuffmanDefinition* dc_specs[2] = {&jpeg::kDcLuminance, &jpeg::kDcChrominance};
  const jpeg::HuffmanDefinition* ac_specs[2] = {&jpeg::kAcLuminance, &jpeg::kAcChrominance};
  Coder coder;
  for (int t = 0; t < 2; ++t) {
    coder.dc[t] = make_codes(*dc_specs[t]);
    coder.ac[t] = make_codes(*ac_specs[t]);
  }

  // Geometry: luminance 2 x 2 with colour, every component 1 x 1 in grey.
  Component components[3];
  const int h_max = grey ? 1 : 2;
  const int32_t mcus_wide = (w + 8 * h_max - 1) / (8 * h_max);
  const int32_t mcus_high = (h + 8 * h_max - 1) / (8 * h_max);
  for (int i = 0; i < count; ++i) {
    Component& c = components[i];
    c.id = i + 1;
    c.h = c.v = i == 0 ? h_max : 1;
    c.table = i == 0 ? 0 : 1;
    const int32_t cw = (w * c.h + h_max - 1) / h_max, ch = (h * c.v + h_max - 1) / h_max;
    c.blocks_wide = (cw + 7) / 8;
    c.blocks_high = (ch + 7) / 8;
    c.padded_wide = mcus_wide * c.h;
    c.padded_high = mcus_high * c.v;
    c.coefficients.resize(size_t(c.padded_wide) * size_t(progressive ? c.padded_high : c.v) * 64);
  }

  // Headers.
  out.insert(out.end(), {0xFF, 0xD8});
  put_marker(out, 0xE0, 14);
  out.insert(out.end(), {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
  if (flags & kJpegThumbnail)
    if (const int rc = put_thumbnail(out, *image, grey)) return rc;
  for (int t = 0; t < tables; ++t) {
    put_marker(out, 0xDB, 1 + (wide ? 128 : 64));
    out.push_back(uint8_t((wide ? 0x10 : 0) | t));
    for (int k = 0; k < 64; ++k) {
      const uint16_t q = quant[t][kNatural[k]];
      if (wide) out.push_back(uint8_t(q >> 8));
      out.push_back(uint8_t(q));
    }
  }
  put_marker(out, progressive ? 0xC2 : wide ? 0xC1 : 0xC0, 6 + 3 * size_t(count));
  out.push_back(8);
  util::append_be16(out, uint32_t(h));
  util::append_be16(out, uint32_t(w));
  out.push_back(uint8_t(count));
  for (const Component& c : std::span(components, size_t(count))) {
    out.push_back(uint8_t(c.id));
    out.push_back(uint8_t(c.h << 4 | c.v));
    out.push_back(uint8_t(c.table));
  }
  {
    std::vector<uint8_t> body;
    for (int t = 0; t < tables; ++t) {
      put_huffman_table(body, 0, t, *dc_specs[t]);
      put_huffman_table(body, 1, t, *ac_specs[t]);
    }
    put_marker(out, 0xC4, body.size());
    out.insert(out.end(), body.begin(), body.end());
  }

  std::vector<ScanPlan> plan;
  if (!progressive) {
    plan.push_back({{0, 1, 2}, count, 0, 63});
  } else {
    // DC of all components, then for each component the low AC band, then
    // the rest: the picture sharpens band by band.
    plan.push_back({{0, 1, 2}, count, 0, 0});
    for (int i = 0; i < count; ++i) plan.push_back({{i, 0, 0}, 1, 1, 5});
    for (int i = 0; i < count; ++i) plan.push_back({{i, 0, 0}, 1, 6, 63});
  }

  // Samples, one MCU row at a time; sequential output is coded as it goes.
  SampleRows rows;
  rows.width = mcus_wide * 8 * h_max;
  rows.rows = 8 * h_max;
  for (int c = 0; c < count; ++c) rows.planes[c].resize(size_t(rows.width) * size_t(rows.rows));
  for (int c = 0; c < 2 && !grey; ++c)
    rows.half[c].resize(size_t(rows.width / 2) * size_t(rows.rows / 2));
  rows.expanded.resize(size_t(w) * 3 + 64);
  int32_t last_dc[3] = {};
  if (!progressive) put_scan_header(out, components, plan[0]);
  BitWriter writer(out);
  for (int32_t my = 0; my < mcus_high; ++my) {
    fill_rows(*image, grey, count, my * rows.rows, rows);
    for (int i = 0; i < count; ++i) {
      Component& c = components[i];
      if (!progressive) c.first_row = my * c.v;
      if (i == 0) {
        transform_rows(rows.planes[0].data(), rows.width, c, my * c.v, quantisers[0]);
      } else {
        halve(rows.planes[i].data(), rows.width, rows.rows, rows.half[i - 1].data());
        transform_rows(rows.half[i - 1].data(), rows.width / 2, c, my * c.v, quantisers[1]);
      }
    }
    if (!progressive)
      code_scan_rows(writer, coder, components, plan[0], mcus_wide, my, my + 1, last_dc);
  }
  if (!progressive) {
    writer.finish();
  } else {
    writer.finish();  // nothing written yet
    for (const ScanPlan& scan : plan) {
      put_scan_header(out, components, scan);
      BitWriter scan_writer(out);
      int32_t scan_dc[3] = {};
      code_scan_rows(scan_writer, coder, components, scan, mcus_wide, 0,
                     scan.count == 1 ? components[scan.components[0]].blocks_high : mcus_high,
                     scan_dc);
      scan_writer.finish();
    }
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return ORX_IMAGE_OK;
}

int write(const char* name, ImageRecord* image, int quality, int flags) {
  std::vector<uint8_t> bytes;
  if (const int rc = encode(image, quality, flags, bytes)) return rc;
  glint::platform::SafeOutput output;
  if (!name || !glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size())
    return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace

int jpeg_quality_scale(int quality) {
  if (quality <= 0) return 5000;
  if (quality > 100) return 0;
  if (quality >= 50) return 200 - 2 * quality;
  return 5000 / quality;
}

bool jpeg_scaled_table(const uint8_t base[64], int scale, uint16_t out[64]) {
  bool wide = false;
  for (int k = 0; k < 64; ++k) {
    const int32_t v = std::max<int32_t>(1, (scale * base[k] + 50) / 100);
    out[k] = uint16_t(std::min<int32_t>(v, 65535));
    wide = wide || v >= 256;
  }
  return wide;
}

int jpeg_encode(ImageRecord* image, int quality, int flags, std::vector<uint8_t>& out) {
  try {
    return encode(image, quality, flags, out);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

int writejpg(const char* file_name, ImageRecord* image, int quality, int flags) {
  std::lock_guard guard(jpeg_lock().mutex);
  try {
    return write(file_name, image, quality, flags);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace image
