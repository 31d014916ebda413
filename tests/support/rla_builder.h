// Builds RLA files byte by byte for the reader's tests and fuzz seeds:
// header fields, the scanline offset table and run-length channel blocks.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace media::test {

inline void put16(std::string& s, int v) {
  s += char((v >> 8) & 0xFF);
  s += char(v & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, int(v >> 16));
  put16(s, int(v & 0xFFFF));
}

// Greedy run-length coding: repeats of two or more become repeat runs,
// everything else literal runs, 128 bytes at most per run.
inline std::string rle(const std::vector<uint8_t>& v) {
  std::string out;
  size_t i = 0;
  while (i < v.size()) {
    size_t run = 1;
    while (i + run < v.size() && run < 128 && v[i + run] == v[i]) ++run;
    if (run >= 2) {
      out += char(run - 1);
      out += char(v[i]);
      i += run;
      continue;
    }
    size_t lit = 1;
    while (i + lit < v.size() && lit < 128 &&
           !(i + lit + 1 < v.size() && v[i + lit] == v[i + lit + 1]))
      ++lit;
    out += char(-int(lit));
    out.append(reinterpret_cast<const char*>(&v[i]), lit);
    i += lit;
  }
  return out;
}

// A length-prefixed block around run-length data given as is.
inline std::string block(const std::string& runs) {
  std::string s;
  put16(s, int(runs.size()));
  return s + runs;
}
inline std::string channel(const std::vector<uint8_t>& bytes) { return block(rle(bytes)); }

inline std::vector<uint8_t> be_floats(const std::vector<float>& values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    const uint32_t v = std::bit_cast<uint32_t>(f);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  }
  return out;
}

struct RlaFile {
  int left = 0, right = 0, bottom = 0, top = 0;  // the active window
  int num_chan = 3, num_matte = 1, revision = -2, chan_bits = 8, matte_bits = 8;
  std::string chan_text = "rgb";
  std::vector<std::string> scanlines;  // in file order, each its blocks
  static constexpr size_t kHeader = 740;

  std::string header() const {
    std::string h(kHeader, '\0');
    auto at16 = [&](size_t pos, int v) {
      h[pos] = char((v >> 8) & 0xFF);
      h[pos + 1] = char(v & 0xFF);
    };
    const int window[4] = {left, right, bottom, top};
    for (int i = 0; i < 4; ++i) {
      at16(size_t(i) * 2, window[i]);
      at16(8 + size_t(i) * 2, window[i]);
    }
    at16(20, num_chan);
    at16(22, num_matte);
    at16(26, revision);
    h.replace(580, std::min<size_t>(chan_text.size(), 32), chan_text.substr(0, 32));
    at16(658, chan_bits);
    at16(662, matte_bits);
    return h;
  }

  // Header, offset table (one entry per scanline), scanlines.
  std::string bytes() const {
    std::string out = header();
    uint32_t at = uint32_t(kHeader + scanlines.size() * 4);
    for (const auto& line : scanlines) {
      put32(out, at);
      at += uint32_t(line.size());
    }
    for (const auto& line : scanlines) out += line;
    return out;
  }
};

// A picture's expected pixels and the file that holds them, rows top first.
struct RlaPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // alpha 24-31, red 16-23, green 8-15, blue 0-7
  RlaFile file;
};

// A patterned width x height picture with matte, stored bottom row first
// (bottom below top); `aux` is appended to every scanline as is.
inline RlaPicture make_picture(int width, int height, bool matte = true,
                               const std::string& aux = "") {
  RlaPicture p;
  p.width = width;
  p.height = height;
  p.file.right = width - 1;
  p.file.top = height - 1;
  p.file.num_matte = matte ? 1 : 0;
  p.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> c[4];
    for (int x = 0; x < width; ++x) {
      // Flat stretches and noise, so both kinds of run occur.
      const uint8_t r = uint8_t(x < width / 2 ? 40 + y : (x * 37 + y * 11) & 0xFF);
      const uint8_t g = uint8_t(x * 3 + y), b = uint8_t((x / 4) * 50 + y);
      const uint8_t a = matte ? uint8_t(x % 3 == 0 ? 255 : x * 7 + y) : 255;
      c[0].push_back(r), c[1].push_back(g), c[2].push_back(b), c[3].push_back(a);
      p.pixels[size_t(y) * width + x] = uint32_t(a) << 24 | uint32_t(r) << 16 | g << 8 | b;
    }
    std::string line = channel(c[0]) + channel(c[1]) + channel(c[2]);
    if (matte) line += channel(c[3]);
    p.file.scanlines.insert(p.file.scanlines.begin(), line + aux);  // bottom row first
  }
  return p;
}

}  // namespace media::test
