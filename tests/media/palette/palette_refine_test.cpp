// The refined palette: never a higher error than the chosen one, reserved
// entries and entries outside the range untouched, the exact 8-bit mapping,
// and the classic path unchanged when the refinement has nothing to do.
#include "media/palette/palette_refine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "palette_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::Rgb;

struct Opened {
  GFile* g = nullptr;
  ~Opened() { GFileClose(g); }
};

GFile* open8(const std::string& name, uint32_t flags, int32_t first = 0, int32_t size = 256) {
  return GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, first, size, 0, 0, 0,
                   nullptr, nullptr, nullptr);
}

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

struct Picture {
  const char* what;
  uint32_t width, height;
  std::function<Rgb(uint32_t, uint32_t)> at;
};

const Picture kPictures[] = {
    {"smooth gradient", 96, 64,
     [](uint32_t x, uint32_t y) {
       return Rgb{uint8_t(x * 255 / 95), uint8_t(y * 4), 128};
     }},
    {"noise", 64, 64,
     [](uint32_t x, uint32_t y) {
       const uint32_t h = hash(x, y, 1);
       return Rgb{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
     }},
    {"grey texture", 80, 60,
     [](uint32_t x, uint32_t y) {
       const uint8_t v = uint8_t(100 + hash(x, y, 2) % 60);
       return Rgb{v, uint8_t(v + 3), uint8_t(v - 5)};
     }},
    {"few colours, off the 6-bit grid", 32, 32,
     [](uint32_t x, uint32_t y) {
       const uint8_t v = uint8_t(((x / 4 + y / 4) % 8) * 33 + 1);
       return Rgb{v, uint8_t(255 - v), uint8_t(v / 2 + 3)};
     }},
};

// The picture's colours at 8 bits, as the refinement counts them.
ColourHistogram histogram_of(const Picture& p) {
  ColourHistogram h;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const Rgb c = p.at(x, y);
      h.add(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
  return h;
}

// The palette GFileBestPalette chooses for the picture, with or without
// the refinement, over the range first .. first + size - 1.
std::vector<uint8_t> chosen(const std::string& file, uint32_t flags, int32_t first, int32_t size) {
  Opened o{open8(file, flags, first, size)};
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i * 7);  // "the palette in use"
  EXPECT_NE(o.g, nullptr);
  if (!o.g) return palette;
  EXPECT_NE(
      GFileBestPalette(o.g, palette.data(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0),
      0);
  return palette;
}

TEST(PaletteRefine, NeverWorseThanTheChosenPaletteAndReservedEntriesStay) {
  glint::test::TempDir dir;
  struct Range {
    int32_t first, size;
  };
  for (const Picture& p : kPictures) {
    dir.write("p.bmp", test::bmp24(p.width, p.height, p.at));
    const ColourHistogram colours = histogram_of(p);
    for (const Range r : {Range{0, 256}, Range{100, 40}, Range{240, 16}}) {
      SCOPED_TRACE(std::string(p.what) + " range " + std::to_string(r.first));
      const std::vector<uint8_t> seed = chosen(dir.file("p.bmp"), 1, r.first, r.size);
      const std::vector<uint8_t> refined =
          chosen(dir.file("p.bmp"), 1 | GFILE_REFINE_PALETTE, r.first, r.size);
      const uint64_t before = palette_error(seed.data(), r.first, r.size, colours);
      const uint64_t after = palette_error(refined.data(), r.first, r.size, colours);
      EXPECT_LE(after, before);
      // Entries outside the range and the reserved system colours in it
      // are exactly as the classic selection leaves them.
      for (int32_t k = 0; k < 256; ++k) {
        const bool reserved = k < 10 || k >= 246;
        if (k >= r.first && k < r.first + r.size && !reserved) continue;
        EXPECT_EQ(test::entry(refined.data(), uint32_t(k)), test::entry(seed.data(), uint32_t(k)))
            << k;
      }
    }
  }
}

TEST(PaletteRefine, LloydPassesMoveOnlyTheFreeEntries) {
  // Two clusters of colours; entry 1 is fixed far away, entries 2 and 3
  // start off centre.
  ColourHistogram colours;
  colours.add(0x102030, 5);
  colours.add(0x142434, 5);
  colours.add(0xF0E0D0, 2);
  colours.add(0xF4E4D4, 6);
  uint8_t palette[768] = {};
  const uint8_t start[4][3] = {{1, 2, 3}, {128, 128, 128}, {40, 40, 40}, {200, 200, 200}};
  std::memcpy(palette, start, sizeof start);
  const uint64_t before = palette_error(palette, 0, 4, colours);
  refine_palette(palette, 0, 4, 2, 2, colours);
  EXPECT_EQ(test::entry(palette, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(test::entry(palette, 1), (Rgb{128, 128, 128}));
  EXPECT_EQ(test::entry(palette, 2), (Rgb{0x12, 0x22, 0x32}));  // the weighted centres
  EXPECT_EQ(test::entry(palette, 3), (Rgb{0xF3, 0xE3, 0xD3}));
  EXPECT_LT(palette_error(palette, 0, 4, colours), before);
  EXPECT_EQ(test::entry(palette, 4), (Rgb{0, 0, 0}));  // outside the range
}

TEST(PaletteRefine, ColoursThatFitTheFreeEntriesComeOutExactly) {
  // Three colours, one of them already a fixed entry, four free entries:
  // the picture needs no approximation at all.
  ColourHistogram colours;
  colours.add(0x0A0B0C, 3);
  colours.add(0x7F8081, 1);
  colours.add(0xFEFDFC, 9);
  uint8_t palette[768] = {};
  const uint8_t start[6][3] = {{10, 11, 12},    {1, 1, 1},    {120, 120, 120},
                               {250, 250, 250}, {50, 50, 50}, {60, 60, 60}};
  std::memcpy(palette, start, sizeof start);
  refine_palette(palette, 0, 6, 2, 4, colours);
  EXPECT_EQ(palette_error(palette, 0, 6, colours), 0u);
  EXPECT_EQ(test::entry(palette, 0), (Rgb{10, 11, 12}));  // fixed entries stay
  EXPECT_EQ(test::entry(palette, 1), (Rgb{1, 1, 1}));
  // Each colour took the free entry nearest to it; the unused ones stay.
  EXPECT_EQ(test::entry(palette, 2), (Rgb{0x7F, 0x80, 0x81}));
  EXPECT_EQ(test::entry(palette, 3), (Rgb{0xFE, 0xFD, 0xFC}));
  EXPECT_EQ(test::entry(palette, 4), (Rgb{50, 50, 50}));
  EXPECT_EQ(test::entry(palette, 5), (Rgb{60, 60, 60}));
}

TEST(PaletteRefine, AnEntryThatDrawsNothingSplitsTheWorstCluster) {
  // Entry 2 starts where no colour is: the passes must put it to use.
  ColourHistogram colours;
  for (uint32_t v : {0x101010u, 0x303030u}) colours.add(v, 4);
  for (uint32_t v : {0xC0C0C0u, 0xE0E0E0u, 0xF8F8F8u}) colours.add(v, 4);
  uint8_t palette[768] = {};
  const uint8_t start[3][3] = {{20, 20, 20}, {230, 230, 230}, {0, 0, 255}};
  std::memcpy(palette, start, sizeof start);
  // The best the two used entries can do alone: the cluster centres.
  uint8_t two[768] = {};
  const uint8_t centres[3][3] = {{0x20, 0x20, 0x20}, {0xDD, 0xDD, 0xDD}, {0, 0, 255}};
  std::memcpy(two, centres, sizeof centres);
  refine_palette(palette, 0, 3, 0, 3, colours);
  EXPECT_NE(test::entry(palette, 2), (Rgb{0, 0, 255}));
  EXPECT_LT(palette_error(palette, 0, 3, colours), palette_error(two, 0, 3, colours));
}

TEST(PaletteRefine, HistogramCountsEveryColourAndStopsGrowingWhenFull) {
  ColourHistogram h;
  for (uint32_t i = 0; i < 300000; ++i) h.add(i * 37 & 0xFFFFFF, 1 + (i & 1));
  h.add(0xFFFFFF, 4);
  uint64_t total = 0;
  h.each([&](uint32_t, uint32_t n) { total += n; });
  EXPECT_EQ(h.size(), 300001u);
  EXPECT_EQ(total, 300000u + 150000u + 4u);
  EXPECT_FALSE(h.full());
  ColourHistogram big;
  for (uint32_t i = 0; i <= ColourHistogram::kMaxColours; ++i) big.add(i);
  EXPECT_TRUE(big.full());
  EXPECT_EQ(big.size(), ColourHistogram::kMaxColours);
}

TEST(PaletteRefine, TheCacheFindsWhatTheFullSearchFinds) {
  // Palettes with repeated entries (ties go to the lowest) and entries
  // outside the range that would be nearer; the cache is cleared between.
  struct Case {
    const char* what;
    int32_t first, size;
    uint32_t levels;  // distinct values per component: few make many ties
  };
  const Case cases[] = {
      {"whole palette", 0, 256, 256}, {"repeated entries", 0, 256, 3}, {"a range", 37, 50, 256},
      {"one entry", 200, 1, 256},     {"the last entries", 250, 6, 4},
  };
  ExactColourCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t palette[768];
    for (uint32_t i = 0; i < 768; ++i)
      palette[i] = uint8_t(hash(i, c.levels, 3) % c.levels * (255 / std::max(c.levels - 1, 1u)));
    cache.clear();
    for (uint32_t i = 0; i < 20000; ++i) {
      const uint32_t rgb = hash(i, 0, 4) & 0xFFFFFF;
      ASSERT_EQ(cache.lookup(palette, c.first, c.size, rgb),
                nearest_entry_exact(palette, c.first, c.size, rgb))
          << std::hex << rgb;
    }
  }
}

TEST(PaletteRefine, FramesMapToTheNearestEntryAtFullPrecision) {
  glint::test::TempDir dir;
  const Picture& p = kPictures[2];  // close greys the 6-bit cache cannot tell apart
  dir.write("p.bmp", test::bmp24(p.width, p.height, p.at));
  Opened o{open8(dir.file("p.bmp"), 1 | GFILE_REFINE_PALETTE)};
  ASSERT_NE(o.g, nullptr);
  ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const Rgb c = p.at(x, y);
      const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      ASSERT_EQ(o.g->output[size_t(y) * o.g->output_pitch + x],
                nearest_entry_exact(o.g->output_palette, 0, 256, rgb))
          << x << "," << y;
    }
}

TEST(PaletteRefine, PalettisedFramesComeOutAsWithoutTheFlag) {
  // A palettised source keeps its own palette: the flag changes nothing.
  glint::test::TempDir dir;
  dir.write("clip.raw", test::raw_file(3, 8, 4, -40));
  std::vector<std::string> outputs[2];
  for (int refine = 0; refine < 2; ++refine) {
    Opened o{open8(dir.file("clip.raw"), 1 | (refine ? GFILE_REFINE_PALETTE : 0), 16, 200)};
    ASSERT_NE(o.g, nullptr);
    while (o.g->frames_delivered < o.g->output_frame_count) {
      ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
      outputs[refine].push_back(
          std::string(reinterpret_cast<const char*>(o.g->output), 8 * 4) +
          std::string(reinterpret_cast<const char*>(o.g->output_palette), 768));
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(PaletteRefine, OrxDecodeAndPaletteTakeRefine) {
  const char* orx = std::getenv("GLINT_ORX");
  if (!orx) GTEST_SKIP() << "GLINT_ORX is not set";
  glint::test::TempDir dir;
  const Picture& p = kPictures[1];
  dir.write("p.bmp", test::bmp24(p.width, p.height, p.at));
  const std::string tool = std::string(orx) + " ";
  auto run = [&](const std::string& arguments) {
    return std::system((tool + arguments + " > /dev/null 2>&1").c_str());
  };
  ASSERT_EQ(run("decode " + dir.file("p.bmp") + " " + dir.file("plain") + " --bits 8"), 0);
  ASSERT_EQ(run("decode " + dir.file("p.bmp") + " " + dir.file("fine") + " --bits 8 --refine"), 0);
  ASSERT_EQ(run("palette " + dir.file("p.bmp") + " " + dir.file("p.pal") + " --refine"), 0);
  EXPECT_EQ(dir.read("p.pal").size(), 768u);
  // The refined frame is closer to the picture.
  auto error = [&](const std::string& ppm) {
    const std::string header = "P6\n64 64\n255\n";
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    if (ppm.size() != header.size() + 64 * 64 * 3) return UINT64_MAX;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < 64 * 64; ++i) {
      const Rgb c = p.at(i % 64, i / 64);
      const auto* q = reinterpret_cast<const uint8_t*>(ppm.data()) + header.size() + 3 * i;
      for (int k = 0; k < 3; ++k) {
        const int64_t d = int64_t((&c.r)[k]) - q[k];
        sum += uint64_t(d * d);
      }
    }
    return sum;
  };
  EXPECT_LT(error(dir.read("fine/frame00001.ppm")), error(dir.read("plain/frame00001.ppm")));
  // With the system colours free, all 256 entries are the picture's: the
  // dark red of entry 1 is gone and the picture comes closer still.
  ASSERT_EQ(run("decode " + dir.file("p.bmp") + " " + dir.file("free") +
                " --bits 8 --refine --system-colours free"),
            0);
  ASSERT_EQ(run("palette " + dir.file("p.bmp") + " " + dir.file("free.pal") +
                " --refine --system-colours free"),
            0);
  EXPECT_EQ(dir.read("p.pal").substr(3, 3), std::string("\x80\0\0", 3));
  EXPECT_NE(dir.read("free.pal").substr(3, 3), std::string("\x80\0\0", 3));
  EXPECT_LT(error(dir.read("free/frame00001.ppm")), error(dir.read("fine/frame00001.ppm")));
  EXPECT_NE(run("decode " + dir.file("p.bmp") + " " + dir.file("bad") + " --system-colours all"),
            0);
  EXPECT_NE(run("decode " + dir.file("p.bmp") + " " + dir.file("bad") + " --bits 7"), 0);
  EXPECT_NE(run("decode " + dir.file("p.bmp") + " " + dir.file("bad") + " --bits"), 0);
}

}  // namespace
}  // namespace media
