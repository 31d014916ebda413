// Complex FFT (decimation in frequency, radix-4 butterflies, natural order
// in, bit-reversed order out, then reordered), and the real DFT and the
// DCT-II/III reduced to it. The tables are computed in double precision.
#include "dorn/audio/fft.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace dorn::audio {

namespace {

struct Cpx {
  float re, im;
};

constexpr unsigned kMaxLog = 16;

// For length n: tw[k] = exp(-2 pi i k / n), rev = the bit-reversal permutation.
struct Table {
  std::vector<Cpx> tw;
  std::vector<uint32_t> rev;
};

std::array<std::once_flag, kMaxLog + 1> g_once;
std::array<std::unique_ptr<Table>, kMaxLog + 1> g_tables;

unsigned log2_of(size_t n) {
  unsigned l = 0;
  while ((size_t(1) << l) < n) ++l;
  return l;
}

const Table& table(size_t n) {
  const unsigned l = log2_of(n);
  std::call_once(g_once[l], [l, n] {
    auto t = std::make_unique<Table>();
    t->tw.resize(n);
    t->rev.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const double a = 2.0 * std::numbers::pi * double(k) / double(n);
      t->tw[k] = {float(std::cos(a)), float(-std::sin(a))};
      uint32_t r = 0;
      for (unsigned b = 0; b < l; ++b) r |= uint32_t((k >> b) & 1) << (l - 1 - b);
      t->rev[k] = r;
    }
    g_tables[l] = std::move(t);
  });
  return *g_tables[l];
}

inline Cpx mul(Cpx a, Cpx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// Unnormalised forward FFT of m points (e^-), in place, natural order out.
void fft(Cpx* x, size_t m) {
  const Table& t = table(m);
  const Cpx* w = t.tw.data();
  size_t len = m;
  for (; len >= 4; len /= 4) {
    const size_t q = len / 4, s = m / len;
    for (size_t b = 0; b < m; b += len) {
      Cpx* p = x + b;
      for (size_t j = 0; j < q; ++j) {
        const Cpx a0 = p[j], a1 = p[j + q], a2 = p[j + 2 * q], a3 = p[j + 3 * q];
        const Cpx s02{a0.re + a2.re, a0.im + a2.im}, d02{a0.re - a2.re, a0.im - a2.im};
        const Cpx s13{a1.re + a3.re, a1.im + a3.im}, d13{a1.re - a3.re, a1.im - a3.im};
        p[j] = {s02.re + s13.re, s02.im + s13.im};
        if (j == 0) {
          p[j + q] = {s02.re - s13.re, s02.im - s13.im};
          p[j + 2 * q] = {d02.re + d13.im, d02.im - d13.re};  // d02 - i d13
          p[j + 3 * q] = {d02.re - d13.im, d02.im + d13.re};  // d02 + i d13
        } else {
          p[j + q] = mul({s02.re - s13.re, s02.im - s13.im}, w[2 * j * s]);
          p[j + 2 * q] = mul({d02.re + d13.im, d02.im - d13.re}, w[j * s]);
          p[j + 3 * q] = mul({d02.re - d13.im, d02.im + d13.re}, w[3 * j * s]);
        }
      }
    }
  }
  if (len == 2) {
    for (size_t b = 0; b < m; b += 2) {
      const Cpx a = x[b], c = x[b + 1];
      x[b] = {a.re + c.re, a.im + c.im};
      x[b + 1] = {a.re - c.re, a.im - c.im};
    }
  }
  const uint32_t* rev = t.rev.data();
  for (size_t k = 0; k < m; ++k)
    if (rev[k] > k) std::swap(x[k], x[rev[k]]);
}

// Unnormalised inverse FFT (e^+): the forward one on swapped parts.
void ifft(Cpx* x, size_t m) {
  for (size_t k = 0; k < m; ++k) std::swap(x[k].re, x[k].im);
  fft(x, m);
  for (size_t k = 0; k < m; ++k) std::swap(x[k].re, x[k].im);
}

std::vector<float>& scratch(size_t n) {
  thread_local std::vector<float> s;
  if (s.size() < n) s.resize(n);
  return s;
}

}  // namespace

