// Building RIFF records in memory (little-endian numbers, chunks whose size
// is filled in when they end) and writing them to a file whose position is
// tracked in 64 bits, with in-place patches of earlier size fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace media::avi {

struct ByteBuilder {
  std::vector<uint8_t> bytes;

  void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
  void u16(uint32_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void append(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
  // Starts a chunk (or, with a list type, a LIST/RIFF) and returns the place
  // of its size field for end_chunk.
  size_t begin_chunk(uint32_t id);
  size_t begin_list(uint32_t id, uint32_t type);
  // Fills in the size and adds the pad byte of an odd-sized chunk.
  void end_chunk(size_t size_at);
  void set32(size_t at, uint32_t v);
};

struct FileSink {
  FILE* file = nullptr;
  uint64_t pos = 0;  // the end of what was written
  bool failed = false;

  bool write(const void* data, size_t n);
  bool write(const ByteBuilder& b) { return write(b.bytes.data(), b.bytes.size()); }
  // Overwrites bytes at `at` (before the end) and returns to the end.
  bool patch(uint64_t at, const void* data, size_t n);
  bool patch32(uint64_t at, uint32_t v);
};

}  // namespace media::avi
