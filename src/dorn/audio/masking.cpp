#include "dorn/audio/masking.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dorn/audio/fft.h"

namespace dorn::audio {

namespace {

// Spreading of a band's energy into band (source + delta), delta = -3 .. 7.
constexpr std::array<float, 11> kSpread = {0.0000038f, 0.0010497f, 0.13477f,   1.0f,
                                           0.07875f,   0.0146941f, 0.0052495f, 0.0005273f,
                                           0.0000507f, 0.0000048f, 0.0000004f};

float spread(int delta) { return delta < -3 || delta > 7 ? 0.0f : kSpread[size_t(delta + 3)]; }

float hearing_db(float khz) {
  return 3.64f * std::pow(khz, -0.8f) - 6.5f * std::exp(-0.6f * (khz - 3.3f) * (khz - 3.3f)) +
         0.001f * khz * khz * khz * khz;
}

float quality_value(int quality) {
  return quality <= 4 ? 9.0f * float(quality) : 36.0f + float(quality - 4) * 60.0f / 95.0f;
}

// Rounded half away from zero, held to 16 bits.
float quantised(float x, float step) {
  return std::clamp(std::round(x / step), -32767.0f, 32767.0f);
}

}  // namespace

void masking_init(MaskingModel& model, MaskingState& state, const Params& p) {
  const uint32_t bins = p.n / 2;
  state.r1.assign(bins, 0.0f);
  state.phi1.assign(bins, 0.0f);
  state.r2.assign(bins, 0.0f);
  state.phi2.assign(bins, 0.0f);
  model.work.assign(p.n, 0.0f);
  model.offset = p.per_channel ? 12.0f : 12.0f * float(p.channels);
  model.hearing.assign(p.bands(), 1000.0f);
  const float per_channel = p.per_channel ? 1.0f : float(p.channels);
  for (uint32_t b = 0; b < p.bands(); ++b) {
    for (uint32_t k = p.band_start[b]; k < p.band_start[b + 1]; ++k) {
      const float khz = float(k) * float(p.nyquist) / float(p.n) / per_channel / 1000.0f;
      model.hearing[b] = std::min(model.hearing[b], hearing_db(khz));
    }
  }
}

void masking_choose(MaskingModel& model, MaskingState& state, const Params& p,
                    std::span<const float> samples, int quality, std::span<uint8_t> bytes) {
  const uint32_t n = p.n, ramp = n / 32, bins = n / 2, bands = p.bands();
  const float t = quality_value(quality);
  std::vector<float>& x = model.work;
  for (uint32_t i = 0; i < n; ++i) {
    float v = samples[i];
    if (i < ramp || i >= n - ramp) {
      const float c = i < ramp ? float(i) / float(ramp) : float(n - 1 - i) / float(ramp);
      v *= 3 * c * c - 2 * c * c * c;
      if (std::fabs(v) < 0.001f) v = 0.0f;
    }
    x[i] = v;
  }
  real_dft_forward(x);
  const float norm = 1.0f / std::sqrt(float(n));
  for (float& v : x) v *= norm;
  x[0] = 1.0f;  // bin 0 is (1, 0)
  x[1] = 0.0f;

  std::array<float, 32> energy{}, tonal{};
  for (uint32_t b = 0; b < bands; ++b) {
    const uint32_t first = p.band_start[b] / 2, last = p.band_start[b + 1] / 2;
    float e = 0, rsum = 0, rton = 0;
    for (uint32_t k = first; k < last && k < bins; ++k) {
      const float re = x[2 * k], im = x[2 * k + 1];
      float power = re * re + im * im, phi = 0;
      if (power <= 0.0005f) {
        power = 0.0005f;
      } else {
        phi = std::atan2(-im, re);
      }
      const float r = std::sqrt(power);
      const float rp = 2 * state.r1[k] - state.r2[k];
      const float pp = 2 * state.phi1[k] - state.phi2[k];
      float v = 0.5f;
      if (r + std::fabs(rp) >= 2.5f) {
        v = std::sqrt((pp - phi) * (pp - phi) + (rp - r) * (rp - r)) / (r + std::fabs(rp));
        if (v > 0.5f || v < 0.05f) v = 0.5f;
      }
      const float tonality = -0.43f * std::log(v) - 0.29f;
      state.r2[k] = state.r1[k];
      state.phi2[k] = state.phi1[k];
      state.r1[k] = r;
      state.phi1[k] = phi;
      e += power;
      rsum += r;
      rton += r * tonality;
    }
    energy[b] = e;
    const float count = float(last > first ? last - first : 0);
    tonal[b] = rsum < 2.5f * count ? 0.0f : e * (rton / rsum);
  }

  for (uint32_t j = 0; j < bands; ++j) {
    float ecb = 0, ct = 0, spread_sum = 0;
    for (uint32_t i = 0; i < bands; ++i) {
      const float sf = spread(int(j) - int(i));
      ecb += energy[i] * sf;
      ct += tonal[i] * sf;
      spread_sum += sf;
    }
    const float d = ecb <= 0.0005f ? 0.0f : std::clamp(ct / ecb, 0.0f, 1.0f);
    const float o =
        model.offset + d * (float(j) + 14.5f) + (1 - d) * 5.5f - (t >= 48 ? 12.0f : t / 4);
    const float level = 10 * std::log10(std::max(ecb, 1e-30f));
    float allowed = level < o ? 0.0f : std::pow(10.0f, (level - o) / 10);
    allowed /= spread_sum;

    const uint32_t first = p.band_start[j], last = std::min(p.band_start[j + 1], n);
    // The coarsest byte whose error stays within the allowed noise.
    uint32_t lo = 0, hi = 256, g = 128, q = 0;
    float best = 0;
    for (;;) {
      const float step = band_step(g);
      float error = 0;
      for (uint32_t k = first; k < last; ++k) {
        const float diff = quantised(x[k], step) * step - x[k];
        error += diff * diff;
      }
      if (error <= allowed) {
        lo = g;
        if (error >= best) {
          best = error;
          q = g;
        }
      } else {
        hi = g;
      }
      const uint32_t next = (lo + hi) / 2;
      if (next == g) break;
      g = next;
    }
    if (q < 255) {
      const float h = t / 2 + model.hearing[j];
      if (h > 0.664f * float(q))
        q = uint32_t(std::min(255.0f, std::nearbyint((h + 0.3319f) / 0.664f)));
    }
    bytes[j] = uint8_t(q);
  }
}

}  // namespace dorn::audio
