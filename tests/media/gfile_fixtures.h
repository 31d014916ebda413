// Small inputs for the media input's tests: raw frame files whose frame f
// is filled with index f (palette entry i = (i, 255 - i, i / 2)), and
// helpers to open and read a GFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orxutil/gfile.h"
#include "support/pnm_picture.h"

namespace media::test {

inline void put_le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

inline std::string ramp_palette() {
  std::string palette(768, '\0');
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = char(i);
    palette[3 * i + 1] = char(255 - i);
    palette[3 * i + 2] = char(i / 2);
  }
  return palette;
}

// period > 0: 10-microsecond units; <= 0: milliseconds.
inline std::string raw_file(uint32_t frames, uint32_t width, uint32_t height, int32_t period,
                            uint32_t first_index = 0) {
  std::string raw = "RAWB";
  put_le32(raw, frames);
  put_le32(raw, width);
  put_le32(raw, height);
  put_le32(raw, uint32_t(period));
  put_le32(raw, 0);
  raw += ramp_palette();
  for (uint32_t f = 0; f < frames; ++f) {
    put_le32(raw, 1);
    raw += std::string(size_t(width) * height, char(first_index + f));
  }
  return raw;
}

// The colour of index i as GFileGet's 32-bit output gives it.
inline uint32_t ramp_colour(uint32_t i) { return i << 16 | (255 - i) << 8 | i / 2; }

inline GFile* open_simple(const std::string& name, uint32_t flags = 0, int32_t read_num = 0,
                          int32_t read_den = 0, int32_t out_num = 0, int32_t out_den = 0,
                          int32_t first = 0, int32_t last = 0,
                          GFileStatusCallback status = nullptr) {
  return GFileOpen(name.c_str(), flags, read_num, read_den, out_num, out_den, 0, 0, 0, 0, 0, 0,
                   first, last, 0x10000, 0, 256, 0, 0, 0, nullptr, nullptr, status);
}

inline bool get(GFile* gfile) { return GFileGet(gfile, 0, 0, 0, 100, 1.0f, 0) == 1; }

inline uint32_t pixel32(const GFile* gfile, uint32_t x, uint32_t y) {
  const uint8_t* p = gfile->output + size_t(y) * gfile->output_pitch + 4 * size_t(x);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The first pixel of the delivered 32-bit frame that differs from an outside
// decoder's picture, or "" when they are the same (alpha bits included: the
// frame has none).
inline std::string frame_difference(const GFile* gfile, const glint::test::RgbPicture& want) {
  if (want.pixels.empty()) return "no picture to compare with";
  if (gfile->canvas_width != uint32_t(want.width) || gfile->canvas_height != uint32_t(want.height))
    return "size " + std::to_string(gfile->canvas_width) + "x" +
           std::to_string(gfile->canvas_height) + " vs " + std::to_string(want.width) + "x" +
           std::to_string(want.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const uint8_t* p = want.at(x, y);
      const uint32_t expected = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      const uint32_t got = pixel32(gfile, uint32_t(x), uint32_t(y));
      if (got != expected)
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + "): " +
               std::to_string(got) + " vs " + std::to_string(expected);
    }
  return "";
}

// Which raw frame (by its fill index) each delivered output frame shows.
inline std::vector<uint32_t> delivered_indices(GFile* gfile) {
  std::vector<uint32_t> shown;
  while (gfile->frames_delivered < gfile->output_frame_count && get(gfile)) {
    const uint32_t colour = pixel32(gfile, 0, 0);
    shown.push_back(colour >> 16 & 0xFF);
  }
  return shown;
}

// Status messages, collected.
inline std::vector<std::string>& messages() {
  static std::vector<std::string> list;
  return list;
}

inline uint8_t collect(const char* text, uint32_t kind) {
  messages().push_back(std::to_string(kind) + ":" + text);
  return 0;
}

}  // namespace media::test
