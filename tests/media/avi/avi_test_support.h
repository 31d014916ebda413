// Shared by the AVI tests: frames and sound to write, GStreamer's demuxer as
// the outside reader (video through `videoconvert` to RGBx, PCM as stored),
// and a small walker over the chunks of a file for the details GStreamer
// does not show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "media/avi/avi_writer.h"

namespace avitest {

using Bytes = std::vector<uint8_t>;

inline std::string shell_output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

inline bool have_gstreamer() {
  static const bool have = std::system("gst-launch-1.0 --version >/dev/null 2>&1") == 0 &&
                           std::system("command -v gst-discoverer-1.0 >/dev/null 2>&1") == 0 &&
                           std::system("gst-inspect-1.0 avidemux >/dev/null 2>&1") == 0;
  return have;
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// GStreamer's demux of the first video stream, converted to RGBx (four bytes
// a pixel, rows top-down without padding), and of the first sound stream.
inline Bytes gst_video_rgbx(const std::string& avi, const std::string& out) {
  const std::string cmd = "timeout 300 gst-launch-1.0 -q filesrc location='" + avi +
                          "' ! avidemux ! videoconvert ! video/x-raw,format=RGBx ! filesink "
                          "location='" +
                          out + "' 2>&1";
  shell_output(cmd);
  return read_file(out);
}

inline Bytes gst_sound(const std::string& avi, const std::string& out) {
  const std::string cmd = "timeout 300 gst-launch-1.0 -q filesrc location='" + avi +
                          "' ! avidemux name=d d.audio_0 ! filesink location='" + out + "' 2>&1";
  shell_output(cmd);
  return read_file(out);
}

// The video chunks as GStreamer's demuxer hands them on, undecoded.
inline Bytes gst_video_raw(const std::string& avi, const std::string& out) {
  const std::string cmd = "timeout 300 gst-launch-1.0 -q filesrc location='" + avi +
                          "' ! avidemux name=d d.video_0 ! filesink location='" + out + "' 2>&1";
  shell_output(cmd);
  return read_file(out);
}

struct Discovered {
  std::string width, height, rate, duration;
};

inline std::string field_after(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t end = text.find('\n', at);
  return text.substr(at + key.size(), end - at - key.size());
}

inline Discovered discover(const std::string& avi) {
  const std::string text = shell_output("gst-discoverer-1.0 -v '" + avi + "' 2>&1");
  return {field_after(text, "Width: "), field_after(text, "Height: "),
          field_after(text, "Frame rate: "), field_after(text, "Duration: ")};
}

// Deterministic pictures: a diagonal ramp that moves with the frame number,
// so a swapped, flipped or repeated frame shows.
inline uint32_t stride_of(uint32_t width, uint32_t bits) { return ((bits * width + 31) / 32) * 4; }

inline Bytes frame24(uint32_t width, uint32_t height, uint32_t n) {
  Bytes dib(size_t(stride_of(width, 24)) * height, 0xEE);  // padding bytes are junk
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &dib[size_t(y) * stride_of(width, 24) + 3 * x];
      p[0] = uint8_t(x * 7 + n * 3);
      p[1] = uint8_t(y * 5 + n);
      p[2] = uint8_t((x ^ y) + n * 11);
    }
  }
  return dib;
}

inline Bytes frame8(uint32_t width, uint32_t height, uint32_t n) {
  Bytes dib(size_t(stride_of(width, 8)) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Runs and noise, so that RLE uses both kinds of runs.
      dib[size_t(y) * stride_of(width, 8) + x] =
          uint8_t(x < width / 2 ? (y + n) / 3 : (x * 31 + y * 17 + n * 7) % 251);
    }
  }
  return dib;
}

inline Bytes palette_bgrx(uint32_t seed) {
  Bytes p(1024);
  for (uint32_t k = 0; k < 256; ++k) {
    p[4 * k] = uint8_t(k * 3 + seed);
    p[4 * k + 1] = uint8_t(255 - k + seed * 5);
    p[4 * k + 2] = uint8_t(k * 7 + seed * 13);
    p[4 * k + 3] = 0x55;  // the reserved byte is not part of the colour
  }
  return p;
}

// A bottom-up DIB as top-down RGBx.
inline Bytes dib_to_rgbx(const Bytes& dib, uint32_t width, uint32_t height, uint32_t bits,
                         const Bytes& palette = {}) {
  Bytes out;
  out.reserve(size_t(width) * height * 4);
  const uint32_t stride = stride_of(width, bits);
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* line = &dib[size_t(height - 1 - row) * stride];
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* bgr = bits == 24 ? line + 3 * x : &palette[4 * size_t(line[x])];
      out.insert(out.end(), {bgr[2], bgr[1], bgr[0], 0});
    }
  }
  return out;
}

// RGBx with the fourth byte cleared (GStreamer leaves it undefined).
inline Bytes clear_x(Bytes rgbx) {
  for (size_t k = 3; k < rgbx.size(); k += 4) rgbx[k] = 0;
  return rgbx;
}

inline Bytes sound_bytes(size_t bytes, uint32_t seed) {
  Bytes s(bytes);
  for (size_t k = 0; k < bytes; ++k) s[k] = uint8_t((k * 13 + seed * 101) ^ (k >> 7));
  return s;
}

inline uint32_t le16(const Bytes& b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }
inline uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
inline uint64_t le64(const Bytes& b, size_t at) {
  return le32(b, at) | uint64_t(le32(b, at + 4)) << 32;
}
inline std::string id_at(const Bytes& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// Every chunk of a file, depth first: id (lists as "LIST:type"), offset of
// the chunk header, data size. Stops quietly at anything malformed.
struct Chunk {
  std::string id;
  size_t at;
  uint32_t size;
};

inline void walk(const Bytes& b, size_t from, size_t to, std::vector<Chunk>& out) {
  while (from + 8 <= to) {
    const std::string id = id_at(b, from);
    const uint32_t size = le32(b, from + 4);
    if (from + 8 + uint64_t(size) > to) return;
    if ((id == "RIFF" || id == "LIST") && size >= 4) {
      out.push_back({id + ":" + id_at(b, from + 8), from, size});
      walk(b, from + 12, from + 8 + size, out);
    } else {
      out.push_back({id, from, size});
    }
    from += 8 + size + (size & 1);
  }
}

inline std::vector<Chunk> chunks_of(const Bytes& b) {
  std::vector<Chunk> out;
  walk(b, 0, b.size(), out);
  return out;
}

}  // namespace avitest
