// Reading a still-image file into memory: the PCX and TGA readers take a
// bounded prefix of the file (and PCX its tail) in one read, then decode from
// memory with every access checked against what was actually read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "util/large_buffer.h"

namespace image {

// A regular file opened for reading, with its size.
struct InputFile {
  FILE* file = nullptr;
  uint64_t size = 0;

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
};

// False when the name is null, cannot be opened or is not a regular file.
bool open_input(InputFile& input, const char* name);

// Bytes read from a file; `size` may be less than asked at the end of file.
struct FileBytes {
  util::LargeBuffer data;
  size_t size = 0;
};

// Reads up to `count` bytes at `offset` (fewer at the end of the file).
// False only when the memory cannot be had or the read fails outright.
bool read_bytes(InputFile& input, uint64_t offset, uint64_t count, FileBytes& out);

// Reads exactly `count` bytes at `offset` into `out`; false when fewer exist.
bool read_exact(InputFile& input, uint64_t offset, uint8_t* out, size_t count);

}  // namespace image
