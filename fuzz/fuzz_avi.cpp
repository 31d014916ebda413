// Opens arbitrary bytes as an AVI file (written to a temporary file, as the
// reader takes a name), decodes every frame in order and a few out of order,
// and reads the sound in pieces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/avi/avi_reader.h"

namespace {

void read_all(const char* path, bool undecodable) {
  media::avi::AviLimits limits;
  limits.max_area = 1 << 18;
  limits.max_chunk = 1 << 22;
  limits.max_entries = 1 << 16;
  media::avi::AviError error;
  media::avi::AviFile* file = media::avi::avi_open(path, limits, error, undecodable);
  if (!file) return;
  if (const media::avi::VideoInfo* video = media::avi::avi_video(file)) {
    const uint32_t frames = video->frame_count < 64 ? video->frame_count : 64;
    media::avi::DecodedFrame frame;
    uint64_t sum = 0;
    for (uint32_t n = 0; n < frames; ++n) {
      media::avi::avi_read_frame(file, n, frame);
      // Touch the corners of the picture the frame describes.
      const uint8_t* last = frame.first + ptrdiff_t(video->height - 1) * frame.stride;
      sum += frame.first[0] + last[0] + last[(video->width * uint32_t(frame.bits) / 8) - 1];
      if (frame.bits == 8) sum += frame.palette[767];
    }
    if (frames > 2) {
      media::avi::avi_read_frame(file, frames / 2, frame);
      media::avi::avi_read_frame(file, 0, frame);
    }
    media::avi::avi_read_frame(file, video->frame_count, frame);
    volatile uint64_t keep = sum;  // the reads stay
    (void)keep;
  }
  if (media::avi::avi_sound(file)) {
    std::vector<uint8_t> buffer(4099);
    uint64_t at = 0;
    for (int k = 0; k < 64; ++k) {
      const size_t n = media::avi::avi_read_sound(file, at, buffer.data(), buffer.size());
      if (n == 0) break;
      at += n;
    }
    media::avi::avi_read_sound(file, 1, buffer.data(), 3);
  }
  media::avi::avi_close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/fuzz_avi_XXXXXX";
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
