// The transforms of the audio coding, in 32-bit floats: a complex FFT of
// radix-4 butterflies (with one radix-2 pass for odd powers of two) and the
// real DFT and DCT-II/III built on it. Lengths are powers of two from 4 to
// 16384; the twiddle and bit-reversal tables of a length are computed on its
// first use, once per process, safely from several threads.
#pragma once

#include <cstddef>
#include <span>

namespace dorn::audio {

// True for the lengths the transforms take.
bool transform_length_ok(size_t n);

// Forward real DFT in place: x[0..N) becomes (R0, R(N/2), R1, I1, R2, I2, ...)
// with Rj = sum x[k] cos(2 pi j k / N) and Ij = sum x[k] sin(2 pi j k / N).
void real_dft_forward(std::span<float> x);
// Inverse of that layout, unnormalised: x[k] = R0/2 + (-1)^k R(N/2)/2 +
// sum over j = 1 .. N/2 - 1 of (Rj cos(2 pi j k / N) + Ij sin(2 pi j k / N)).
// Forward then inverse multiplies by N/2.
void real_dft_inverse(std::span<float> x);

// DCT-II in place: C[k] = sum x[j] cos(pi (j + 1/2) k / N).
void dct2(std::span<float> x);
// DCT-III in place: y[k] = sum c[j] cos(pi j (k + 1/2) / N), c[0] with
// weight 1. dct2, halving C[0], then dct3 multiplies by N/2.
void dct3(std::span<float> x);

}  // namespace dorn::audio
