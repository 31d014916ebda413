#include "media/quicktime/qt_palette.h"

namespace media::qt {

namespace {

void put(Palette& p, int index, uint8_t r, uint8_t g, uint8_t b) {
  p[4 * index] = b;
  p[4 * index + 1] = g;
  p[4 * index + 2] = r;
  p[4 * index + 3] = 0;
}

// The sixteen-colour system table, red, green, blue.
constexpr uint8_t kSixteen[16][3] = {
    {0xFF, 0xFF, 0xFF}, {0xFC, 0xF3, 0x05}, {0xFF, 0x64, 0x02}, {0xDD, 0x08, 0x06},
    {0xF2, 0x08, 0x84}, {0x46, 0x00, 0xA5}, {0x00, 0x00, 0xD4}, {0x02, 0xAB, 0xEA},
    {0x1F, 0xB7, 0x14}, {0x00, 0x64, 0x11}, {0x56, 0x2C, 0x05}, {0x90, 0x71, 0x3A},
    {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40}, {0x00, 0x00, 0x00},
};

// The ramps of the 256-colour table: the levels between the cube's steps.
constexpr uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};

}  // namespace

Palette default_palette(int depth) {
  Palette p{};
  const int bits = stored_bits(depth);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return p;
  const int entries = 1 << bits;
  if (is_grey_depth(depth) || bits == 1) {
    for (int i = 0; i < entries; ++i) {
      const uint8_t v = uint8_t(255 - i * 255 / (entries - 1));
      put(p, i, v, v, v);
    }
    return p;
  }
  if (bits == 2) {
    constexpr uint8_t kFour[4] = {0xFF, 0xAC, 0x55, 0x00};
    for (int i = 0; i < 4; ++i) put(p, i, kFour[i], kFour[i], kFour[i]);
    return p;
  }
  if (bits == 4) {
    for (int i = 0; i < 16; ++i) put(p, i, kSixteen[i][0], kSixteen[i][1], kSixteen[i][2]);
    return p;
  }
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        if (r < 5 || g < 5 || b < 5)  // black comes last, after the ramps
          put(p, i++, uint8_t(255 - 51 * r), uint8_t(255 - 51 * g), uint8_t(255 - 51 * b));
  for (const uint8_t v : kRamp) put(p, i++, v, 0, 0);
  for (const uint8_t v : kRamp) put(p, i++, 0, v, 0);
  for (const uint8_t v : kRamp) put(p, i++, 0, 0, v);
  for (const uint8_t v : kRamp) put(p, i++, v, v, v);
  put(p, i, 0, 0, 0);
  return p;
}

bool read_palette(std::span<const uint8_t> e, int depth, Palette& palette) {
  palette = default_palette(depth);
  // The colour table id sits at 84, after the depth; a table at 86: seed
  // (4), flags (2), entries - 1 (2), then 8 bytes per entry.
  if (e.size() < 86) return false;
  const uint32_t id = uint32_t(e[84]) << 8 | e[85];
  if (id != 0) return true;
  if (e.size() < 94) return false;
  const uint32_t count = (uint32_t(e[92]) << 8 | e[93]) + 1;
  if (count > 256 || 94 + uint64_t(count) * 8 > e.size()) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* c = e.data() + 94 + 8 * k;
    put(palette, int(k), c[2], c[4], c[6]);
  }
  return true;
}

}  // namespace media::qt
