// The encoder's masking model: from one coded channel's samples and coding
// coefficients, the noise energy each band may take without being heard.
//
// Tonal components mask much less than noise does, so the model first asks
// how tonal each band is: a bin whose magnitude and phase follow from the
// two frames before it (a steady sinusoid) is tonal, a bin that does not is
// noise-like. The band energies are then spread over their neighbours, and
// the allowed noise sits a signal-to-mask distance under the spread energy
// (larger for tones), but never under the threshold of hearing. A frame
// whose sound starts loudly after a quiet stretch gets no more noise than
// the quiet stretch hides, since the noise of a frame is spread over all
// of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dorn/audio/params.h"

namespace dorn::audio {

// One coded channel's memory: the analysis bins of the last two frames.
struct MaskingHistory {
  std::vector<float> re1, im1, re2, im2;
  uint32_t frames = 0;  // frames analysed so far (the prediction needs two)
};

struct MaskingModel {
  std::vector<float> window;       // analysis window, N values
  std::vector<float> work;         // analysis spectrum
  std::vector<float> bin_tonality; // per analysis bin, 0 noise-like .. 1 tonal
  std::vector<float> hearing_db;   // per band: threshold of hearing, dB under full scale
  std::vector<float> band_energy;  // per band, scratch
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
