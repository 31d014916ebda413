/*
 * Sixteen fixed prefix codes over symbols 0 to 15 are turned, at compile time, into lookup tables
 * indexed by the next L bits. Each entry packs the code length and the symbol. read_slot reads a
 * tree number and a symbol permutation from the stream. make_slot then copies that tree's base
 * table into the slot, replacing each symbol with its permuted value. TreeSlot::decode peeks L
 * bits, looks up the entry and skips only the code's length. A static_assert checks that every
 * base table index holds an entry.
 */
#include "dorn/video/code_trees.h"

#include <cstring>
#include <utility>

namespace dorn {
namespace {

// Codes of symbol indices 0 to 15 per tree, bits in reading order.
constexpr const char* kCodes[16][16] = {
    {"0000", "1000", "0100", "1100", "0010", "1010", "0110", "1110", "0001", "1001", "0101", "1101",
     "0011", "1011", "0111", "1111"},
    {"0", "1000", "11000", "10100", "11100", "10010", "11010", "10110", "11110", "11001", "10101",
     "11101", "10011", "11011", "10111", "11111"},
    {"00", "01", "1000", "1001", "10100", "10101", "10110", "10111", "11000", "11001", "11010",
     "11011", "11100", "11101", "11110", "11111"},
    {"00", "010", "011", "1000", "1001", "1010", "10110", "10111", "11000", "11001", "11010",
     "11011", "11100", "11101", "11110", "11111"},
    {"000", "001", "010", "011", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011",
     "11100", "11101", "11110", "11111"},
    {"000", "001", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "1101",
     "11100", "11101", "11110", "11111"},
    {"00", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100", "11010", "11011",
     "11100", "11101", "11110", "11111"},
    {"0", "100", "101", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "10", "11000", "11001", "110100", "110101", "110110", "110111", "111000", "111001",
     "111010", "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "1010", "1011", "11000", "11001", "11010", "11011", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "100", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "1000", "1001", "1010", "1011", "11000", "11001", "11010", "11011", "11100", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"00", "01", "10", "11000", "11001", "11010", "110110", "110111", "111000", "111001", "111010",
     "111011", "111100", "111101", "111110", "111111"},
    {"0", "100", "101", "110", "111000", "111001", "111010", "111011", "1111000", "1111001",
     "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"0", "100", "101", "110", "11100", "111010", "1110110", "1110111", "1111000", "1111001",
     "1111010", "1111011", "1111100", "1111101", "1111110", "1111111"},
    {"00", "01", "100", "101", "110", "111000", "111001", "111010", "111011", "111100", "1111010",
     "1111011", "1111100", "1111101", "1111110", "1111111"},
};

// Counts characters up to the terminator, usable in constant evaluation.
constexpr unsigned code_length(const char* c) {
  unsigned n = 0;
  while (c[n]) ++n;
  return n;
}

// L decides the table size 2^L; the longest code, 7 bits, gives 128 entries.
constexpr unsigned longest(unsigned tree) {
  unsigned l = 0;
  for (unsigned s = 0; s < 16; ++s)
    if (code_length(kCodes[tree][s]) > l) l = code_length(kCodes[tree][s]);
  return l;
}

// Per tree, a table of 2^L entries (length << 4 | symbol index): the first
// bit read is the least significant bit of the index.
struct BaseTables {
  // Sized for L = 7. Shorter trees use only the first 2^L entries.
  uint8_t entry[16][128]{};
  uint8_t bits[16]{};
};

constexpr BaseTables build_base() {
  BaseTables t{};
  for (unsigned tree = 0; tree < 16; ++tree) {
    unsigned l = longest(tree);
    t.bits[tree] = uint8_t(l);
    for (unsigned s = 0; s < 16; ++s) {
      const char* c = kCodes[tree][s];
      unsigned len = code_length(c), value = 0;
      // Worked example: tree 1 symbol 1 has code "1000", so value = 1. With L = 5, indices 1 and
      // 17 both get 0x41.
      for (unsigned b = 0; b < len; ++b)
        if (c[b] == '1') value |= 1u << b;
      // Every index whose low len bits equal the code gets the entry; the higher bits belong to
      // later codes and are ignored.
      for (unsigned rest = 0; rest < (1u << (l - len)); ++rest)
        t.entry[tree][value | rest << len] = uint8_t(len << 4 | s);
    }
  }
  return t;
}

// Evaluated at compile time, so the tables are never built at run time.
constexpr BaseTables kBase = build_base();

// Every index of every table is covered by exactly one code: a complete
// prefix code leaves no entry at 0.
constexpr bool all_filled() {
  for (unsigned tree = 0; tree < 16; ++tree)
    for (unsigned i = 0; i < (1u << kBase.bits[tree]); ++i)
      if (kBase.entry[tree][i] == 0) return false;
  return true;
}
static_assert(all_filled(), "a code tree leaves gaps");

// Merges two lists of equal length: a clear bit takes from the first, a set
// bit from the second, until one runs out.
void merge(BitReader& r, const uint8_t* a, const uint8_t* b, unsigned n, uint8_t* out) {
  // a and b hold n items each, and out receives 2n. One flag is read per pick while both lists
  // have items; the leftovers are then appended without reading flags.
  unsigned ia = 0, ib = 0, o = 0;
  while (ia < n && ib < n) out[o++] = r.flag() ? b[ib++] : a[ia++];
  while (ia < n) out[o++] = a[ia++];
  while (ib < n) out[o++] = b[ib++];
}

}  // namespace

// Masking with 15 keeps both indices inside kCodes.
const char* tree_code(unsigned tree, unsigned symbol) { return kCodes[tree & 15][symbol & 15]; }
unsigned tree_longest_code(unsigned tree) { return kBase.bits[tree & 15]; }

void make_slot(TreeSlot& slot, unsigned tree, const std::array<uint8_t, 16>& perm) {
  tree &= 15;
  slot.bits = kBase.bits[tree];
  slot.perm = perm;
  // Only the first 2^bits entries are rewritten; later entries keep earlier contents but are never
  // indexed.
  for (unsigned i = 0; i < (1u << slot.bits); ++i) {
    uint8_t e = kBase.entry[tree][i];
    // The length nibble is kept and only the symbol is replaced. For example, with perm[0] = 5,
    // tree 1's code "0" entries become 0x15.
    slot.table[i] = uint8_t((e & 0xF0) | perm[e & 15]);
  }
}

bool read_slot(BitReader& r, TreeSlot& slot) {
  std::array<uint8_t, 16> perm;
  for (unsigned i = 0; i < 16; ++i) perm[i] = uint8_t(i);
  unsigned tree = r.read(4);
  // Tree 0 reads no permutation bits and keeps the identity.
  if (tree != 0) {
    if (r.flag()) {
      // Between 1 and 8 symbols are listed first, and the unlisted ones follow in ascending order.
      // For example, n = 2 with 7 then 3 gives 7, 3, 0, 1, 2, 4, 5, 6, 8, and so on.
      unsigned n = r.read(3) + 1;
      bool used[16] = {};
      for (unsigned i = 0; i < n; ++i) {
        unsigned s = r.read(4);
        // Returning here leaves the slot unchanged.
        if (used[s]) return false;
        used[s] = true;
        perm[i] = uint8_t(s);
      }
      unsigned o = n;
      for (unsigned s = 0; s < 16; ++s)
        if (!used[s]) perm[o++] = uint8_t(s);
    } else {
      // Otherwise eight flags may swap adjacent pairs, then depth levels of merging reorder larger
      // groups, each merge reading its own flags.
      unsigned depth = r.read(2);
      for (unsigned i = 0; i < 16; i += 2)
        if (r.flag()) std::swap(perm[i], perm[i + 1]);
      uint8_t tmp[16];
      // Depth 1 merges pairs into fours, 2 then fours into eights, 3 then
      // the eights into the whole.
      for (unsigned level = 0, half = 2; level < depth; ++level, half *= 2) {
        // Merging goes into tmp because writing in place would overwrite items of the second list
        // not yet taken. At depth 1, half is 2 and the groups start at 0, 4, 8 and 12.
        for (unsigned g = 0; g < 16; g += 2 * half)
          merge(r, &perm[g], &perm[g + half], half, &tmp[g]);
        std::memcpy(perm.data(), tmp, 16);
      }
    }
  }
  make_slot(slot, tree, perm);
  return true;
}

}  // namespace dorn
