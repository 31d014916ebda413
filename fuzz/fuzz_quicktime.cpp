// Opens arbitrary bytes as a QuickTime movie (written to a temporary file,
// as the reader takes a name), decodes every frame in order and a few out
// of order, and reads the sound in pieces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/quicktime/qt_reader.h"

namespace {

void read_all(const char* path, bool undecodable) {
  media::qt::QuickTimeLimits limits;
  limits.max_area = 1 << 18;
  limits.max_sample = 1 << 22;
  limits.max_samples = 1 << 16;
  limits.max_moov = 1 << 22;
  media::qt::QtError error;
  media::qt::QtFile* file = media::qt::qt_open(path, limits, error, undecodable);
  if (!file) return;
  if (const media::qt::VideoInfo* video = media::qt::qt_video(file)) {
    const uint32_t frames = video->frame_count < 64 ? video->frame_count : 64;
    const uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    uint64_t sum = 0;
    for (uint32_t n = 0; n < frames; ++n) {
      media::qt::qt_read_frame(file, n, pixels, bytes);
      sum += pixels[0] + pixels[size_t(video->width) * video->height * 4 - 1];
    }
    if (frames > 2) {
      media::qt::qt_read_frame(file, frames / 2, pixels, bytes);
      media::qt::qt_read_frame(file, 0, pixels, bytes);
    }
    media::qt::qt_read_frame(file, video->frame_count, pixels, bytes);
    volatile uint64_t keep = sum;  // the reads stay
    (void)keep;
  }
  if (media::qt::qt_sound(file)) {
    std::vector<uint8_t> buffer(4099);
    uint64_t at = 0;
    for (int k = 0; k < 64; ++k) {
      const size_t n = media::qt::qt_read_sound(file, at, buffer.data(), buffer.size());
      if (n == 0) break;
      at += n;
    }
    media::qt::qt_read_sound(file, 1, buffer.data(), 3);
  }
  media::qt::qt_close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/fuzz_quicktime_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == ssize_t(size);
  close(fd);
  if (written) {
    read_all(path, false);
    read_all(path, true);
  }
  unlink(path);
  return 0;
}
