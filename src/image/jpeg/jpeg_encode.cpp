// The JPEG writer: colour conversion, chrominance halving, the forward DCT,
// quantisation from the quality, and Huffman coding with the example
// tables, written sequentially (baseline, or extended when a table needs
// 16-bit entries) or as progressive scans; optionally with a thumbnail.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "image/jpeg/jpeg.h"
#include "image/jpeg/jpeg_tables.h"
#include "util/safe_output.h"

namespace image {

namespace {

using jpeg::kNatural;

// ------------------------------------------------------------------------
// Samples.

// One component's samples, padded to whole MCUs by repeating the last
// column and row of the picture.
struct Plane {
  int32_t width = 0, height = 0;  // padded, multiples of 8
  std::vector<uint8_t> samples;
  uint8_t* row(int32_t y) { return samples.data() + size_t(y) * size_t(width); }
};

// Fixed-point RGB -> YCbCr with 16 fractional bits, rounded as the common
// encoders round.
constexpr int32_t kRY = 19595, kGY = 38470, kBY = 7471;
constexpr int32_t kRCb = 11059, kGCb = 21709, kBCb = 32768;
constexpr int32_t kRCr = 32768, kGCr = 27439, kBCr = 5329;
constexpr int32_t kHalf = 1 << 15;
constexpr int32_t kChromaOffset = 128 << 16;

// The area's pixels as components: grey (1) or Y, Cb, Cr at full size (3).
// `rgb_of` yields the red, green, blue of area pixel (x, y).
void fill_planes(const ImageRecord& image, bool grey, Plane* planes, int count) {
  const int32_t w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  const int bits = image.header->bit_count;
  for (int32_t y = 0; y < planes[0].height; ++y) {
    const int32_t sy = std::min(y, h - 1);
    const uint8_t* src = image_row(image, image.top + sy) + int64_t(image.left) * (bits / 8);
    uint8_t* out[3] = {};
    for (int c = 0; c < count; ++c) out[c] = planes[c].row(y);
    for (int32_t x = 0; x < planes[0].width; ++x) {
      const int32_t sx = std::min(x, w - 1);
      if (grey) {
        out[0][x] = image.palette[4 * src[sx]];  // the grey level of its entry
        continue;
      }
      const uint8_t* bgr = bits == 8 ? image.palette + 4 * src[sx] : src + 3 * sx;
      const int32_t r = bgr[2], g = bgr[1], b = bgr[0];
      out[0][x] = uint8_t((kRY * r + kGY * g + kBY * b + kHalf) >> 16);
      out[1][x] = uint8_t((-kRCb * r - kGCb * g + kBCb * b + kChromaOffset + kHalf - 1) >> 16);
      out[2][x] = uint8_t((kRCr * r - kGCr * g - kBCr * b + kChromaOffset + kHalf - 1) >> 16);
    }
  }
}

// Halves a plane both ways: the mean of each 2 x 2 square, rounded up and
// down in turn so that no direction is favoured.
Plane halve(const Plane& full) {
  Plane half;
  half.width = full.width / 2;
  half.height = full.height / 2;
  half.samples.resize(size_t(half.width) * size_t(half.height));
  for (int32_t y = 0; y < half.height; ++y) {
    const uint8_t* a = full.samples.data() + size_t(2 * y) * size_t(full.width);
    const uint8_t* b = a + full.width;
    uint8_t* out = half.samples.data() + size_t(y) * size_t(half.width);
    int bias = 1;
    for (int32_t x = 0; x < half.width; ++x) {
      out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + bias) >> 2);
      bias ^= 3;
    }
  }
  return half;
}

// ------------------------------------------------------------------------
// Forward DCT: the accurate integer form, output scaled up by 8.

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int32_t descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

