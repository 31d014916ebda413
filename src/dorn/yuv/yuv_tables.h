// Studio-range BT.601 conversion tables. Every term is kept with 8
// fractional bits and rounded to nearest where the table is made, so the
// sum of a pixel's terms lands within one step of the exact result (Y = 235
// with neutral chrominance gives 255, not 252).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dorn::yuv {

// 15-bit fixed-point factors of the conversion (x / 32768).
inline constexpr int32_t kFactorY = 38154;   // 1.164
inline constexpr int32_t kFactorRV = 52299;  // 1.596
inline constexpr int32_t kFactorGV = 26639;  // 0.813
inline constexpr int32_t kFactorGU = 12837;  // 0.392
inline constexpr int32_t kFactorBU = 66101;  // 2.017

// factor x value / 32768 with 8 fractional bits, rounded to nearest (ties
// upward): the same expression serves the tables and the row loop.
constexpr int32_t fixed_term(int32_t factor, int32_t value) { return (factor * value + 64) >> 7; }

constexpr int32_t luma_term(int32_t y) {
  const int32_t clamped = y < 16 ? 16 : y > 235 ? 235 : y;
  return fixed_term(kFactorY, clamped - 16);
}

struct Tables {
  std::array<int32_t, 256> y{};   // luma term (Y clamped to 16..235 first)
  std::array<int32_t, 256> rv{};  // red from V
  std::array<int32_t, 256> gu{};  // green from U (negative factor)
  std::array<int32_t, 256> gv{};  // green from V (negative factor)
  std::array<int32_t, 256> bu{};  // blue from U
};

// Made by the compiler; the same tables for the whole process.
const Tables& tables();

}  // namespace dorn::yuv
