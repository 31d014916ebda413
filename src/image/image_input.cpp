/*
 * Reads image files through an ImageInput: input_open checks for a regular file, takes its size
 * once and allocates the buffer, and input_read copies from the buffered window, refilling it at
 * the read position. Every file access goes through read_at's pread at an explicit offset, so the
 * descriptor's own offset is never used and input_seek only moves position.
 */
#include "image/image_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace image {

namespace {

// pread until `count` bytes or the end of the file; a failed read ends early.
size_t read_at(int fd, uint64_t offset, uint8_t* destination, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, destination + done, count - done, off_t(offset + done));
    // An interrupted read is retried; a zero (end of file) or any other error stops, and the
    // caller sees a short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

}  // namespace

ImageInput::~ImageInput() {
  if (fd >= 0) close(fd);
}

bool input_open(ImageInput& input, const char* name, size_t buffer_bytes) {
  if (!name) return false;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  input.buffer.reset(new (std::nothrow) uint8_t[buffer_bytes]);
  if (!input.buffer) {
    close(fd);
    return false;
  }
  // The descriptor is stored only once everything has succeeded, so each failure path closes it
  // itself.
  input.fd = fd;
  input.size = uint64_t(info.st_size);
  input.capacity = buffer_bytes;
  input.buffer_start = 0;
  input.buffer_length = 0;
  input.position = 0;
  return true;
}

bool input_refill(ImageInput& input) {
  if (input.position >= input.size) return false;
  // Example: a 300 KiB file read at 200 KiB with a 256 KiB buffer reads 100 KiB.
  const size_t want = size_t(std::min<uint64_t>(input.capacity, input.size - input.position));
  input.buffer_start = input.position;
  input.buffer_length = read_at(input.fd, input.position, input.buffer.get(), want);
  return input.buffer_length > 0;
}

size_t input_read(ImageInput& input, uint8_t* destination, size_t count) {
  if (input.position >= input.size) return 0;
  count = size_t(std::min<uint64_t>(count, input.size - input.position));
  size_t done = 0;
  while (done < count) {
    // Unsigned, so a position before buffer_start wraps; the next line checks both sides.
    const uint64_t offset = input.position - input.buffer_start;
    if (input.position >= input.buffer_start && offset < input.buffer_length) {
      const size_t n = std::min<size_t>(count - done, size_t(input.buffer_length - offset));
      std::memcpy(destination + done, input.buffer.get() + offset, n);
      done += n;
      input.position += n;
      continue;
    }
    // Large reads bypass the buffer.
    if (count - done >= input.capacity) {
      const size_t n = read_at(input.fd, input.position, destination + done, count - done);
      done += n;
      input.position += n;
      // A direct read either finished or came up short, so the loop ends either way.
      break;
    }
    if (!input_refill(input)) break;
  }
  return done;
}

}  // namespace image
