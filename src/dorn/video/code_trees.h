// The sixteen fixed code trees over symbol indices 0 to 15, and tree slots:
// one use of a tree in a plane with its own permutation of the symbols.
#pragma once

#include <array>
#include <cstdint>

#include "dorn/video/bit_reader.h"

namespace dorn {

// Codes of tree t, symbol s, as the bits are read ('0'/'1').
const char* tree_code(unsigned tree, unsigned symbol);
// Longest code of a tree: 4, 5, 6 or 7 bits.
unsigned tree_longest_code(unsigned tree);

// A slot decodes through one table of 2^L entries indexed by the next L
// bits; each entry packs the code length (high nibble) and the permuted
// symbol (low nibble).
struct TreeSlot {
  std::array<uint8_t, 128> table{};
  unsigned bits = 4;
  std::array<uint8_t, 16> perm{};

  uint32_t decode(BitReader& r) const {
    uint8_t e = table[r.peek(bits)];
    r.skip(e >> 4);
    return e & 15u;
  }
};

// Builds a slot from a tree number and a permutation (perm[s] is what
// symbol index s decodes to).
void make_slot(TreeSlot& slot, unsigned tree, const std::array<uint8_t, 16>& perm);

// Reads a slot from the stream. False when the stream names a symbol twice
// in an explicit permutation (no permutation can be made of it).
bool read_slot(BitReader& r, TreeSlot& slot);

}  // namespace dorn
