// The nine bundles of a plane: streams of values of one kind, refilled at
// the start of a block row when all their values have been taken, and the
// tree slots they decode through.
#pragma once

#include <array>
#include <cstdint>

#include "dorn/video/bit_reader.h"
#include "dorn/video/code_trees.h"

namespace dorn {

enum BundleKind : unsigned {
  kBlockTypes,
  kSubBlockTypes,
  kColours,
  kPatterns,
  kXOffsets,
  kYOffsets,
  kIntraDc,
  kInterDc,
  kRuns,
  kBundleKinds
};

// Values one block may take at most, per kind.
inline constexpr unsigned kValuesPerBlock[kBundleKinds] = {1, 1, 64, 8, 1, 1, 1, 1, 48};

// Values a bundle's buffer holds, from the luminance buffers' width W.
uint32_t bundle_capacity(BundleKind kind, uint32_t buffer_width);
// Width in bits of a refill's length field in a plane of this decoded width.
unsigned length_field_bits(BundleKind kind, uint32_t decoded_width);

struct Bundle {
  uint8_t* bytes = nullptr;  // all kinds but the DCs
  int16_t* words = nullptr;  // the two DC kinds
  uint32_t capacity = 0;
  uint32_t pos = 0, end = 0;  // values [pos, end) remain
  unsigned length_bits = 0;
  bool closed = false;  // a length of 0 closes it for the plane

  bool needs_refill() const { return pos == end && !closed; }
  uint32_t left() const { return end - pos; }
};

// The slots of one plane, read at its start, and the colours' last high
// nibble.
struct PlaneSlots {
  TreeSlot block_types, sub_block_types;
  std::array<TreeSlot, 16> colour_high;
  TreeSlot colour_low, patterns, x_offsets, y_offsets, runs;
  unsigned last_high = 0;
};

// Reads the slots in stream order. False on a slot no permutation can be
// made of.
bool read_plane_slots(BitReader& r, PlaneSlots& slots);

// Refills one bundle. False when the stream breaks a rule: a length above
// the capacity or block-type repeats running past the length.
bool refill_bundle(BundleKind kind, Bundle& b, BitReader& r, PlaneSlots& slots,
                   bool sign_magnitude_colours);

}  // namespace dorn
