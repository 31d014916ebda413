// The encoder's masking model: from an analysis spectrum of a coded
// channel's samples, the quantiser byte of each band that keeps the
// quantisation noise under what the sound masks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dorn/audio/params.h"

namespace dorn::audio {

// One coded channel's memory: magnitudes and phases of the last two frames.
struct MaskingState {
  std::vector<float> r1, phi1, r2, phi2;
};

struct MaskingModel {
  std::vector<float> hearing;  // per band: threshold of hearing, dB
  float offset = 0;            // D
  std::vector<float> work;     // analysis spectrum
};

void masking_init(MaskingModel& model, MaskingState& state, const Params& p);

// Chooses the band bytes for `samples` (N values of one coded channel, not
// scaled) at quality 0 (finest) to 99.
void masking_choose(MaskingModel& model, MaskingState& state, const Params& p,
                    std::span<const float> samples, int quality, std::span<uint8_t> bytes);

}  // namespace dorn::audio
