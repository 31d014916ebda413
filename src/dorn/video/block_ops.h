// Small whole-block operations of the block loop, in SSE2 where the
// machine has it (every x86-64 does) and plainly elsewhere; both forms give
// the same bytes (the tests compare them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorn {

// Prediction plus residues (both at pixel positions), modulo 256: each
// byte becomes the low 8 bits of its sum.
inline void add_residues_plain(uint8_t px[64], const int16_t residues[64]) {
  for (int i = 0; i < 64; ++i) px[i] = uint8_t(px[i] + residues[i]);
}

#if defined(__SSE2__)
inline void add_residues_sse2(uint8_t px[64], const int16_t residues[64]) {
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  for (int i = 0; i < 64; i += 16) {
    // The low bytes of sixteen residues (masked first, so packing never
    // saturates), added with wrap-around.
    const __m128i a =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(residues + i)), low_byte);
    const __m128i b = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(residues + i + 8)), low_byte);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_add_epi8(p, _mm_packus_epi16(a, b)));
  }
}
#endif

// One row of a run of skip blocks between separate planes: `bytes`, a
// multiple of 8. Runs are mostly a few blocks long, so rows up to 32 bytes
// move as two overlapping pieces (all loads before the stores) instead of
// a call per row; longer ones go through memcpy.
inline void copy_skip_row(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + bytes - 8, 8);
    std::memcpy(dst, &head, 8);
    std::memcpy(dst + bytes - 8, &tail, 8);
  } else if (bytes <= 32) {
    uint64_t piece[4];
    std::memcpy(piece, src, 16);
    std::memcpy(piece + 2, src + bytes - 16, 16);
    std::memcpy(dst, piece, 16);
    std::memcpy(dst + bytes - 16, piece + 2, 16);
  } else {
    std::memcpy(dst, src, bytes);
  }
}

inline void add_residues(uint8_t px[64], const int16_t residues[64]) {
#if defined(__SSE2__)
  add_residues_sse2(px, residues);
#else
  add_residues_plain(px, residues);
#endif
}

}  // namespace dorn
