#include "dorn/audio/masking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dorn/audio/fft.h"

namespace dorn::audio {

namespace {

// Quality anchors, interpolated linearly between: the signal-to-mask shift
// falls and the hearing floor rises as the quality number grows, so sizes
// and fidelity both fall steadily from 0 to 99. Measured on speech and
// music with bench/sound_quality.py (README, "Sound levels").
struct QualityAnchor {
  int quality;
  float smr_shift_db, hearing_shift_db;
};
constexpr std::array<QualityAnchor, 4> kQualityAnchors = {{
    {0, 6.0f, 0.0f},
    {4, 0.0f, 0.0f},
    {49, -0.8f, 2.0f},
    {99, -4.5f, 12.0f},
}};

// Signal-to-mask distances (dB) before the quality shift: noise masks
// noise a few dB under its own level, a tone hides noise only far under it,
// the more so the higher the band.
constexpr float kNoiseSmrDb = 2.0f;
constexpr float kToneSmrBaseDb = 24.0f;
constexpr float kToneSmrPerBandDb = 0.75f;

// Spreading between bands (about one critical band each): a masker covers
// bands above it with a gentle slope and bands below it with a steep one.
constexpr float kSpreadUpDbPerBand = 10.0f;
constexpr float kSpreadDownDbPerBand = 27.0f;
constexpr int kSpreadReach = 8;

// Noise this far under the frame's whole energy (spread evenly over the
// coefficients) is hidden by the whole: 12 dB in a noise-like frame, 28 in
// a tonal one (between, by the frame's tonality). It also keeps the spill
// of a loud tone over the unwindowed frame from taking bits in every band.
constexpr float kFrameFloorDb = 12.0f;
constexpr float kFrameFloorToneDb = 28.0f;
// Spectral flatness (dB, negative) at which a band counts as wholly tonal.
constexpr float kFlatToneDb = -30.0f;

// Full scale (a sine of amplitude 32767) is taken as 96 dB of loudness.
constexpr float kFullScaleDb = 96.0f;

// Noise in time: the frame is cut into stretches; the noise stays this far
// under their geometric mean (stretches further under the loudest than the
// quiet reach count at that reach), and at an onset (the loudest stretch
// this far over the quietest before it) under that quietest one (counted
// at most the onset reach under the loudest).
constexpr uint32_t kSegments = 16;
constexpr float kTemporalSmrDb = 7.0f;
constexpr float kOnsetDb = 12.0f;
constexpr float kPreEchoSmrDb = 0.0f;
constexpr float kQuietReachDb = 25.0f;
constexpr float kOnsetReachDb = 40.0f;

float hearing_threshold_db(float khz) {
  khz = std::max(khz, 0.02f);
  return 3.64f * std::pow(khz, -0.8f) - 6.5f * std::exp(-0.6f * (khz - 3.3f) * (khz - 3.3f)) +
         0.001f * khz * khz * khz * khz;
}

// The sound frequency of coefficient k. The interleaved stereo signal of the
// joint form carries the channels' sum at f and their difference mirrored
// at rate - f.
float coefficient_khz(const Params& p, uint32_t k) {
  const float bin = float(k / 2);
  if (p.per_channel) return bin * float(p.rate) / float(p.n) / 1000.0f;
  const float f = bin * float(p.rate) / float(p.n0);
  const float folded = p.channels == 2 && f > float(p.rate) / 2 ? float(p.rate) - f : f;
  return folded / 1000.0f;
}

float db_to_power(float db) { return std::pow(10.0f, db / 10.0f); }

// Energy weight of a masker `delta` bands below the band it masks.
float spread_weight(int delta) {
  if (delta < -kSpreadReach || delta > kSpreadReach) return 0.0f;
  const float db =
      delta >= 0 ? -kSpreadUpDbPerBand * float(delta) : -kSpreadDownDbPerBand * float(-delta);
  return db_to_power(db);
}

// Tonality (0 noise .. 1 tone) of every analysis bin from how well the two
// frames before predict it: a steady sinusoid keeps its magnitude and turns
// its phase by the same angle every frame. The predicted phasor is
// u1^2 / u2 (u the unit phasors of the last two frames), so the phase
// difference is taken modulo 2 pi by construction.
void bin_tonality(MaskingHistory& h, std::span<const float> x, std::span<float> tonality) {
  const size_t bins = tonality.size();
  for (size_t k = 0; k < bins; ++k) {
    const float re = x[2 * k], im = x[2 * k + 1];
    const float r = std::hypot(re, im);
    float t = 0.0f;
    if (h.frames >= 2) {
      const float r1 = std::hypot(h.re1[k], h.im1[k]), r2 = std::hypot(h.re2[k], h.im2[k]);
      const float rp = std::max(0.0f, 2 * r1 - r2);
      float pre = 0, pim = 0;  // predicted value
      if (r1 > 0 && r2 > 0 && rp > 0) {
        const float a = h.re1[k] / r1, b = h.im1[k] / r1;   // u1
        const float c = h.re2[k] / r2, d = -h.im2[k] / r2;  // conj(u2)
        const float sr = a * a - b * b, si = 2 * a * b;     // u1^2
        pre = rp * (sr * c - si * d);
        pim = rp * (sr * d + si * c);
      }
      const float sum = r + rp;
      if (sum > 1e-3f) {
        const float v = std::hypot(re - pre, im - pim) / sum;  // 0 .. 1
        t = std::clamp(-0.299f - 0.43f * std::log(std::max(v, 1e-6f)), 0.0f, 1.0f);
      }
    } else {
      // Too little history to tell: taken as tonal, so that a tone's
      // opening frames are as clean as the ones after (a few more bits
      // for two frames).
      t = 1.0f;
    }
    tonality[k] = t;
    h.re2[k] = h.re1[k];
    h.im2[k] = h.im1[k];
    h.re1[k] = re;
    h.im1[k] = im;
  }
  if (h.frames < 2) ++h.frames;  // only "enough history or not" matters
}

// Hann-windowed spectrum of the samples, scaled like the coding
// coefficients (1 / sqrt(N), the window's power gain of 3/8 undone).
void analysis_spectrum(MaskingModel& m, std::span<const float> samples) {
  const size_t n = samples.size();
  for (size_t i = 0; i < n; ++i) m.work[i] = samples[i] * m.window[i];
  real_dft_forward(m.work);
  const float norm = 1.0f / std::sqrt(float(n) * 0.375f);
  for (float& v : m.work) v *= norm;
  m.work[1] = 0.0f;  // slot 1 holds the Nyquist bin; bin 0 is real
}

// The largest noise energy (in coefficient units) the frame may carry,
// from the loudness of its stretches in time: the noise of a frame is
// spread over all of it, but is heard wherever the sound is quiet. So the
// noise stays a distance under the stretches' geometric mean (what the
// quieter ones hear), and, at an onset, under the quietest stretch before
// the loudest one, which nothing masks before the onset (pre-echo). The
// quality shift moves the first, not the second: an echo ahead of an
// attack is heard at any size.
float temporal_budget(std::span<const float> samples, float shift_db) {
  const size_t n = samples.size(), len = n / kSegments;
  std::array<float, kSegments> power{};
  for (uint32_t s = 0; s < kSegments; ++s) {
    double e = 0;
    for (size_t i = s * len; i < (s + 1) * len; ++i) e += double(samples[i]) * samples[i];
    power[s] = float(e / double(len));
  }
  const auto loudest = std::max_element(power.begin(), power.end());
  if (*loudest <= 0) return INFINITY;
  // Stretches far under the loudest count at that distance, so that
  // silence does not ask for lossless coding.
  const float lowest = *loudest / db_to_power(kQuietReachDb);
  double log_sum = 0;
  for (float v : power) log_sum += std::log(std::max(v, lowest));
  const float typical = float(std::exp(log_sum / kSegments));
  // Coefficient energy of noise of per-sample power P over the frame: P N / 2.
  float budget = typical * float(n) / 2 / db_to_power(kTemporalSmrDb + shift_db);
  if (loudest != power.begin()) {
    const float quiet =
        std::max(*std::min_element(power.begin(), loudest), *loudest / db_to_power(kOnsetReachDb));
    if (*loudest >= quiet * db_to_power(kOnsetDb))
      budget = std::min(budget, quiet * float(n) / 2 / db_to_power(kPreEchoSmrDb));
  }
  return budget;
}

// Lowers the band allowances until they add up to `budget`: every band is
// held to the same noise per coefficient, the level chosen so the sum fits,
// and a band already under that level keeps its own. For a given total this
// spends the fewest bits (the bands are coded at equal noise density where
// they are cut), and the quieter bands keep their shape. The cut reaches
// under the threshold of hearing too: noise the ear would not hear in
// steady sound still smears an attack ahead of itself, where it is heard.
void fit_to_budget(const Params& p, float budget, std::span<float> allowed) {
  const uint32_t bands = p.bands();
  auto sum_at = [&](double density) {
    double sum = 0;
    for (uint32_t j = 0; j < bands; ++j)
      sum += std::min(double(allowed[j]), density * (p.band_start[j + 1] - p.band_start[j]));
    return sum;
  };
  double lo = 0, hi = 0;
  for (uint32_t j = 0; j < bands; ++j)
    hi = std::max(hi, double(allowed[j]) / (p.band_start[j + 1] - p.band_start[j]));
  for (int i = 0; i < 40; ++i) {  // halving: 40 steps are far below a float's precision
    const double mid = (lo + hi) / 2;
    (sum_at(mid) > budget ? hi : lo) = mid;
  }
  for (uint32_t j = 0; j < bands; ++j)
    allowed[j] = float(std::min(double(allowed[j]), lo * (p.band_start[j + 1] - p.band_start[j])));
}

}  // namespace

QualitySettings quality_settings(int quality) {
  quality = std::clamp(quality, 0, 99);
  for (size_t i = 1; i < kQualityAnchors.size(); ++i) {
    const QualityAnchor& a = kQualityAnchors[i - 1];
    const QualityAnchor& b = kQualityAnchors[i];
    if (quality <= b.quality) {
      const float f = float(quality - a.quality) / float(b.quality - a.quality);
      return {a.smr_shift_db + f * (b.smr_shift_db - a.smr_shift_db),
              a.hearing_shift_db + f * (b.hearing_shift_db - a.hearing_shift_db)};
    }
  }
  return {kQualityAnchors.back().smr_shift_db, kQualityAnchors.back().hearing_shift_db};
}

void masking_init(MaskingModel& model, MaskingHistory& history, const Params& p) {
  const uint32_t n = p.n, bins = n / 2;
  history.re1.assign(bins, 0.0f);
  history.im1.assign(bins, 0.0f);
  history.re2.assign(bins, 0.0f);
  history.im2.assign(bins, 0.0f);
  history.frames = 0;
  model.work.assign(n, 0.0f);
  model.bin_tonality.assign(bins, 0.0f);
  model.window.resize(n);
  for (uint32_t i = 0; i < n; ++i)
    model.window[i] =
        float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(n)));
  model.band_energy.assign(p.bands(), 0.0f);
  model.band_tonality.assign(p.bands(), 0.0f);
  model.hearing_db.assign(p.bands(), 1000.0f);
  for (uint32_t b = 0; b < p.bands(); ++b)
    for (uint32_t k = p.band_start[b]; k < p.band_start[b + 1]; ++k)
      model.hearing_db[b] =
          std::min(model.hearing_db[b], hearing_threshold_db(coefficient_khz(p, k)) - kFullScaleDb);
}

