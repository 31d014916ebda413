// The JPEG decoder's state and the steps it is made of: segment parsing
// (jpeg_markers.cpp), entropy decoding
// (jpeg_huffman.cpp or jpeg_arithmetic.cpp), the inverse DCT
// (jpeg_idct.cpp), upsampling and colour conversion (jpeg_colour.cpp), and
// the scan driver (jpeg_decode.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "image/jpeg/jpeg.h"

namespace image::jpeg {

// Why decoding stopped; each maps to a result code in one place.
enum class Error {
  ok,
  no_soi,             // the data does not start with SOI
  short_segment,      // a segment length below 2 or past the end of the data
  bad_frame,          // a frame header that is malformed or a second frame
  unsupported_frame,  // lossless, hierarchical, precision other than 8, 2 components
  too_many_components,
  bad_sampling,       // a sampling factor outside 1..4
  bad_quant_table,    // DQT: table number above 3, precision above 1, short
  bad_huffman_table,  // DHT: class or number out of range, >256 codes, over-subscribed
  bad_conditioning,   // DAC: class or number out of range, lower bound above upper, Kx 0 or >63
  bad_scan,           // SOS: component or table undefined, Ss/Se/Ah/Al out of range
  too_many_blocks,    // more than 10 blocks in an interleaved MCU
  bad_data,           // entropy-coded data with an impossible code or run
  no_frame,           // EOI (or the end) before a frame header
  no_scan,            // a frame without any scan
  empty_side,         // width or height 0
  too_large,          // beyond the limits
  no_memory,
};

// A decoding Huffman table: a lookup of the first kFastBits bits, and the
// canonical code limits for longer codes.
inline constexpr int kFastBits = 9;
struct HuffmanTable {
  bool defined = false;
  // (length << 8) | symbol for codes of up to kFastBits bits; 0: longer code.
  uint16_t fast[1 << kFastBits];
  // For AC tables: a whole coefficient when code and magnitude bits fit in
  // kFastBits: (value << 8) | (run << 4) | total bits; the code of the end
  // of a block as its length alone (value 0); 0: not available.
  int16_t fast_ac[1 << kFastBits];
  int32_t max_code[18];  // largest code of each length, left-aligned to 16 bits; -1: none
  int32_t offset[17];    // symbol index = code + offset[length]
  uint8_t symbols[256];
};

// Builds a table from a DHT body (counts per length, symbols). False for
// more than 256 codes or an over-subscribed code.
bool build_huffman(HuffmanTable& table, const uint8_t counts[16], const uint8_t* symbols, bool ac);

struct Component {
  uint8_t id = 0;
  uint8_t h = 1, v = 1;  // sampling factors
  uint8_t quant = 0;     // quantisation table number
  uint8_t dc_table = 0, ac_table = 0;
  int32_t width = 0, height = 0;             // samples of the component
  int32_t blocks_wide = 0, blocks_high = 0;  // blocks that carry samples
  int32_t padded_wide = 0, padded_high = 0;  // blocks the MCUs cover
  int32_t dc_pred = 0;
  // Arithmetic coding: the first statistics bin of this component's DC
  // context, set by the size of its previous DC difference.
  int dc_context = 0;
  // All coefficients (progressive and multi-scan files): padded_wide x
  // padded_high blocks of 64, natural order, not dequantised.
  std::unique_ptr<int16_t[], decltype(&std::free)> coefficients{nullptr, &std::free};
  // One MCU row of decoded samples: padded_wide x 8 columns, v x 8 rows.
  std::unique_ptr<uint8_t[]> plane;
  int32_t plane_stride = 0;
};

// Reads the entropy-coded data: a 64-bit buffer, most significant bit next.
// Stuffed zero bytes after 0xFF are dropped; at a marker or at the end of
// the data it supplies zero bits and counts them, so that running past the
// real data is noticed (`fake_bits` > `count` means it was used).
struct BitReader {
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  uint64_t bits = 0;
  int count = 0;
  int fake_bits = 0;  // zero bits at the low end that did not come from the data
  bool at_marker = false;

