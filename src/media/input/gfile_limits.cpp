// GFileSetLimits and the checks behind it. The limits are process-wide, as
// an image tool's resource limits are: set once by the program (orx from its
// options and environment), read by every open on any thread.
#include "media/input/gfile_limits.h"

#include <atomic>
#include <cstdio>

#include "orxutil/gfile.h"

namespace media {

namespace {

std::atomic<uint64_t> g_max_pixels{GFILE_DEFAULT_MAX_PIXELS};
std::atomic<uint64_t> g_max_memory{GFILE_DEFAULT_MAX_MEMORY};

}  // namespace

OpenLimits open_limits() { return {g_max_pixels.load(), g_max_memory.load()}; }

bool over_limits(GFileState& state, uint64_t width, uint64_t height, uint64_t bytes) {
  const OpenLimits limits = open_limits();
  // Sides come from files: up to 32 bits each, so the product fits 64 bits.
  const uint64_t pixels = width * height;
  char text[200];
  if (pixels > limits.max_pixels) {
    std::snprintf(text, sizeof text,
                  "a frame of %llu x %llu pixels is over the pixel limit of %llu",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(limits.max_pixels));
  } else if (bytes > limits.max_memory) {
    std::snprintf(text, sizeof text,
                  "%llu x %llu pixels need %llu MiB, over the memory limit of %llu bytes",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20),
                  static_cast<unsigned long long>(limits.max_memory));
  } else {
    return false;
  }
  state.refusal = text;
  return true;
}

uint64_t frame_memory(const GFile& gfile) {
  const uint64_t source = uint64_t(gfile.source_width) * gfile.source_height * 4;
  const uint64_t working = uint64_t(gfile.scaled_width) * gfile.scaled_height * 4;
  const uint64_t output = uint64_t(gfile.output_pitch) * gfile.canvas_height;
  return source + working + output;
}

}  // namespace media

extern "C" ORX_API int GFileSetLimits(const GFileLimits* limits) {
  if (!limits || limits->size < sizeof(GFileLimits)) return 0;
  media::g_max_pixels = limits->max_pixels ? limits->max_pixels : GFILE_DEFAULT_MAX_PIXELS;
  media::g_max_memory = limits->max_memory ? limits->max_memory : GFILE_DEFAULT_MAX_MEMORY;
  return 1;
}

extern "C" ORX_API void GFileGetLimits(GFileLimits* limits) {
  if (!limits || limits->size < sizeof(GFileLimits)) return;
  limits->reserved = 0;
  limits->max_pixels = media::g_max_pixels.load();
  limits->max_memory = media::g_max_memory.load();
}
