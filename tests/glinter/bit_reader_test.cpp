#include "glinter/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace glint::glinter {
namespace {

// Both readers deliver the data least significant bit first and zeros past
// its end, for data shorter than, as long as and longer than one 8-byte
// load, read in steps that cross the refill points at every offset.
TEST(BitReaders, DeliverTheDataThenZerosWhateverItsLength) {
  for (size_t size = 0; size <= 19; ++size) {
    // One byte more than the reader is given: a load past the end would
    // show as bits that are not zero.
    std::vector<uint8_t> bytes(size + 1, 0xFF);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(0x9D * (i + 1));
    const std::span<const uint8_t> data(bytes.data(), size);
    for (unsigned step : {1u, 3u, 7u, 13u, 24u}) {
      WideBitReader wide(data);
      NarrowBitReader narrow(data);
      for (uint64_t position = 0; position < (size + 4) * 8; position += step) {
        uint32_t expected = 0;
        for (unsigned b = 0; b < step; ++b) {
          const uint64_t at = position + b;
          if (at < size * 8) expected |= uint32_t((bytes[at / 8] >> (at % 8)) & 1) << b;
        }
        ASSERT_EQ(wide.read(step), expected)
            << size << " bytes, step " << step << " at " << position;
        ASSERT_EQ(narrow.read(step), expected)
            << size << " bytes, step " << step << " at " << position;
      }
    }
  }
}

}  // namespace
}  // namespace glint::glinter
