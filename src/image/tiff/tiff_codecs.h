// The strip codecs of the TIFF reader and writer. Decoders fill `out`
// (exactly one strip of rows) from `in` and never touch memory outside
// either span; a strip whose data ends early keeps the rows decoded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace image::tiff {

enum class Decode {
  ok,
  corrupt,      // damaged or short data; `out` holds what was decoded
  unsupported,  // a variant the decoder does not read
};

// LZW with codes of 9 to 12 bits, most significant bit first, widened one
// code before the table fills its width; data that starts with the old
// least-significant-first layout (a first byte 0 and the low bit of the
// second set) is read in that layout, widened as the table fills.
Decode lzw_decode(std::span<const uint8_t> in, std::span<uint8_t> out);

// Appends one strip as LZW: a clear code, the codes, a clear code whenever
// the table is full, the end code.
void lzw_encode(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Deflate (compressions 8 and 32946): each strip one zlib stream. A stream
// that fills the strip and goes on is read as far as the strip needs.
Decode deflate_decode(std::span<const uint8_t> in, std::span<uint8_t> out);

Decode packbits_decode(std::span<const uint8_t> in, std::span<uint8_t> out);
// Appends `in` (one row) in PackBits runs.
void packbits_encode(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// The fax codings, by TIFF compression number.
enum class Fax { mh = 2, t4 = 3, t6 = 4 };

struct FaxStrip {
  Fax coding = Fax::mh;
  bool two_dimensional = false;  // T.4: bit 0 of the T.4 options
  uint32_t width = 0;
  uint32_t rows = 0;
  size_t stride = 0;  // bytes of one output row, (width + 7) / 8
};

// Decodes fax rows into 1-bit rows where a black pixel is a 1 bit.
Decode fax_decode(std::span<const uint8_t> in, const FaxStrip& strip, std::span<uint8_t> out);

// Appends the rows (1-bit, a black pixel a 1 bit, `stride` bytes apart) in
// the fax coding: modified Huffman rows start on a byte; T.4 rows are
// one-dimensional, each after an end-of-line code; T.6 rows are coded
// against the row above and end with the end-of-block codes.
void fax_encode(std::span<const uint8_t> rows, const FaxStrip& strip, std::vector<uint8_t>& out);

// JPEG-compressed strips (compressions 6 and 7). Not read yet: unsupported.
struct JpegStrip {
  std::span<const uint8_t> data;    // the strip, or the stream of tag 513
  std::span<const uint8_t> tables;  // tag 347, possibly empty
  uint32_t width = 0, rows = 0;
  int components = 1;
  bool rgb_coded = false;  // photometric 2: the samples are not YCbCr
};
Decode decode_jpeg_strip(const JpegStrip& strip, std::span<uint8_t> out);

}  // namespace image::tiff
