// The I/O state of one open Dorn file: a ring that the reading worker fills
// ahead of the decoder in 16 KiB steps, and the decoder's reads, which take
// what the ring holds and read the rest directly.
//
// Invariant (under the mutex): the ring holds the bytes [logical - behind,
// logical + buffered) of the data, and file_pos == logical + buffered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "dorn/reader/worker.h"

namespace dorn::reader {

inline constexpr size_t kStep = 16 * 1024;

struct Reader {
  std::mutex mutex;  // the worker's client mutex; also taken by every read
  int fd = -1;
  bool owns_fd = true;
  uint64_t base = 0;  // file offset of data byte 0
  uint64_t size = 0;  // bytes of data

  std::vector<uint8_t> ring;  // a multiple of kStep bytes, or empty
  size_t read_pos = 0;
  size_t write_pos = 0;  // always a multiple of kStep: a step never wraps
  std::atomic<size_t> buffered{0};
  // Bytes just before read_pos that were taken but not yet overwritten:
  // reading them again costs no file access.
  size_t behind = 0;
  uint64_t file_pos = 0;  // data offset of the next byte read into the ring
  uint64_t logical = 0;   // data offset of the next byte the decoder takes
  bool eof = false;
  std::atomic<bool> can_fill{false};  // a background step would read
  uint32_t simulated_rate = 0;        // bytes per second, 0: none

  uint64_t last_scored_tick = 0;  // the worker's only
  Client client;
  bool registered = false;

  // Statistics.
  std::atomic<uint64_t> file_reads{0};  // calls into the file system
  std::atomic<uint64_t> bytes_read{0};
  size_t highest_fill = 0;
};

// Opens a name (shared reading, sequential access) or takes a caller's
// descriptor, whose current position plus `offset` becomes data byte 0.
// False when the file cannot be opened or positioned.
bool reader_open_path(Reader& reader, const char* path, uint64_t offset);
bool reader_open_fd(Reader& reader, int fd, uint64_t offset);

// Gives the reader a ring of `bytes` cut down to a multiple of 16 KiB (at
// least 16 KiB) and hands it to the reading worker. False without memory.
bool reader_set_buffer(Reader& reader, size_t bytes, uint32_t simulated_rate);

// Reads `out.size()` bytes at data offset `offset` (-1: where the last read
// ended). Returns the bytes delivered; fewer only at the end of the data or
// on a read error.
size_t reader_read(Reader& reader, int64_t offset, std::span<uint8_t> out);

// One background step with the mutex held: 16 KiB into the ring. The bytes
// read, 0 when there was nothing to do, -1 on a read error.
int64_t reader_step_locked(Reader& reader);

// Fills the ring in the caller's thread until `wanted` bytes are buffered or
// nothing more can be read.
void reader_idle(Reader& reader, size_t wanted);

// Leaves the worker, closes the file unless it is the caller's.
void reader_close(Reader& reader);

}  // namespace dorn::reader
