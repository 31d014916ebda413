// A zlib stream (a deflate stream with its two-byte header and Adler-32
// trailer) inflated into memory the caller gives, fast: a 64-bit bit
// buffer, table-driven Huffman decoding, word-at-a-time match copies. Every
// code, length and distance is checked; nothing is read or written outside
// the two buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace image {

enum class InflateStatus {
  done,           // the stream ended and its Adler-32 matched
  more_output,    // the output is full and the stream goes on
  truncated,      // the input ends inside the stream
  header,         // not deflate, a window above 32 KB, a bad check or a preset dictionary
  block_type,     // block type 3
  stored_length,  // a stored block's length and its complement disagree
  code_set,       // an over-subscribed or incomplete code, a bad repeat, too many symbols
  bad_code,  // a code the block's set does not use, or a length or distance symbol beyond the table
  distance,  // a distance reaching back before the start of the output
  checksum,  // the Adler-32 of the output does not match the stream's
};

// Whether the fast loop may take its BMI2 build on processors that have
// it (true by default; the tests turn it off to check the plain build).
extern bool inflate_bmi2;

// Inflates the zlib stream `input` into `output`. `written` is how many
// bytes of output are valid: all of them on `done`, those decoded before the
// fault otherwise (for `more_output`, the whole buffer).
InflateStatus zlib_inflate(std::span<const uint8_t> input, std::span<uint8_t> output,
                           size_t& written);

}  // namespace image
