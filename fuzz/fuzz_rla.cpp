// Opens arbitrary bytes as an RLA file and decodes it into a frame of the
// size the reader reports, under limits small enough to keep runs quick.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/rla/rla_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("rla", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  media::RlaInfo info;
  media::RlaError error;
  const media::RlaLimits limits{.max_side = 512, .max_file_bytes = 1u << 20};
  auto reader = media::rla_open(path, info, error, limits);
  if (reader) {
    std::vector<uint32_t> frame(size_t(info.frame_width) * size_t(info.height));
    media::rla_decode(*reader, frame);
    // A frame one pixel short must be refused without a write.
    if (!frame.empty()) media::rla_decode(*reader, std::span(frame).first(frame.size() - 1));
  }
  close(fd);
  return 0;
}