bool transform_length_ok(size_t n) {
  // The DCTs use the twiddles of 4 n.
  return n >= 4 && 4 * n <= (size_t(1) << kMaxLog) && (n & (n - 1)) == 0;
}

void real_dft_forward(std::span<float> x) {
  const size_t n = x.size(), m = n / 2;
  Cpx* z = reinterpret_cast<Cpx*>(x.data());  // x[2k] + i x[2k+1]
  fft(z, m);
  const Cpx* w = table(n).tw.data();
  const Cpx z0 = z[0];
  z[0] = {z0.re + z0.im, z0.re - z0.im};  // R0, R(N/2)
  for (size_t k = 1; k <= m / 2; ++k) {
    const Cpx a = z[k], b = z[m - k];
    const Cpx e{0.5f * (a.re + b.re), 0.5f * (a.im - b.im)};  // (Z[k] + conj Z[m-k]) / 2
    const Cpx d{a.re - b.re, a.im + b.im};                    // Z[k] - conj Z[m-k]
    const Cpx o{0.5f * d.im, -0.5f * d.re};                   // -i d / 2
    const Cpx wo = mul(w[k], o);
    // X[k] = e + w^k o; X[m-k] = conj(e - w^k o); stored as (Re, -Im).
    z[k] = {e.re + wo.re, -(e.im + wo.im)};
    z[m - k] = {e.re - wo.re, e.im - wo.im};
  }
}

void real_dft_inverse(std::span<float> x) {
  const size_t n = x.size(), m = n / 2;
  Cpx* z = reinterpret_cast<Cpx*>(x.data());
  const Cpx* w = table(n).tw.data();
  const float r0 = z[0].re, rm = z[0].im;
  z[0] = {0.5f * (r0 + rm), 0.5f * (r0 - rm)};
  for (size_t k = 1; k <= m / 2; ++k) {
    const Cpx a{z[k].re, -z[k].im}, b{z[m - k].re, -z[m - k].im};  // X[k], X[m-k]
    const Cpx e{0.5f * (a.re + b.re), 0.5f * (a.im - b.im)};
    const Cpx d{0.5f * (a.re - b.re), 0.5f * (a.im + b.im)};
    const Cpx o = mul(d, {w[k].re, -w[k].im});  // times conj(w^k)
    // Z[k] = e + i o; Z[m-k] = conj(e) + i conj(o)
    z[k] = {e.re - o.im, e.im + o.re};
    z[m - k] = {e.re + o.im, -e.im + o.re};
  }
  ifft(z, m);
}

void dct2(std::span<float> x) {
  const size_t n = x.size(), m = n / 2;
  std::vector<float>& v = scratch(n);
  for (size_t k = 0; k < m; ++k) {
    v[k] = x[2 * k];
    v[n - 1 - k] = x[2 * k + 1];
  }
  real_dft_forward({v.data(), n});
  const Cpx* w = table(4 * n).tw.data();  // exp(-i pi k / 2N)
  x[0] = v[0];
  x[m] = v[1] * float(std::numbers::sqrt2 / 2);
  for (size_t k = 1; k < m; ++k) {
    const float r = v[2 * k], i = v[2 * k + 1], c = w[k].re, s = -w[k].im;
    x[k] = r * c - i * s;
    x[n - k] = r * s + i * c;
  }
}

void dct3(std::span<float> x) {
  const size_t n = x.size(), m = n / 2;
  std::vector<float>& v = scratch(n);
  const Cpx* w = table(4 * n).tw.data();
  v[0] = 2 * x[0];
  v[1] = x[m] * float(std::numbers::sqrt2);
  for (size_t k = 1; k < m; ++k) {
    const float a = x[k], b = x[n - k], c = w[k].re, s = -w[k].im;
    v[2 * k] = a * c + b * s;
    v[2 * k + 1] = b * c - a * s;
  }
  real_dft_inverse({v.data(), n});
  for (size_t k = 0; k < m; ++k) {
    x[2 * k] = v[k];
    x[2 * k + 1] = v[n - 1 - k];
  }
}

}  // namespace dorn::audio
