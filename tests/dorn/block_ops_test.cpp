// The block loop's small operations: the SSE2 residue addition against the
// plain one, and the skip-row copy at every run length a row can have.
#include "dorn/video/block_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(DornBlockOps, ResidueAdditionWrapsAndBothFormsAgree) {
  // Extremes a damaged stream could leave in 16 bits, values that only
  // differ above the low byte, and random blocks.
  const int16_t edges[] = {0, 1, -1, 127, -128, 255, -255, 256, -256, 32767, -32768, 0x1234};
  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    uint8_t plain[64], vector[64];
    int16_t residues[64];
    for (int i = 0; i < 64; ++i) {
      plain[i] = vector[i] = uint8_t(rng());
      residues[i] = trial < 12 ? edges[(i + trial) % 12] : int16_t(rng());
    }
    uint8_t want[64];
    for (int i = 0; i < 64; ++i) want[i] = uint8_t((plain[i] + residues[i]) & 0xFF);
    dorn::add_residues_plain(plain, residues);
#if defined(__SSE2__)
    dorn::add_residues_sse2(vector, residues);
#else
    dorn::add_residues(vector, residues);
#endif
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(plain[i], want[i]) << "trial " << trial << " at " << i;
      ASSERT_EQ(vector[i], want[i]) << "trial " << trial << " at " << i;
    }
  }
}

TEST(DornBlockOps, SkipRowCopiesExactlyItsBytes) {
  // Every length from one block to well past the two-piece forms, at odd
  // offsets; the bytes around the row stay as they were.
  std::mt19937 rng(6);
  for (size_t bytes = 8; bytes <= 96; bytes += 8) {
    std::vector<uint8_t> src(bytes + 32), dst(bytes + 32, 0xEE);
    for (auto& v : src) v = uint8_t(rng());
    dorn::copy_skip_row(dst.data() + 3, src.data() + 5, bytes);
    for (size_t i = 0; i < dst.size(); ++i) {
      const bool inside = i >= 3 && i < 3 + bytes;
      ASSERT_EQ(dst[i], inside ? src[i + 2] : 0xEE) << bytes << " bytes, at " << i;
    }
  }
}

}  // namespace
