#include "dorn/reader/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace dorn::reader {

namespace {

// Reads up to out.size() bytes at a data offset; fewer only at the end of
// the file or on an error.
size_t read_file(Reader& r, uint64_t offset, uint8_t* out, size_t count) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(r.fd, out + done, count - done, off_t(r.base + offset + done));
    r.file_reads.fetch_add(1, std::memory_order_relaxed);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  r.bytes_read.fetch_add(done, std::memory_order_relaxed);
  if (r.simulated_rate && done) {
    // A slow device: the read lasts as long as it would have taken there.
    const auto due = start + std::chrono::microseconds(done * 1000000 / r.simulated_rate);
    std::this_thread::sleep_until(due);
  }
  return done;
}

size_t ring_free(const Reader& r) { return r.ring.size() - r.buffered.load(); }

void update_can_fill(Reader& r) {
  r.can_fill = !r.eof && !r.ring.empty() && ring_free(r) >= kStep && r.file_pos < r.size &&
               r.size - r.file_pos > kStep;
}

void empty_ring(Reader& r, uint64_t offset) {
  r.read_pos = r.write_pos = 0;
  r.buffered = 0;
  r.behind = 0;
  r.file_pos = r.logical = offset;
  r.eof = false;
}

uint32_t score(void* data, uint64_t tick) {
  Reader& r = *static_cast<Reader*>(data);
  if (!r.can_fill.load()) return 0;
  const uint64_t fill = uint64_t(r.buffered.load()) * 100 / r.ring.size();
  // Emptier rings first; a ring at least half full gets one step a tick.
  if (fill < 50) return uint32_t(100 - fill);
  if (r.last_scored_tick == tick) return 0;
  r.last_scored_tick = tick;
  return 1;
}

void service(void* data, uint64_t) { reader_step_locked(*static_cast<Reader*>(data)); }

bool finish_open(Reader& r, uint64_t start) {
  struct stat st {};
  if (fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const uint64_t file_size = uint64_t(st.st_size);
  r.base = start;
  r.size = start < file_size ? file_size - start : 0;
  empty_ring(r, 0);
  return true;
}

}  // namespace

bool reader_open_path(Reader& r, const char* path, uint64_t offset) {
  r.fd = open(path, O_RDONLY | O_CLOEXEC);
  r.owns_fd = true;
  if (r.fd < 0) return false;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(r.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  if (!finish_open(r, offset)) {
    close(r.fd);
    r.fd = -1;
    return false;
  }
  return true;
}

bool reader_open_fd(Reader& r, int fd, uint64_t offset) {
  const off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0 || offset > uint64_t(INT64_MAX) - uint64_t(here)) return false;
  r.fd = fd;
  r.owns_fd = false;
  if (!finish_open(r, uint64_t(here) + offset)) {
    r.fd = -1;
    return false;
  }
  return true;
}

bool reader_set_buffer(Reader& r, size_t bytes, uint32_t simulated_rate) {
  // Below one step the ring would be 0 bytes and wrapping would divide by 0.
  bytes = std::max(kStep, bytes / kStep * kStep);
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    try {
      r.ring.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    empty_ring(r, r.logical);
    r.simulated_rate = simulated_rate;
    update_can_fill(r);
  }
  if (!r.registered) {
    r.client = Client{&r.mutex, score, service, &r};
    worker_add_client(&r.client);
    r.registered = true;
  }
  worker_wake();
  return true;
}

int64_t reader_step_locked(Reader& r) {
  update_can_fill(r);
  if (!r.can_fill) return 0;
  const size_t got = read_file(r, r.file_pos, r.ring.data() + r.write_pos, kStep);
  if (got < kStep) {
    // The file ended early or failed: the background stops; the decoder's
    // reads go to the file directly from here on.
    r.eof = true;
    update_can_fill(r);
    return got ? 0 : -1;
  }
  // The step overwrites the oldest of the bytes kept behind the read position.
  r.behind = std::min(r.behind, r.ring.size() - r.buffered.load() - kStep);
  r.write_pos = (r.write_pos + kStep) % r.ring.size();
  r.file_pos += got;
  r.buffered += got;
  r.highest_fill = std::max(r.highest_fill, r.buffered.load());
  update_can_fill(r);
  return int64_t(got);
}

size_t reader_read(Reader& r, int64_t offset, std::span<uint8_t> out) {
  size_t delivered = 0;
  bool want_more = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    const uint64_t at = offset < 0 ? r.logical : uint64_t(offset);
    const size_t buffered = r.buffered.load();
    if (at < r.logical && r.logical - at <= r.behind) {
      // Taken a moment ago and still in the ring.
      const size_t back = size_t(r.logical - at);
      r.read_pos = (r.read_pos + r.ring.size() - back) % r.ring.size();
      r.buffered += back;
      r.behind -= back;
      r.logical = at;
    } else if (at < r.logical || at > r.logical + buffered) {
      empty_ring(r, at);
    } else if (at > r.logical) {
      const size_t drop = size_t(at - r.logical);
      r.read_pos = (r.read_pos + drop) % r.ring.size();
      r.buffered -= drop;
      r.behind += drop;
      r.logical = at;
    }
    // From the ring, wrapping at its end.
    size_t from_ring = std::min(out.size(), r.buffered.load());
    while (from_ring > 0) {
      const size_t piece = std::min(from_ring, r.ring.size() - r.read_pos);
      std::memcpy(out.data() + delivered, r.ring.data() + r.read_pos, piece);
      r.read_pos = (r.read_pos + piece) % r.ring.size();
      r.buffered -= piece;
      r.behind += piece;
      r.logical += piece;
      delivered += piece;
      from_ring -= piece;
    }
    // The rest straight from the file.
    if (delivered < out.size() && r.logical < r.size) {
      const size_t count = size_t(std::min<uint64_t>(out.size() - delivered, r.size - r.logical));
      const size_t got = read_file(r, r.logical, out.data() + delivered, count);
      if (got < count) r.eof = true;
      delivered += got;
      r.logical += got;
      r.file_pos = r.logical;
      r.behind = 0;  // the ring no longer holds the bytes before logical
    }
    update_can_fill(r);
    want_more = r.can_fill && r.buffered.load() * 2 < r.ring.size();
  }
  if (want_more && r.registered) worker_wake();
  return delivered;
}

void reader_idle(Reader& r, size_t wanted) {
  std::lock_guard<std::mutex> lock(r.mutex);
  while (r.buffered.load() < wanted && reader_step_locked(r) > 0) {
  }
}

void reader_close(Reader& r) {
  if (r.registered) {
    worker_remove_client(&r.client);
    r.registered = false;
  }
  if (r.fd >= 0 && r.owns_fd) close(r.fd);
  r.fd = -1;
}

}  // namespace dorn::reader