void masking_allowed_noise(MaskingModel& model, MaskingHistory& history, const Params& p,
                           std::span<const float> samples, const QualitySettings& quality,
                           std::span<float> allowed) {
  const uint32_t n = p.n, bands = p.bands();
  analysis_spectrum(model, samples);
  const std::vector<float>& x = model.work;
  std::vector<float>& tonality = model.bin_tonality;
  bin_tonality(history, x, tonality);

  // Band energies from the analysis spectrum: what the sound holds there.
  // The coding coefficients also carry the spill of a frame cut without a
  // window, which masks nothing.
  for (uint32_t b = 0; b < bands; ++b) {
    double energy = 0, tonal = 0, log_sum = 0;
    const uint32_t first = p.band_start[b] / 2, last = p.band_start[b + 1] / 2;
    for (uint32_t k = first; k < last; ++k) {
      const double power = double(x[2 * k]) * x[2 * k] + double(x[2 * k + 1]) * x[2 * k + 1];
      energy += power;
      tonal += power * tonality[k];
      log_sum += std::log(power + 1e-3);
    }
    model.band_energy[b] = float(energy);
    float t = energy > 0 ? float(tonal / energy) : 0.0f;
    // A band whose energy stands in a few bins is tonal even when its
    // tone moves (a sweep, a sliding voice), which the prediction misses:
    // the spectral flatness (geometric over arithmetic mean) tells.
    if (last > first && energy > 0) {
      const double count = double(last - first);
      const double flatness_db =
          10 * (log_sum / count - std::log(energy / count + 1e-3)) / std::numbers::ln10;
      t = std::max(t, std::clamp(float(flatness_db / kFlatToneDb), 0.0f, 1.0f));
    }
    model.band_tonality[b] = t;
  }

  // Full-scale sine power, in coefficient energy over the frame.
  const float full_scale = 32767.0f * 32767.0f / 2 * float(n) / 2;
  double frame_energy = 0, frame_tonal = 0;
  for (uint32_t j = 0; j < bands; ++j) {
    frame_energy += model.band_energy[j];
    frame_tonal += double(model.band_energy[j]) * model.band_tonality[j];
  }
  // Noise far under the frame's own loudness is hidden by the whole of it;
  // the more tonal the frame, the further under.
  const float frame_tonality = frame_energy > 0 ? float(frame_tonal / frame_energy) : 0.0f;
  const float floor_db = kFrameFloorDb + frame_tonality * (kFrameFloorToneDb - kFrameFloorDb);
  const float floor_per_coefficient =
      float(frame_energy / n) / db_to_power(floor_db + quality.smr_shift_db);
  double total = 0;
  for (uint32_t j = 0; j < bands; ++j) {
    double spread = 0, spread_tonal = 0, weights = 0;
    for (uint32_t i = 0; i < bands; ++i) {
      const float w = spread_weight(int(j) - int(i));
      spread += double(model.band_energy[i]) * w;
      spread_tonal += double(model.band_energy[i]) * model.band_tonality[i] * w;
      weights += w;
    }
    const float tonal_share = spread > 0 ? float(spread_tonal / spread) : 0.0f;
    const float smr = tonal_share * (kToneSmrBaseDb + kToneSmrPerBandDb * float(j)) +
                      (1 - tonal_share) * kNoiseSmrDb + quality.smr_shift_db;
    const float masked = float(spread / weights) / db_to_power(smr);
    const float hearing = full_scale * db_to_power(model.hearing_db[j] + quality.hearing_shift_db);
    const float floor = floor_per_coefficient * float(p.band_start[j + 1] - p.band_start[j]);
    allowed[j] = std::max({masked, hearing, floor});
    total += allowed[j];
  }

  const float budget = temporal_budget(samples, quality.smr_shift_db);
  if (double(budget) < total) fit_to_budget(p, budget, allowed);
}

}  // namespace dorn::audio
