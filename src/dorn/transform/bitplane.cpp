#include "dorn/transform/bitplane.h"

#include <cstring>

namespace dorn {
namespace {

// Modes of a work-list entry: the 20, 16, 4 or 1 positions from its index.
enum : uint8_t { kGroup20 = 0, kGroup16 = 1, kGroup4 = 2, kSingle = 3, kEmpty = 4 };

struct Entry {
  uint8_t index, mode;
};

// The list grows at both ends: at most one front insertion per position
// (64) and three appends per 20-position group (9) beyond the initial
// entries. Between planes the emptied entries are dropped (they are passed
// over without reading anyway) and the rest moves back to kFront.
struct WorkList {
  static constexpr int kFront = 64;
  Entry e[kFront + 64 + 6 + 9 + 1];
  int head = kFront, tail = kFront;  // [head, tail)

  void append(uint8_t index, uint8_t mode) { e[tail++] = {index, mode}; }
  void push_front(uint8_t index) { e[--head] = {index, kSingle}; }
  void compact() {
    Entry live[kFront + 64 + 6 + 9 + 1];
    int n = 0;
    for (int i = head; i < tail; ++i)
      if (e[i].mode != kEmpty) live[n++] = e[i];
    std::memcpy(e + kFront, live, size_t(n) * sizeof(Entry));
    head = kFront;
    tail = kFront + n;
  }
};

template <typename Significant>
bool read_group(BitReader& r, WorkList& list, unsigned i, Significant& significant) {
  for (unsigned p = i; p < i + 4; ++p) {
    if (r.flag()) {
      list.push_front(uint8_t(p));
    } else if (!significant(p)) {
      return false;
    }
  }
  return true;
}

// What a position becoming significant does; returns false to stop reading.
// Scans the list once for plane k as both coders share it.
template <typename Significant>
bool scan(BitReader& r, WorkList& list, Significant&& significant) {
  for (int at = list.head; at < list.tail;) {
    Entry& en = list.e[at];
    if (en.mode == kEmpty || !r.flag()) {
      ++at;
      continue;
    }
    unsigned i = en.index;
    switch (en.mode) {
      case kGroup20:
        en = {uint8_t(i + 4), kGroup16};
        if (!read_group(r, list, i, significant)) return false;
        break;  // examined again at once
      case kGroup16:
        en = {uint8_t(i), kGroup4};
        list.append(uint8_t(i + 4), kGroup4);
        list.append(uint8_t(i + 8), kGroup4);
        list.append(uint8_t(i + 12), kGroup4);
        break;  // examined again at once
      case kGroup4:
        en.mode = kEmpty;
        ++at;
        if (!read_group(r, list, i, significant)) return false;
        break;
      default:  // kSingle
        en.mode = kEmpty;
        ++at;
        if (!significant(i)) return false;
        break;
    }
  }
  return true;
}

void coefficients(BitReader& r, int16_t coefs[64]) {
  std::memset(coefs + 1, 0, 63 * sizeof(int16_t));
  WorkList list;
  list.append(4, kGroup20);
  list.append(24, kGroup20);
  list.append(44, kGroup20);
  list.append(1, kSingle);
  list.append(2, kSingle);
  list.append(3, kSingle);
  unsigned planes = r.read(4);
  for (unsigned k = planes; k-- > 0;) {
    auto significant = [&](unsigned p) {
      // Magnitude 2^k plus the next k bits; at most 15 bits, so it fits.
      unsigned magnitude = (1u << k) | r.read(k);
      coefs[p] = int16_t(r.flag() ? -int(magnitude) : int(magnitude));
      return true;
    };
    scan(r, list, significant);
    list.compact();
  }
}

void residues(BitReader& r, unsigned budget, int16_t residues[64]) {
  std::memset(residues, 0, 64 * sizeof(int16_t));
  WorkList list;
  list.append(4, kGroup20);
  list.append(24, kGroup20);
  list.append(44, kGroup20);
  list.append(0, kGroup4);
  uint8_t order[64];  // positions in the order they became significant
  unsigned significant_count = 0, updates = 0;
  unsigned top = r.read(3);
  for (unsigned k = top + 1; k-- > 0;) {
    int v = 1 << k;
    // Update number budget + 1 ends the reading.
    auto counted = [&] { return ++updates <= budget; };
    for (unsigned j = 0; j < significant_count; ++j) {
      if (!r.flag()) continue;
      int16_t& res = residues[order[j]];
      res = int16_t(res < 0 ? res - v : res + v);
      if (!counted()) return;
    }
    auto significant = [&](unsigned p) {
      residues[p] = int16_t(r.flag() ? -v : v);
      order[significant_count++] = uint8_t(p);
      return counted();
    };
    if (!scan(r, list, significant)) return;
    list.compact();
  }
}

}  // namespace

// The coders work on a copy of the reader that the compiler can keep in
// registers, and hand its state back at the end.
void read_coefficients(BitReader& r, int16_t coefs[64]) {
  BitReader local = r;
  coefficients(local, coefs);
  r = local;
}

void read_residues(BitReader& r, unsigned budget, int16_t out[64]) {
  BitReader local = r;
  residues(local, budget, out);
  r = local;
}

}  // namespace dorn
