// Row filters: every filter undone gives back the row it was applied to,
// for every pixel size, on the vector paths and on the plain ones alike.
#include "image/png/png_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(PngFilter, EveryFilterRoundTripsOnBothPaths) {
  std::mt19937 rng(5);
  for (bool wide : {true, false}) {
    image::wide_filters = wide;
    for (size_t bpp : {1, 2, 3, 4, 6, 8}) {
      const size_t size = bpp * 37;
      // Extremes on purpose: 0 and 255 neighbours exercise the wrap-around
      // and every Paeth choice.
      std::vector<uint8_t> previous(size), row(size);
      for (auto& v : previous) v = uint8_t(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
      for (auto& v : row) v = uint8_t(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
      for (uint8_t filter = 0; filter <= 4; ++filter) {
        std::vector<uint8_t> filtered(size);
        image::filter_row(filter, row.data(), previous.data(), size, bpp, filtered.data());
        std::vector<uint8_t> back = filtered;
        image::unfilter_row(filter, back.data(), previous.data(), size, bpp);
        EXPECT_EQ(back, row) << "filter " << int(filter) << " bpp " << bpp << " wide " << wide;
      }
    }
  }
  image::wide_filters = true;
}

}  // namespace
