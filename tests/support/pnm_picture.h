// Pictures for comparing our decoders with outside ones: 8-bit RGB pictures,
// the netpbm files (PPM, PGM) the oracle tools write, and random pictures
// of a few colours in runs for the round trips.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace glint::test {

// A picture as red, green, blue bytes, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  int maxval = 255;
  std::vector<uint8_t> pixels;
  bool operator==(const RgbPicture&) const = default;
  const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 3; }
};

inline void PrintTo(const RgbPicture& rgb, std::ostream* os) {
  *os << rgb.width << "x" << rgb.height << " maxval " << rgb.maxval;
}

// Parses a P6 or P5 file with a maxval below 256 (P5 grey is spread to RGB);
// an empty picture when the text is not one.
inline RgbPicture parse_pnm(const std::string& data) {
  RgbPicture rgb;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(data[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    size_t start = pos;
    while (pos < data.size() && !isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  const std::string magic = token();
  if (magic != "P6" && magic != "P5") return rgb;
  rgb.width = std::atoi(token().c_str());
  rgb.height = std::atoi(token().c_str());
  rgb.maxval = std::atoi(token().c_str());
  ++pos;
  const size_t channels = magic == "P6" ? 3 : 1;
  if (rgb.width <= 0 || rgb.height <= 0) return RgbPicture{};
  const size_t need = size_t(rgb.width) * rgb.height * channels;
  if (rgb.maxval > 255 || data.size() < pos + need) return RgbPicture{};
  for (size_t i = 0; i < size_t(rgb.width) * rgb.height; ++i)
    for (size_t c = 0; c < 3; ++c)
      rgb.pixels.push_back(uint8_t(data[pos + i * channels + (channels == 3 ? c : 0)]));
  return rgb;
}

// The PPM text of a picture.
inline std::string ppm(const RgbPicture& rgb) {
  std::string out = "P6\n" + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + "\n" +
                    std::to_string(rgb.maxval) + "\n";
  out.append(rgb.pixels.begin(), rgb.pixels.end());
  return out;
}

// A picture of `colours` random colours in runs, some long enough to cross
// rows: each pixel takes a fresh random colour one time in `fresh_one_in`,
// else the colour of its run of `run` pixels.
inline RgbPicture random_picture(int w, int h, int colours, unsigned seed, int fresh_one_in = 3,
                                 int run = 5) {
  std::mt19937 rng(seed);
  std::vector<std::array<uint8_t, 3>> palette(colours);
  for (auto& c : palette) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  RgbPicture rgb{w, h, 255, {}};
  for (int i = 0; i < w * h; ++i) {
    const auto& c = palette[(rng() % unsigned(fresh_one_in) == 0 ? rng() : unsigned(i / run)) %
                            unsigned(colours)];
    rgb.pixels.insert(rgb.pixels.end(), c.begin(), c.end());
  }
  return rgb;
}

}  // namespace glint::test
