// Opens arbitrary bytes as a .drn file (from memory, and through a
// descriptor with a small read-ahead ring and its worker thread), steps
// through every frame, goes to frames chosen by the input and copies each
// picture, clipped and bottom-up, into a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orxutil/dorn.h"

namespace {

constexpr uint64_t kMaxPixels = 1u << 18;

void play(const uint8_t* data, size_t size, int fd, bool alpha) {
  DornOpenOptions o;
  DornDefaultOptions(&o);
  if (fd >= 0) {
    lseek(fd, 0, SEEK_SET);
    o.fd = fd;
    o.buffer_size = 16384;
  } else {
    o.memory = data;
    o.memory_size = size;
  }
  o.want_alpha = alpha;
  o.track_count = 2;
  o.track_ids[1] = 1;
  // Keep the fuzzer's memory small; real files get the defaults.
  o.limits.max_frames = 1 << 16;
  o.limits.max_frame_bytes = 1 << 22;
  o.limits.max_area = 1 << 22;
  Dorn* dorn = DornOpen(&o);
  if (!dorn) return;
  const uint64_t pixels = uint64_t(dorn->width) * dorn->height;
  std::vector<uint8_t> buffer(pixels <= kMaxPixels ? size_t(pixels) * 4 : 0);
  std::vector<uint8_t> small(37 * 23 * 4);
  uint32_t frames = dorn->frame_count < 64 ? dorn->frame_count : 64;
  for (uint32_t i = 0; i < frames; ++i) {
    DornDecodeFrame(dorn);
    if (pixels <= kMaxPixels)
      DornCopyToBuffer(dorn, buffer.data(), int32_t(dorn->width * 4), dorn->width, dorn->height, 0,
                       0, alpha ? DORN_COPY_ALPHA : 0);
    else
      DornCopyToBuffer(dorn, small.data(), -37 * 4, 37, 23, -int32_t(i), 3 - int32_t(i), 0);
    DornNextFrame(dorn);
  }
  // Jumps chosen by the input's last bytes.
  for (size_t k = 0; k < 4 && k < size; ++k) {
    DornGotoFrame(dorn, int64_t(data[size - 1 - k]) - 2, k == 3 ? DORN_GOTO_EXACT : 0);
    DornDecodeFrame(dorn);
  }
  DornCopyToBuffer(dorn, small.data(), 37 * 4, 37, 23, 5, -7, DORN_COPY_ALPHA);
  DornClose(dorn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  play(data, size, -1, size % 2);
  int fd = memfd_create("drn", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  play(data, size, fd, false);
  close(fd);
  return 0;
}