void fdct(int32_t* d) {
  for (int pass = 0; pass < 2; ++pass) {
    const int step = pass == 0 ? 1 : 8;  // along a row, then down a column
    const int next = pass == 0 ? 8 : 1;  // to the next row / column
    const int even_shift = pass == 0 ? -kPass1Bits : kPass1Bits;
    const int odd_shift = pass == 0 ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
    for (int i = 0; i < 8; ++i) {
      int32_t* p = d + i * next;
      const int32_t tmp0 = p[0] + p[7 * step], tmp7 = p[0] - p[7 * step];
      const int32_t tmp1 = p[step] + p[6 * step], tmp6 = p[step] - p[6 * step];
      const int32_t tmp2 = p[2 * step] + p[5 * step], tmp5 = p[2 * step] - p[5 * step];
      const int32_t tmp3 = p[3 * step] + p[4 * step], tmp4 = p[3 * step] - p[4 * step];
      const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
      const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
      if (even_shift < 0) {
        p[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
        p[4 * step] = (tmp10 - tmp11) * (1 << kPass1Bits);
      } else {
        p[0] = descale(tmp10 + tmp11, even_shift);
        p[4 * step] = descale(tmp10 - tmp11, even_shift);
      }
      int32_t z1 = (tmp12 + tmp13) * 4433;                   // 0.541196100
      p[2 * step] = descale(z1 + tmp13 * 6270, odd_shift);   // 0.765366865
      p[6 * step] = descale(z1 - tmp12 * 15137, odd_shift);  // 1.847759065
      z1 = tmp4 + tmp7;
      int32_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
      const int32_t z5 = (z3 + z4) * 9633;                 // 1.175875602
      const int32_t t4 = tmp4 * 2446, t5 = tmp5 * 16819;   // 0.298631336, 2.053119869
      const int32_t t6 = tmp6 * 25172, t7 = tmp7 * 12299;  // 3.072711026, 1.501321110
      z1 *= -7373;                                         // 0.899976223
      z2 *= -20995;                                        // 2.562915447
      z3 = z3 * -16069 + z5;                               // 1.961570560
      z4 = z4 * -3196 + z5;                                // 0.390180644
      p[7 * step] = descale(t4 + z1 + z3, odd_shift);
      p[5 * step] = descale(t5 + z2 + z4, odd_shift);
      p[3 * step] = descale(t6 + z2 + z3, odd_shift);
      p[1 * step] = descale(t7 + z1 + z4, odd_shift);
    }
  }
}

// ------------------------------------------------------------------------
// Coefficients.

struct Component {
  int id = 1;
  int h = 1, v = 1;
  int table = 0;                             // quantisation and Huffman tables
  int32_t blocks_wide = 0, blocks_high = 0;  // blocks with samples of the picture
  int32_t padded_wide = 0, padded_high = 0;  // blocks the MCUs cover
  std::vector<int16_t> coefficients;         // quantised, natural order
  int16_t* block(int32_t bx, int32_t by) {
    return coefficients.data() + (size_t(by) * size_t(padded_wide) + size_t(bx)) * 64;
  }
};

void transform_plane(const Plane& plane, const uint16_t* quant, Component& c) {
  c.coefficients.assign(size_t(c.padded_wide) * size_t(c.padded_high) * 64, 0);
  int32_t block[64];
  // Rounded division by the table entry (times 8, the DCT's scale), by a
  // reciprocal with 32 fractional bits: exact for these magnitudes.
  uint64_t reciprocal[64];
  int32_t divisor[64];
  for (int k = 0; k < 64; ++k) {
    divisor[k] = int32_t(quant[k]) * 8;
    reciprocal[k] = ((uint64_t(1) << 32) + uint64_t(divisor[k]) - 1) / uint64_t(divisor[k]);
  }
  for (int32_t by = 0; by < c.padded_high; ++by)
    for (int32_t bx = 0; bx < c.padded_wide; ++bx) {
      for (int y = 0; y < 8; ++y) {
        const uint8_t* s = plane.samples.data() + size_t(by * 8 + y) * size_t(plane.width) + bx * 8;
        for (int x = 0; x < 8; ++x) block[y * 8 + x] = int32_t(s[x]) - 128;
      }
      fdct(block);
      int16_t* out = c.block(bx, by);
      for (int k = 0; k < 64; ++k) {
        const int32_t value = block[k];
        const uint32_t magnitude = uint32_t(value < 0 ? -value : value) + uint32_t(divisor[k] >> 1);
        int32_t q = int32_t((uint64_t(magnitude) * reciprocal[k]) >> 32);
        // The reciprocal may round up by one: correct it.
        if (int64_t(q) * divisor[k] > int64_t(magnitude)) --q;
        q = std::min(q, 1023);
        out[k] = int16_t(value < 0 ? -q : q);
      }
    }
}

// ------------------------------------------------------------------------
// Huffman coding.

struct HuffmanCodes {
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

HuffmanCodes make_codes(const jpeg::HuffmanSpec& spec) {
  HuffmanCodes out;
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < spec.counts[length - 1]; ++i, ++k, ++code) {
      out.code[spec.symbols[k]] = uint16_t(code);
      out.size[spec.symbols[k]] = uint8_t(length);
    }
    code <<= 1;
  }
  return out;
}

struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t bits = 0;  // pending bits, right-aligned
  int count = 0;

  void put(uint32_t value, int n) {
    bits = (bits << n) | (value & ((1u << n) - 1));
    count += n;
    while (count >= 8) {
      const uint8_t byte = uint8_t(bits >> (count - 8));
      out.push_back(byte);
      if (byte == 0xFF) out.push_back(0);  // a data 0xFF is followed by a stuffed zero
      count -= 8;
    }
  }
  // Pads the last byte with one bits.
  void flush() {
    if (count > 0) put(0x7F, 8 - count);
    bits = 0;
    count = 0;
  }
};

inline int bit_length(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

inline void put_value(BitWriter& w, const HuffmanCodes& codes, int symbol_high, int32_t value) {
  const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
  const int n = bit_length(magnitude);
  const int symbol = symbol_high | n;
  w.put(codes.code[symbol], codes.size[symbol]);
  if (n) w.put(uint32_t(value < 0 ? value - 1 : value), n);
}

void put_dc(BitWriter& w, const HuffmanCodes& dc, int16_t value, int32_t& last) {
  put_value(w, dc, 0, int32_t(value) - last);
  last = value;
}

// AC coefficients ss..se of a block; a block that ends in zeros ends with
// an end-of-block code.
void put_ac(BitWriter& w, const HuffmanCodes& ac, const int16_t* block, int ss, int se) {
  int run = 0;
  for (int k = ss; k <= se; ++k) {
    const int16_t v = block[kNatural[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      w.put(ac.code[0xF0], ac.size[0xF0]);
      run -= 16;
    }
    put_value(w, ac, run << 4, v);
    run = 0;
  }
  if (run > 0) w.put(ac.code[0x00], ac.size[0x00]);
}

// ------------------------------------------------------------------------
// Markers.

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void put_marker(std::vector<uint8_t>& out, uint8_t marker, size_t body_length) {
  out.push_back(0xFF);
  out.push_back(marker);
  put16(out, uint32_t(body_length + 2));
}

void put_huffman_table(std::vector<uint8_t>& out, int kind, int number,
                       const jpeg::HuffmanSpec& spec) {
  out.push_back(uint8_t(kind << 4 | number));
  out.insert(out.end(), spec.counts, spec.counts + 16);
  out.insert(out.end(), spec.symbols, spec.symbols + spec.symbol_count);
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

  // Tables.
  const int scale = jpeg_quality_scale(quality);
  uint16_t quant[2][64];
  bool wide = jpeg_scaled_table(jpeg::kBaseLuminance, scale, quant[0]);
  if (!grey) wide = jpeg_scaled_table(jpeg::kBaseChrominance, scale, quant[1]) || wide;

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
  }

  // Samples and coefficients.
  {
    Plane planes[3];
    for (int i = 0; i < count; ++i) {
      planes[i].width = mcus_wide * 8 * h_max;
      planes[i].height = mcus_high * 8 * h_max;
      planes[i].samples.resize(size_t(planes[i].width) * size_t(planes[i].height));
    }
    fill_planes(*image, grey, planes, count);
    transform_plane(planes[0], quant[0], components[0]);
    for (int i = 1; i < count; ++i) transform_plane(halve(planes[i]), quant[1], components[i]);
  }

  // Headers.
  out.insert(out.end(), {0xFF, 0xD8});
  put_marker(out, 0xE0, 14);
  out.insert(out.end(), {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
  if (flags & kJpegThumbnail)
    if (const int rc = put_thumbnail(out, *image, grey)) return rc;
  for (int t = 0; t < (grey ? 1 : 2); ++t) {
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
  put16(out, uint32_t(h));
  put16(out, uint32_t(w));
  out.push_back(uint8_t(count));
  for (int i = 0; i < count; ++i)
    out.insert(out.end(),
               {uint8_t(components[i].id), uint8_t(components[i].h << 4 | components[i].v),
                uint8_t(components[i].table)});
  const jpeg::HuffmanSpec* dc_specs[2] = {&jpeg::kDcLuminance, &jpeg::kDcChrominance};
  const jpeg::HuffmanSpec* ac_specs[2] = {&jpeg::kAcLuminance, &jpeg::kAcChrominance};
  {
    std::vector<uint8_t> body;
    for (int t = 0; t < (grey ? 1 : 2); ++t) {
      put_huffman_table(body, 0, t, *dc_specs[t]);
      put_huffman_table(body, 1, t, *ac_specs[t]);
    }
    put_marker(out, 0xC4, body.size());
    out.insert(out.end(), body.begin(), body.end());
  }
  const HuffmanCodes dc_codes[2] = {make_codes(*dc_specs[0]), make_codes(*dc_specs[1])};
  const HuffmanCodes ac_codes[2] = {make_codes(*ac_specs[0]), make_codes(*ac_specs[1])};

  // Scans: a list of (components, Ss, Se).
  struct ScanPlan {
    int components[3];
    int count;
    int ss, se;
  };
  std::vector<ScanPlan> plan;
  if (!progressive) {
    plan.push_back({{0, 1, 2}, count, 0, 63});
  } else {
    // DC of all components, then for each component the low AC band, then
    // the rest; the picture sharpens band by band.
    plan.push_back({{0, 1, 2}, count, 0, 0});
    for (int i = 0; i < count; ++i) plan.push_back({{i, 0, 0}, 1, 1, 5});
    for (int i = 0; i < count; ++i) plan.push_back({{i, 0, 0}, 1, 6, 63});
  }
  for (const ScanPlan& scan : plan) {
    put_marker(out, 0xDA, 1 + 2 * size_t(scan.count) + 3);
    out.push_back(uint8_t(scan.count));
    for (int i = 0; i < scan.count; ++i) {
      const Component& c = components[scan.components[i]];
      out.push_back(uint8_t(c.id));
      out.push_back(uint8_t(c.table << 4 | c.table));
    }
    out.insert(out.end(), {uint8_t(scan.ss), uint8_t(scan.se), 0});
    BitWriter writer{out};
    int32_t last_dc[3] = {};
    auto code_block = [&](int index, int16_t* block) {
      const Component& c = components[index];
      if (scan.ss == 0) put_dc(writer, dc_codes[c.table], block[0], last_dc[index]);
      if (scan.se > 0) put_ac(writer, ac_codes[c.table], block, std::max(scan.ss, 1), scan.se);
    };
    if (scan.count == 1) {
      Component& c = components[scan.components[0]];
      for (int32_t by = 0; by < c.blocks_high; ++by)
        for (int32_t bx = 0; bx < c.blocks_wide; ++bx)
          code_block(scan.components[0], c.block(bx, by));
    } else {
      for (int32_t my = 0; my < mcus_high; ++my)
        for (int32_t mx = 0; mx < mcus_wide; ++mx)
          for (int i = 0; i < scan.count; ++i) {
            Component& c = components[scan.components[i]];
            for (int by = 0; by < c.v; ++by)
              for (int bx = 0; bx < c.h; ++bx)
                code_block(scan.components[i], c.block(mx * c.h + bx, my * c.v + by));
          }
    }
    writer.flush();
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return ORX_IMAGE_OK;
}

int write(const char* name, ImageRecord* image, int quality, int flags) {
  std::vector<uint8_t> bytes;
  if (const int rc = encode(image, quality, flags, bytes)) return rc;
  util::SafeOutput output;
  if (!name || !util::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size())
    return ORX_IMAGE_SHORT_WRITE;
  return util::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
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

int writejpg(const char* file_name, ImageRecord* image, int quality, int flags) {
  std::lock_guard guard(jpeg_lock().mutex);
  try {
    return write(file_name, image, quality, flags);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace image
