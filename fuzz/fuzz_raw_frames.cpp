// The raw frame file reader of `orx encode` over arbitrary bytes: open and
// read every frame into the encoder (which shares repeated pictures).
// Memory must stay bounded by the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../apps/orx/raw_frames.h"
#include "orxutil/glint.h"

namespace {

struct EncoderHolder {
  GlintEncoder* encoder;
  ~EncoderHolder() { GlintEncoderClose(encoder); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("raw", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  orx::RawFrames raw;
  std::string error;
  if (orx::raw_frames_open(name.c_str(), raw, error)) {
    // Width and height rounded down to whole blocks, as a tool would crop.
    EncoderHolder holder{GlintEncoderOpen(raw.width & ~3u, raw.height & ~3u, 40, size & 1)};
    const bool exact = raw.width % 4 == 0 && raw.height % 4 == 0;
    while (raw.frames_read < raw.count && orx::raw_frames_next(raw, error))
      if (holder.encoder && exact)
        GlintEncoderAddFrame(holder.encoder, raw.picture.data(),
                             raw.palette_given ? raw.palette.data() : nullptr);
  }
  close(fd);
  return 0;
}
