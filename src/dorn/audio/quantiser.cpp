#include "dorn/audio/quantiser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace dorn::audio {

namespace {

// Bytes tried above the uniform-noise estimate before walking down: the
// estimate is close for wide bands and a little low for narrow ones.
constexpr uint32_t kSearchHeadroom = 3;

constexpr double kLargestLevel = 32767;

// Error energy a bit is worth, in units of step^2: a uniform quantiser's
// error falls by 2 ln 2 of itself (step^2 / 12) for every bit it adds.
constexpr float kBitWorth = 0.115f;

double band_error(std::span<const float> coef, float step) {
  double error = 0;
  for (float x : coef) {
    const double d = double(quantised_level(x, step)) * step - x;
    error += d * d;
  }
  return error;
}

uint8_t band_byte(std::span<const float> coef, float allowed) {
  double energy = 0, peak = 0;
  for (float x : coef) {
    energy += double(x) * x;
    peak = std::max(peak, double(std::fabs(x)));
  }
  if (energy <= allowed) return 255;  // the whole band is masked: send zeros
  // The finest step whose levels still fit the 15 bits a width can send;
  // a finer one would clip the loudest coefficients and spread the error
  // over the whole frame.
  const uint32_t finest = uint32_t(
      std::clamp(std::ceil(std::log10(std::max(peak, 1.0) / kLargestLevel) / 0.0664), 0.0, 254.0));
  // Rounding noise is about step^2 / 12 a coefficient.
  const double step = std::sqrt(12.0 * std::max(double(allowed), 1e-12) / double(coef.size()));
  const double estimate = std::floor(std::log10(step) / 0.0664);
  uint32_t g = uint32_t(std::clamp(estimate + kSearchHeadroom, double(finest), 254.0));
  while (g > finest && band_error(coef, band_step(g)) > allowed) --g;
  return uint8_t(g);
}

}  // namespace

float quantised_level(float x, float step) {
  return std::clamp(std::round(x / step), -float(kLargestLevel), float(kLargestLevel));
}

void choose_band_bytes(const Params& p, std::span<const float> coef, std::span<const float> allowed,
                       std::span<uint8_t> bytes) {
  for (uint32_t b = 0; b < p.bands(); ++b) {
    const uint32_t first = p.band_start[b], last = p.band_start[b + 1];
    bytes[b] = band_byte(coef.subspan(first, last - first), allowed[b]);
  }
}

}  // namespace dorn::audio

namespace dorn::audio {

namespace {

unsigned level_width(int32_t level) { return unsigned(std::bit_width(uint32_t(std::abs(level)))); }

// Narrows the block [first, last) one width at a time while that pays. A
// bit is valued at the finest step in the block: a block may straddle a
// band that sends nothing, whose huge step says nothing of the others.
void narrow_block(std::span<const float> coef, std::span<const float> steps, uint32_t first,
                  uint32_t last, std::span<int32_t> levels) {
  unsigned width = 0;
  float finest = INFINITY;
  for (uint32_t k = first; k < last; ++k) {
    width = std::max(width, level_width(levels[k]));
    finest = std::min(finest, steps[k]);
  }
  const double bit_worth = kBitWorth * double(finest) * finest;
  while (width > 0) {
    const int32_t limit = int32_t((1u << (width - 1)) - 1);  // largest level of width - 1
    double added = 0, bits = double(last - first);           // one magnitude bit a coefficient
    for (uint32_t k = first; k < last; ++k) {
      const int32_t l = levels[k];
      if (std::abs(l) <= limit) continue;
      const int32_t narrowed = l < 0 ? -limit : limit;
      const double step = steps[k];
      const double before = double(l) * step - coef[k], after = double(narrowed) * step - coef[k];
      added += after * after - before * before;
      if (narrowed == 0) bits += 1;  // its sign bit too
    }
    if (added > bits * bit_worth) return;
    for (uint32_t k = first; k < last; ++k) levels[k] = std::clamp(levels[k], -limit, limit);
    --width;
  }
}

}  // namespace

void quantise_channel(const Params& p, std::span<const float> coef, std::span<const uint8_t> bytes,
                      std::span<int32_t> levels) {
  thread_local std::vector<float> steps;
  steps.assign(p.n, 0.0f);
  for (uint32_t b = 0; b < p.bands(); ++b) {
    const float step = band_step(bytes[b]);
    for (uint32_t k = p.band_start[b]; k < p.band_start[b + 1]; ++k) {
      steps[k] = step;
      levels[k] = int32_t(quantised_level(coef[k], step));
    }
  }
  // Blocks as the runs send them: 8 coefficients from 2 on.
  for (uint32_t k = 2; k < p.n; k += 8) narrow_block(coef, steps, k, std::min(p.n, k + 8), levels);
}

}  // namespace dorn::audio
