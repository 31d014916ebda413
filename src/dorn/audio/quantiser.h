// The band quantisers of a coded channel: for each band the coarsest
// quantiser byte whose rounding error stays within the noise the band may
// take, so that no band spends bits on accuracy nobody hears.
#pragma once

#include <cstdint>
#include <span>

#include "dorn/audio/params.h"

namespace dorn::audio {

// The level coefficient x takes under quantiser `step`, as it is sent:
// rounded half away from zero and held to 15 bits of magnitude.
float quantised_level(float x, float step);

// `coef`: the channel's coding coefficients; `allowed`: per band, the
// largest error energy summed over the band. Writes one byte per band.
void choose_band_bytes(const Params& p, std::span<const float> coef, std::span<const float> allowed,
                       std::span<uint8_t> bytes);

// Quantises coefficients 2 .. N-1 with the band bytes into `levels`, then
// narrows each block of 8 (the width the runs send) wherever the bits saved
// are worth more than the error added, at the exchange rate a uniform
// quantiser has between its error and its bits.
void quantise_channel(const Params& p, std::span<const float> coef, std::span<const uint8_t> bytes,
                      std::span<int32_t> levels);

}  // namespace dorn::audio
