// Reading an image file: a read-only descriptor with its size taken once,
// and a buffer in front of it. Reads never go past the end of the file; a
// short read simply returns fewer bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/bytes.h"

namespace image {

struct ImageInput {
  int fd = -1;
  uint64_t size = 0;  // bytes in the file, fixed at open

  // The buffer holds the bytes [buffer_start, buffer_start + buffer_length).
  std::unique_ptr<uint8_t[]> buffer;
  size_t capacity = 0;
  uint64_t buffer_start = 0;
  size_t buffer_length = 0;
  uint64_t position = 0;  // the next byte to read

  ImageInput() = default;
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;
  ~ImageInput();
};

// At least 96 KiB, so that row-sized reads of wide pictures rarely miss.
constexpr size_t kInputBufferBytes = 256 * 1024;

// Opens a regular file for reading. False when it cannot be opened, is not
// a regular file, or no buffer can be had.
bool input_open(ImageInput& input, const char* name, size_t buffer_bytes = kInputBufferBytes);

// Moves the read position; positions past the end are allowed (reads there
// return nothing).
inline void input_seek(ImageInput& input, uint64_t position) { input.position = position; }

// Reads up to `count` bytes at the read position; returns the bytes read,
// fewer only at the end of the file or on a read error.
size_t input_read(ImageInput& input, uint8_t* destination, size_t count);

// Refills the buffer at the read position; false at the end of the file.
bool input_refill(ImageInput& input);

// One byte, or -1 at the end of the file.
inline int input_byte(ImageInput& input) {
  const uint64_t offset = input.position - input.buffer_start;
  if (input.position < input.buffer_start || offset >= input.buffer_length) {
    if (!input_refill(input)) return -1;
    return input_byte(input);
  }
  ++input.position;
  return input.buffer[size_t(offset)];
}

// Little-endian fields of a byte array (util/bytes.h).
using util::le16;
using util::le32;

}  // namespace image
