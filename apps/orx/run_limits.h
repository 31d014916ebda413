// The limits a user sets on one orx run, as image tools offer them:
// --max-pixels and --max-memory bound what one input may make the media
// input hold (checked at open, by the library), --max-output bounds the
// bytes a decode may write in all (checked before anything is written).
// Each has an environment variable (ORX_MAX_PIXELS, ORX_MAX_MEMORY,
// ORX_MAX_OUTPUT); an option wins over its variable.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "orxutil/gfile.h"
#include "orxutil/ogfile.h"

namespace orx {

inline constexpr uint64_t kDefaultMaxOutput = uint64_t(8) << 30;  // 8 GiB

struct RunLimits {
  uint64_t max_output = kDefaultMaxOutput;
};

inline RunLimits& run_limits() {
  static RunLimits limits;
  return limits;
}

struct LimitWord {
  const char* option;
  const char* variable;
  bool bytes;  // K, M, G, T: powers of 1024 for bytes, of 1000 for pixels
};

inline constexpr LimitWord kLimitWords[] = {
    {"--max-pixels", "ORX_MAX_PIXELS", false},
    {"--max-memory", "ORX_MAX_MEMORY", true},
    {"--max-output", "ORX_MAX_OUTPUT", true},
};

// "5000000", "100M", "2G": a whole number above 0 with an optional suffix.
inline bool parse_limit(const char* text, bool bytes, uint64_t& value) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (errno || end == text || number == 0) return false;
  const uint64_t unit = bytes ? 1024 : 1000;
  uint64_t scale = 1;
  if (*end) {
    const char* suffixes = "KMGT";
    const char* found = std::strchr(suffixes, *end >= 'a' ? *end - 'a' + 'A' : *end);
    if (!found || end[1]) return false;
    for (const char* s = suffixes; s <= found; ++s) scale *= unit;
  }
  if (number > UINT64_MAX / scale) return false;
  value = number * scale;
  return true;
}

// Takes the limit options (with their values) out of `words`, reads the
// environment for those not given, and hands the library its part. False
// with `error` for a value that is not a limit.
inline bool take_limits(std::vector<char*>& words, std::string& error) {
  uint64_t values[std::size(kLimitWords)] = {};
  for (size_t k = 0; k < std::size(kLimitWords); ++k) {
    const LimitWord& limit = kLimitWords[k];
    if (const char* text = std::getenv(limit.variable);
        text && *text && !parse_limit(text, limit.bytes, values[k])) {
      error = std::string(limit.variable) + "='" + text + "' is not a limit (a number above 0" +
              (limit.bytes ? ", K, M, G or T for KiB, MiB, GiB, TiB)" : ", K, M or G)");
      return false;
    }
  }
  std::vector<char*> rest;
  for (size_t i = 0; i < words.size(); ++i) {
    size_t k = 0;
    while (k < std::size(kLimitWords) && std::strcmp(words[i], kLimitWords[k].option)) ++k;
    if (k == std::size(kLimitWords)) {
      rest.push_back(words[i]);
      continue;
    }
    const char* text = i + 1 < words.size() ? words[++i] : nullptr;
    if (!parse_limit(text, kLimitWords[k].bytes, values[k])) {
      error = std::string(kLimitWords[k].option) + " takes a number above 0" +
              (kLimitWords[k].bytes ? " of bytes (K, M, G, T: KiB, MiB, GiB, TiB)"
                                    : " of pixels (K, M, G: thousands, millions, billions)") +
              ", not '" + (text ? text : "") + "'";
      return false;
    }
  }
  words = rest;
  GFileLimits library{};
  library.size = sizeof library;
  library.max_pixels = values[0];  // 0: the library's default
  library.max_memory = values[1];
  GFileSetLimits(&library);
  run_limits().max_output = values[2] ? values[2] : kDefaultMaxOutput;
  return true;
}

inline std::string gibibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
  return text;
}

// Whether the frames a decode writes (one binary PPM each) fit the output
// limit, checked before anything is written: "" when they do, else the
// message.
inline std::string decode_output_excess(const GFile* gfile, const char* input) {
  const uint64_t w = gfile->canvas_width, h = gfile->canvas_height;
  const uint64_t header = 11 + 2 * 10;  // "P6\nW H\n255\n" with sides of up to 10 digits
  const uint64_t frame = header + w * h * 3;
  const uint64_t frames = gfile->output_frame_count;
  const uint64_t limit = run_limits().max_output;
  if (frames <= limit / frame) return "";
  const unsigned __int128 total = (unsigned __int128)frame * frames;
  return std::string(input) + ": the decode would write " + std::to_string(frames) + " frames of " +
         std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
         gibibytes(total > UINT64_MAX ? UINT64_MAX : uint64_t(total)) +
         " in all, over the output limit of " + gibibytes(limit) +
         " (--max-output or ORX_MAX_OUTPUT raises it)";
}

// The same bound for a conversion into uncompressed files (BMP, TGA,
// TIFF without compression, an uncompressed AVI), whose size is the frames'
// bytes; kinds that compress are left alone, since a still picture
// compresses to almost nothing and any estimate would refuse good runs.
inline std::string convert_output_excess(const GFile* gfile, int kind, const OGFileOptions& o) {
  const uint32_t bits = o.output_bits ? o.output_bits : gfile->output_32bit ? 24 : 8;
  if (kind == OGFILE_KIND_AVI) {
    if (o.avi_codec != 0) return "";
  } else {
    uint32_t compression = o.compression;
    if (compression == OGFILE_COMPRESS_DEFAULT) {
      // The kind's default: the first it writes at this depth.
      const uint32_t written = OGFileOutputCompressions(kind, bits);
      compression = written ? uint32_t(__builtin_ctz(written)) : OGFILE_COMPRESS_DEFAULT;
    }
    if (compression != OGFILE_COMPRESS_NONE) return "";
  }
  const uint64_t w = gfile->canvas_width, h = gfile->canvas_height;
  const uint64_t frame = w * h * ((bits + 7) / 8) + 1;
  const uint64_t frames = gfile->output_frame_count;
  const uint64_t limit = run_limits().max_output;
  if (frames <= limit / frame) return "";
  const unsigned __int128 total = (unsigned __int128)frame * frames;
  return "the conversion would write " + std::to_string(frames) + " uncompressed frames of " +
         std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
         gibibytes(total > UINT64_MAX ? UINT64_MAX : uint64_t(total)) +
         " in all, over the output limit of " + gibibytes(limit) +
         " (--max-output or ORX_MAX_OUTPUT raises it)";
}

// The hint after a message that names one of the library's limits.
inline std::string limit_hint(const std::string& message) {
  if (message.find("over the pixel limit") != std::string::npos)
    return " (--max-pixels or ORX_MAX_PIXELS raises it)";
  if (message.find("over the memory limit") != std::string::npos)
    return " (--max-memory or ORX_MAX_MEMORY raises it)";
  return "";
}

inline const char* limits_usage() {
  return "limits (every command; also from the environment, the option wins):\n"
         "  --max-pixels N    pixels of one frame an input may have (ORX_MAX_PIXELS;\n"
         "                    default 100M; K, M, G: thousands, millions, billions)\n"
         "  --max-memory N    bytes of frame buffers one input may need (ORX_MAX_MEMORY;\n"
         "                    default 2G; K, M, G, T: KiB, MiB, GiB, TiB)\n"
         "  --max-output N    bytes a decode, or a conversion into uncompressed files,\n"
         "                    may write in all (ORX_MAX_OUTPUT; default 8G)\n"
         "  An input over a limit is refused at open, before anything is written.\n";
}

}  // namespace orx
