// One plane of a frame: slots, then block rows of bundle refills and
// blocks. Every offset, length, run and read is checked where it is taken;
// a broken rule stops the plane and the frame is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorn/video/bit_reader.h"
#include "dorn/video/bundles.h"

namespace dorn {

struct PlaneTarget {
  uint8_t* dst = nullptr;
  const uint8_t* ref = nullptr;
  uint32_t pitch = 0;              // bytes per row; also the widest block column reach
  uint32_t buffer_rows = 0;        // rows of the plane's own buffer
  uint32_t width = 0, height = 0;  // decoded area, multiples of 8
  uint8_t* block_map = nullptr;
  uint32_t map_pitch = 0;
  unsigned scale = 1;  // 1: luminance and alpha (a map byte per 16x16), 2: chrominance
};

// The bundles' buffers, made once for the luminance buffers' width.
struct BundleBuffers {
  Bundle bundles[kBundleKinds];
};

// Decodes a plane from the reader's position; on return the reader's
// position is the first word not fetched. False when the plane is refused.
bool decode_plane(const PlaneTarget& target, BitReader& r, BundleBuffers& buffers,
                  bool sign_magnitude_colours);

}  // namespace dorn
