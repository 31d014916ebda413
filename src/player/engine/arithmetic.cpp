/*
 * Script arithmetic on 32-bit integers. Addition, subtraction, multiplication and negation run in
 * uint32_t, so overflow wraps instead of being undefined. The random generator is a linear
 * congruential step on a seed the caller holds, and scale_random maps its 15-bit result onto
 * 0..max.
 */
#include "player/engine/arithmetic.h"

#include <cmath>
#include <limits>

namespace glint::player {

std::optional<int32_t> compute(int32_t a, char op, int32_t b) {
  const auto ua = static_cast<uint32_t>(a);
  const auto ub = static_cast<uint32_t>(b);
  switch (op) {
    case '+':
      return static_cast<int32_t>(ua + ub);
    case '-':
      return static_cast<int32_t>(ua - ub);
    case '*':
      return static_cast<int32_t>(ua * ub);
    case '/':
      if (b == 0) return 0;
      // Negating through unsigned gives INT32_MIN / -1 = INT32_MIN, where a / b would overflow.
      if (b == -1) return static_cast<int32_t>(0u - ua);
      return a / b;
    case '%':
      // Any remainder by -1 is 0, which also keeps INT32_MIN % -1 from overflowing.
      if (b == 0 || b == -1) return 0;
      return a % b;
    case '&':
      return a & b;
    case '|':
      return a | b;
    case '^':
      return a ^ b;
    default:
      return std::nullopt;
  }
}

int32_t absolute_value(int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  return static_cast<int32_t>(n < 0 ? 0u - u : u);
}

int32_t rounded_square_root(int32_t n) {
  // For example, 8 gives sqrt 2.83, which rounds to 3; 0 and negative numbers give 0.
  if (n <= 0) return 0;
  return static_cast<int32_t>(std::llround(std::sqrt(static_cast<double>(n))));
}

uint32_t draw_random(uint32_t& seed) {
  // The seed is updated in place, and the result is bits 16 to 30 of the new seed.
  seed = seed * 214013u + 2531011u;
  return (seed >> 16) & 0x7FFFu;
}

int32_t scale_random(uint32_t drawn, int32_t max) {
  const auto limit = static_cast<uint32_t>(max);
  // For example, with max 9, a drawn 16384 gives 163840 / 32767 = 5, while a drawn 32767 gives 10,
  // which the clamp below turns into 9.
  uint32_t value = (drawn * (limit + 1u)) / 32767u;
  if (value > limit) value = limit;
  return static_cast<int32_t>(value);
}

}  // namespace glint::player
