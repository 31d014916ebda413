// Helpers of the PNG tests: hand-built files (chunks with their CRCs, image
// data deflated by zlib) and netpbm's decode with every sample at full depth.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_test_support.h"
#include "orxutil/image.h"

namespace png_test {

inline std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

inline std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

inline std::string ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
  return chunk("IHDR",
               be32(w) + be32(h) + char(depth) + char(type) + '\0' + '\0' + char(interlace));
}

inline std::string deflated(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

// A whole file: header, the chunks between, one IDAT of `raw` (filter bytes
// included), IEND.
inline std::string png_file(const std::string& header, const std::string& middle,
                            const std::string& raw) {
  return signature() + header + middle + chunk("IDAT", deflated(raw)) + chunk("IEND", "");
}

// A decoded netpbm picture with its samples as they are (maxval up to 65535).
struct Pnm {
  int width = 0, height = 0, channels = 0;
  unsigned maxval = 0;
  std::vector<unsigned> samples;
  unsigned at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
};

// P4, P5 or P6, as pngtopam writes them.
inline Pnm parse_pnm(const std::string& text) {
  Pnm out;
  int w = 0, h = 0, n = 0;
  unsigned maxval = 0;
  char kind = 0;
  if (std::sscanf(text.c_str(), "P4 %d %d%n", &w, &h, &n) == 2) {
    // A bitmap: packed rows, 1 is black.
    const size_t stride = size_t(w + 7) / 8, start = size_t(n) + 1;
    if (text.size() < start + stride * h) return out;
    out.width = w, out.height = h, out.channels = 1, out.maxval = 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.samples.push_back(1 - ((uint8_t(text[start + y * stride + x / 8]) >> (7 - x % 8)) & 1));
    return out;
  }
  if (std::sscanf(text.c_str(), "P%c %d %d %u%n", &kind, &w, &h, &maxval, &n) != 4) return out;
  const int channels = kind == '6' ? 3 : kind == '5' ? 1 : 0;
  const size_t bytes = maxval > 255 ? 2 : 1;
  const size_t start = size_t(n) + 1;
  const size_t count = size_t(w) * h * channels;
  if (!channels || text.size() < start + count * bytes) return out;
  out.width = w, out.height = h, out.channels = channels, out.maxval = maxval;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data()) + start + i * bytes;
    out.samples.push_back(bytes == 2 ? unsigned(p[0]) << 8 | p[1] : p[0]);
  }
  return out;
}

inline Pnm pngtopam(const std::string& file) {
  return parse_pnm(glint::test::run_command("pngtopam '" + file + "' 2>/dev/null"));
}

// A sample as an 8-bit value: the high byte of 16-bit samples, low depths
// spread over 0..255.
inline unsigned to8(const Pnm& pnm, unsigned v) {
  if (pnm.maxval == 65535) return v >> 8;
  if (pnm.maxval == 255) return v;
  return v * 255 / pnm.maxval;
}

// The first pixel (of the image's area) that differs from the decode, or "".
inline std::string compare(const ImageRecord& image, const Pnm& want) {
  if (want.samples.empty()) return "no oracle decode";
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      uint8_t got[3];
      glint::test::pixel_rgb(image, image.left + x, image.top + y, got);
      for (int c = 0; c < 3; ++c) {
        const unsigned v = to8(want, want.at(x, y, want.channels == 3 ? c : 0));
        if (got[c] != v)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                 std::to_string(c) + ": " + std::to_string(got[c]) + " vs " + std::to_string(v);
      }
    }
  return "";
}

}  // namespace png_test
