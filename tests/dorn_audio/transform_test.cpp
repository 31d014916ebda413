// The float transforms against the sums they stand for, computed directly
// in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dorn/audio/fft.h"

namespace dorn::audio {
namespace {

using Transform = void (*)(std::span<float>);
using Direct = std::vector<double> (*)(const std::vector<double>&);

constexpr double kPi = std::numbers::pi;

std::vector<double> direct_real_dft(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> out(n);
  for (size_t j = 0; j <= n / 2; ++j) {
    double re = 0, im = 0;
    for (size_t k = 0; k < n; ++k) {
      const double a = 2 * kPi * double(j * k % n) / double(n);
      re += x[k] * std::cos(a);
      im += x[k] * std::sin(a);
    }
    if (j == 0) {
      out[0] = re;
    } else if (j == n / 2) {
      out[1] = re;
    } else {
      out[2 * j] = re;
      out[2 * j + 1] = im;
    }
  }
  return out;
}

std::vector<double> direct_real_inverse(const std::vector<double>& c) {
  const size_t n = c.size();
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k) {
    double v = c[0] / 2 + (k % 2 ? -c[1] : c[1]) / 2;
    for (size_t j = 1; j < n / 2; ++j) {
      const double a = 2 * kPi * double(j * k % n) / double(n);
      v += c[2 * j] * std::cos(a) + c[2 * j + 1] * std::sin(a);
    }
    out[k] = v;
  }
  return out;
}

std::vector<double> direct_dct2(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      out[k] += x[j] * std::cos(kPi * (double(j) + 0.5) * double(k) / double(n));
  return out;
}

std::vector<double> direct_dct3(const std::vector<double>& c) {
  const size_t n = c.size();
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      out[k] += c[j] * std::cos(kPi * double(j) * (double(k) + 0.5) / double(n));
  return out;
}

double snr_db(const std::vector<double>& want, const std::vector<float>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    signal += want[i] * want[i];
    noise += (want[i] - got[i]) * (want[i] - got[i]);
  }
  return noise == 0 ? 999 : 10 * std::log10(signal / noise);
}

TEST(AudioTransforms, MatchDirectSums) {
  struct Case {
    const char* name;
    Transform fast;
    Direct direct;
  };
  const Case cases[] = {{"real DFT", real_dft_forward, direct_real_dft},
                        {"inverse real DFT", real_dft_inverse, direct_real_inverse},
                        {"DCT-II", dct2, direct_dct2},
                        {"DCT-III", dct3, direct_dct3}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-32768, 32767);
  // Odd and even powers of two: with and without the radix-2 pass.
  for (const Case& c : cases) {
    for (size_t n : {4u, 8u, 32u, 512u, 1024u, 2048u, 4096u}) {
      std::vector<double> x(n);
      for (double& v : x) v = value(rng);
      std::vector<float> f(x.begin(), x.end());
      c.fast(f);
      EXPECT_GT(snr_db(c.direct(x), f), 110) << c.name << " N=" << n;
    }
  }
}

TEST(AudioTransforms, PairsRestoreTheInputTimesHalfN) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-1000, 1000);
  for (size_t n : {64u, 2048u}) {
    std::vector<float> x(n);
    for (float& v : x) v = value(rng);
    std::vector<float> a = x, b = x;
    real_dft_forward(a);
    real_dft_inverse(a);
    dct2(b);
    b[0] *= 0.5f;
    dct3(b);
    std::vector<double> want(n);
    for (size_t i = 0; i < n; ++i) want[i] = double(x[i]) * double(n) / 2;
    EXPECT_GT(snr_db(want, a), 110) << n;
    EXPECT_GT(snr_db(want, b), 110) << n;
  }
}

TEST(AudioTransforms, LengthsTaken) {
  EXPECT_TRUE(transform_length_ok(4));
  EXPECT_TRUE(transform_length_ok(4096));
  EXPECT_FALSE(transform_length_ok(2));
  EXPECT_FALSE(transform_length_ok(768));
  EXPECT_FALSE(transform_length_ok(32768));
}

}  // namespace
}  // namespace dorn::audio
