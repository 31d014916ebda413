// Dequantisation tables of the transform-coded blocks: intra and inter
// families, 16 quantisers each, 64 entries in pixel-position order
// (row * 8 + column). Built once, on first use.
#pragma once

#include <cstdint>

namespace dorn {

using DequantTable = int32_t[64];

const DequantTable& intra_dequant(unsigned quantiser);  // quantiser 0..15
const DequantTable& inter_dequant(unsigned quantiser);

}  // namespace dorn