  void refill() {
    // Whole bytes at once while none of the next eight is 0xFF.
    if (!at_marker && end - next >= 8) {
      uint64_t word;
      std::memcpy(&word, next, 8);
      word = __builtin_bswap64(word);
      const uint64_t inverse = ~word;  // a 0xFF byte is a zero byte here
      if (((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) == 0) {
        const int take = (64 - count) >> 3;
        bits |= (word >> (64 - 8 * take)) << (64 - 8 * take - count);
        next += take;
        count += 8 * take;
        return;
      }
    }
    while (count <= 56) {
      uint32_t byte = 0;
      bool real = false;
      if (!at_marker && next < end) {
        if (*next != 0xFF) {
          byte = *next++;
          real = true;
        } else if (next + 1 < end && next[1] == 0) {
          // A data byte 0xFF is followed by a stuffed zero.
          byte = 0xFF;
          next += 2;
          real = true;
        } else {
          at_marker = true;  // ends the data of this scan or interval
        }
      }
      if (!real) fake_bits += 8;
      bits |= uint64_t(byte) << (56 - count);
      count += 8;
    }
  }
  // Bits taken beyond the real data (the scan's data ended early).
  bool overrun() const { return fake_bits > count; }
  uint32_t peek(int n) {
    if (count < n) refill();
    return uint32_t(bits >> (64 - n));
  }
  void skip(int n) {
    bits <<= n;
    count -= n;
  }
  uint32_t get(int n) {
    if (n == 0) return 0;
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Drops the bits of the current byte and everything buffered: the next
  // read starts at `next`.
  void reset() {
    bits = 0;
    count = 0;
    fake_bits = 0;
    at_marker = false;
  }
};

// Sign extension of a magnitude-coded value of `s` bits.
inline int32_t extend(uint32_t v, int s) {
  return s == 0 ? 0 : (v < (1u << (s - 1)) ? int32_t(v) - int32_t((1u << s) - 1) : int32_t(v));
}

// Decodes one Huffman symbol; -1 for a code that is not in the table.
int decode_symbol(BitReader& reader, const HuffmanTable& table);

// Arithmetic decoding (jpeg_arithmetic.cpp). A statistics bin is one
// byte: the probability estimate's state (0 to 112) in the low seven bits,
// the more probable decision in the top bit. All bins start at 0.
inline constexpr uint8_t kFixedHalfBin = 113;  // a bin that never adapts: one half

// The decoder's registers. `code` holds the compared part (16 bits) above
// `pending` bits already read ahead. At a marker the data continues as zero
// bytes (encoders drop trailing zeros); past the end of the data it does
// too, but those bits are counted, so that a cut scan is noticed.
struct ArithmeticReader {
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  uint64_t code = 0;
  uint32_t interval = 0;
  int pending = 0;
  int missing_bits = 0;  // zero bits at the low end that are past the end of the data
  bool at_marker = false;
  uint8_t fixed_bin = kFixedHalfBin;

  // Starts decoding the data at `from`: a scan, or an interval after its
  // restart marker.
  void start(const uint8_t* from);
  // Bits past the end of the data have reached the compared part.
  bool overrun() const { return missing_bits > pending; }
};

// Conditioning (DAC): per table, the DC difference bounds L and U and the
// AC split Kx; the defaults hold until a DAC segment changes them.
struct ArithmeticConditioning {
  uint8_t dc_lower[4] = {0, 0, 0, 0};
  uint8_t dc_upper[4] = {1, 1, 1, 1};
  uint8_t ac_split[4] = {5, 5, 5, 5};
};

// The adaptive statistics, per conditioning table: 64 bins for DC
// differences, 256 for AC coefficients.
struct ArithmeticStatistics {
  uint8_t dc[4][64];
  uint8_t ac[4][256];
};

struct Scan {
  int count = 0;
  int component[4] = {};  // indices into Decoder::components
  int ss = 0, se = 63, ah = 0, al = 0;
};

struct Decoder {
  std::span<const uint8_t> data;
  size_t position = 0;
  JpegLimits limits{};

  // The frame.
  bool has_frame = false;
  int frame_type = 0;
  int precision = 8;
  int32_t width = 0, height = 0;
  int component_count = 0;
  Component components[4];
  int h_max = 1, v_max = 1;
  int32_t mcus_wide = 0, mcus_high = 0;

  uint16_t quant[4][64] = {};  // natural order
  bool quant_defined[4] = {};
  HuffmanTable dc[4], ac[4];
  uint32_t restart_interval = 0;
  ArithmeticConditioning conditioning;
  ArithmeticStatistics statistics;

  // Application segments.
  bool jfif = false;
  int density_unit = 0, density_x = 0, density_y = 0;
  int thumbnail_kind = 0;  // 0 none, 1 JFIF, 16/17/19 JFXX
  int thumbnail_width = 0, thumbnail_height = 0;
  size_t thumbnail_offset = 0;
  bool adobe = false;
  int adobe_transform = -1;

  // Scans.
  Scan scan;
  int scans_seen = 0;
  bool ended = false;  // EOI seen
  uint32_t eob_run = 0;
  bool truncated = false;
  int32_t truncated_row = 0;  // the picture row the data ended in

  bool arithmetic() const { return frame_type >= 9; }
  bool progressive() const { return frame_type == 2 || frame_type == 10; }

  // Smoothed upsampling: the planes hold the samples of every MCU row
  // (row m starting m x v x 8 rows down) and rows are converted at the end.
  bool smooth = false;

  // Rows of components widened to the picture's width, one per component.
  std::unique_ptr<uint8_t[]> upsampled;
  int32_t upsampled_stride = 0;
};

// Segment parsing from decoder.position on, up to the next scan header, the
// frame header (Stop::at_frame), EOI or the end of the data. Tables-only
// data (TIFF's JPEG tables) may hold no frame or scan. `found_scan` is set
// when a scan header was parsed into decoder.scan; its entropy-coded data
// starts at decoder.position.
enum class Stop { at_scan, at_frame, tables_only };
Error read_markers(Decoder& decoder, Stop stop, bool& found_scan);

// Entropy decoding of one block. Sequential: dequantised coefficients into
// `block` (natural order, cleared by the caller); returns one past the last
// zig-zag position written (1: only DC), or -1 for a corrupt code or run.
int decode_block_sequential(BitReader& reader, const HuffmanTable& dc, const HuffmanTable& ac,
                            const uint16_t* quant, int32_t& dc_pred, int32_t* block);
// Progressive: coefficients (natural order, not dequantised) of one block;
// false for a corrupt code or run.
bool decode_dc_first(BitReader& reader, const HuffmanTable& dc, int32_t& dc_pred, int al,
                     int16_t* coefficients);
bool decode_dc_refine(BitReader& reader, int al, int16_t* coefficients);
bool decode_ac_first(BitReader& reader, const HuffmanTable& ac, int ss, int se, int al,
                     uint32_t& eob_run, int16_t* coefficients);
bool decode_ac_refine(BitReader& reader, const HuffmanTable& ac, int ss, int se, int al,
                      uint32_t& eob_run, int16_t* coefficients);

// Arithmetic decoding of blocks, the forms of the Huffman ones above.
// `arithmetic_begin_interval` starts a scan or a restart interval: the
// statistics of the scan's tables, the DC contexts and predictions are
// reset and the reader starts at `from`.
void arithmetic_begin_interval(Decoder& d, ArithmeticReader& reader, const uint8_t* from);
int arithmetic_block_sequential(ArithmeticReader& reader, Decoder& d, Component& c,
                                const uint16_t* quant, int32_t* block);
bool arithmetic_dc_first(ArithmeticReader& reader, Decoder& d, Component& c, int al,
                         int16_t* coefficients);
bool arithmetic_dc_refine(ArithmeticReader& reader, int al, int16_t* coefficients);
bool arithmetic_ac_first(ArithmeticReader& reader, Decoder& d, const Component& c, int ss, int se,
                         int al, int16_t* coefficients);
bool arithmetic_ac_refine(ArithmeticReader& reader, Decoder& d, const Component& c, int ss, int se,
                          int al, int16_t* coefficients);

// True when the AVX2 forms are to be used (present and not switched off).
bool use_avx2();
// True when vector forms are wanted (the SSE2 ones need no check).
bool use_simd();

// Dequantised coefficients beyond this size (never seen in a picture) are
// clamped to it by both forms of the transform.
inline constexpr int32_t kMaxDequantised = 8191;
// The inverse DCT of one block of dequantised coefficients (natural order)
// into 8 x 8 samples at `out` with the given row stride, clamped to 0..255.
// Chooses the AVX2 form when the processor has it (see jpeg_set_simd); both
// forms clamp the coefficients to kMaxDequantised first.
void idct_block(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride);
void idct_block_plain(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride);
void idct_block_avx2(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride);
// The 16-bit form: false (nothing stored) for a block whose first pass does
// not fit 16 bits, which only damaged data gives.
bool idct_block_sse2(const int32_t* coefficients, uint8_t* out, ptrdiff_t stride);
// From stored (not dequantised) coefficients and their table, DC-only
// blocks included: the same samples as dequantising and idct_block.
void idct_stored_avx2(const int16_t* coefficients, const uint16_t* quant, uint8_t* out,
                      ptrdiff_t stride);
// The same for a block whose only non-zero coefficient is the DC one.
void idct_dc_only(int32_t dc, uint8_t* out, ptrdiff_t stride);

// YCbCr rows whose chrominance covers pixel pairs: converts whole groups of
// 16 pixels and returns how many pixels it did (the rest is the caller's).
int32_t ycc_row_half_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                          int32_t width, bool bgr);
// The same for chrominance at full width (one sample per pixel).
int32_t ycc_row_full_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                          int32_t width, bool bgr);

enum class Conversion { grey, ycbcr, rgb, cmyk, cmyk_inverted, ycck };
// One row of full-size component samples `s` into destination pixels.
void convert_row(Conversion conversion, const uint8_t* const* s, uint8_t* out, int32_t width,
                 bool bgr);
// Converts the samples of MCU row `mcu_row` (in the components' planes)
// into picture rows [first, last) of the destination, clipped to its size,
// upsampling by repetition.
void convert_rows(Decoder& decoder, Conversion conversion, const JpegDestination& out,
                  int32_t first, int32_t last, int32_t mcu_row);
// With smoothed upsampling: converts every row of the picture once all MCU
// rows are in the planes.
void convert_smooth(Decoder& decoder, Conversion conversion, const JpegDestination& out);

// The first sample row of MCU row `mcu_row` in a component's plane.
inline uint8_t* plane_rows(const Decoder& d, const Component& c, int32_t mcu_row) {
  return c.plane.get() + (d.smooth ? int64_t(mcu_row) * c.v * 8 * c.plane_stride : 0);
}

}  // namespace image::jpeg
