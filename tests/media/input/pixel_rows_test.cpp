// 24-bit rows widened to 32-bit words: the shuffle form and the plain loop
// agree at every width around the four-pixel steps and the row's end, and
// nothing past the row is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/input/pixel_rows.h"

namespace media {
namespace {

TEST(PixelRows, WidenedRowsEqualThePlainLoopAndStayInTheRow) {
  for (uint32_t width = 0; width <= 37; ++width) {
    SCOPED_TRACE(width);
    // The row ends exactly at the end of its block, so a read past it is
    // caught by the address sanitizer.
    std::vector<uint8_t> in(3 * size_t(width));
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 37 + 11);
    std::vector<uint32_t> fast(width + 2, 0xDEADBEEF), plain(width + 2, 0xDEADBEEF);
    widen_24bit_row(in.data(), fast.data(), width);
    widen_24bit_row_plain(in.data(), plain.data(), width);
    EXPECT_EQ(fast, plain);
    if (width) {
      EXPECT_EQ(plain[0], uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16);
    }
    EXPECT_EQ(fast[width], 0xDEADBEEFu);
  }
}

}  // namespace
}  // namespace media
