// The encoder's masking model: from one coded channel's samples, the noise
// energy each band may take without being heard.
//
// Tonal components mask much less than noise does, so the model first asks
// how tonal each band is: a bin whose magnitude and phase follow from the
// two frames before it (a steady sinusoid) is tonal, a bin that does not is
// noise-like, and a band whose energy stands in a few bins is tonal too.
// The band energies are spread over their neighbours, and the allowed noise
// sits a signal-to-mask distance under the spread energy (larger for
// tones), but never under the threshold of hearing or far under the
// frame's own energy. Since the noise of a frame is spread over all of it,
// the frame's total is then held under what its quieter stretches hide,
// and at an onset under the quiet before it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dorn/audio/params.h"

namespace dorn::audio {

// One coded channel's memory: the analysis bins of the last two frames.
struct MaskingHistory {
  std::vector<float> re1, im1, re2, im2;
  uint32_t frames = 0;  // frames analysed so far, up to the two the prediction needs
};

struct MaskingModel {
  std::vector<float> window;        // analysis window, N values
  std::vector<float> work;          // analysis spectrum
  std::vector<float> bin_tonality;  // per analysis bin, 0 noise-like .. 1 tonal
  std::vector<float> hearing_db;    // per band: threshold of hearing, dB under full scale
  std::vector<float> band_energy;   // per band, scratch
  std::vector<float> band_tonality;
};

// What a quality number asks of the model (see quality_settings).
struct QualitySettings {
  float smr_shift_db = 0;      // added to every band's signal-to-mask distance
  float hearing_shift_db = 0;  // added to the threshold of hearing
};

// Quality 0 (finest) to 99 (smallest); outside values are clamped.
QualitySettings quality_settings(int quality);

void masking_init(MaskingModel& model, MaskingHistory& history, const Params& p);

// `samples`: N values of one coded channel as 16-bit sample values. Fills
// `allowed` (one value per band) with the largest quantisation error
// energy, summed over the band's coding coefficients (scaled as the
// encoder sends them), the band may take.
void masking_allowed_noise(MaskingModel& model, MaskingHistory& history, const Params& p,
                           std::span<const float> samples, const QualitySettings& quality,
                           std::span<float> allowed);

}  // namespace dorn::audio
