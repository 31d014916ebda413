// Opens arbitrary bytes as a FLIC file and reads every frame, past the end
// (wrapping round) and through going to frames; the same bytes then go
// through the media input's detection and fetch.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/flic/flic_reader.h"
#include "orxutil/flic.h"
#include "orxutil/gfile.h"

namespace {

std::string temp_name() {
  static std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir ? dir : "/tmp") + "/fuzz_flic_XXXXXX.flc";
    const int fd = mkstemps(pattern.data(), 4);
    if (fd >= 0) close(fd);
    return pattern;
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = temp_name();
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  media::flic::FlicLimits limits;
  limits.max_area = 1u << 20;  // huge pictures are slow by nature, not faulty
  limits.max_frame_bytes = 1u << 24;
  media::flic::OpenError error;
  ORXFlic* flic = media::flic::open(name.c_str(), limits, error);
  if (flic) {
    std::vector<uint8_t> buffer(size_t(flic->buffer_width) * flic->buffer_height);
    const uint32_t frames = flic->frame_count < 40 ? flic->frame_count + 2 : 42;
    for (uint32_t k = 0; k < frames; ++k) ORXFlicGetNext(flic, buffer.data());
    ORXFlicGoto(flic, frames / 2, buffer.data());
    ORXFlicGoto(flic, 1, buffer.data());
    ORXFlicGetPalette(flic);
    ORXFlicClose(flic);
    GFile* g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000, 0, 256, 0, 0,
                         0, nullptr, nullptr, nullptr);
    if (g) {
      for (uint32_t k = 0; k < 4 && k < g->output_frame_count; ++k)
        GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
      GFileReset(g);
      GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
      GFileClose(g);
    }
  }
  return 0;
}
