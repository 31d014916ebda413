#include "dorn/transform/bitplane.h"

#include <cstring>

#include "dorn/transform/idct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorn {
namespace {

// 64 values cleared with eight vector stores: the compiler made the
// memset of 63 coefficients (and a loop of these stores) a string
// instruction with a long start-up, a notable share of a short block's
// reading. Written out, the stores stay stores.
inline void clear_block(int16_t values[64]) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i* v = reinterpret_cast<__m128i*>(values);
  _mm_storeu_si128(v + 0, zero), _mm_storeu_si128(v + 1, zero);
  _mm_storeu_si128(v + 2, zero), _mm_storeu_si128(v + 3, zero);
  _mm_storeu_si128(v + 4, zero), _mm_storeu_si128(v + 5, zero);
  _mm_storeu_si128(v + 6, zero), _mm_storeu_si128(v + 7, zero);
#else
  std::memset(values, 0, 64 * sizeof(int16_t));
#endif
}

// Modes of a work-list entry: the 20, 16, 4 or 1 positions from its index.
enum : uint8_t { kGroup20 = 0, kGroup16 = 1, kGroup4 = 2, kSingle = 3 };

struct Entry {
  uint8_t index, mode;
};

// The list grows at both ends: at most one front insertion per position
// (64 over the whole block, so the head never needs moving back) and three
// appends per 20-position group (9) beyond the initial entries. A scan
// drops the entries it finishes as it goes, moving the rest down over
// them, so the next plane starts from a list without gaps.
struct WorkList {
  static constexpr int kFront = 64;
  Entry e[kFront + 64 + 6 + 9 + 1];
  int head = kFront, tail = kFront;  // [head, tail)

  void append(uint8_t index, uint8_t mode) { e[tail++] = {index, mode}; }
  void push_front(uint8_t index) { e[--head] = {index, kSingle}; }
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

// One plane's pass over the list; returns false to stop reading. Entries
// kept for the next plane are copied down to `kept` (never past `at`),
// positions pushed to the front land below the old head, so afterwards
// [head, kept) is the next plane's list in order.
template <typename Significant>
bool scan(BitReader& r, WorkList& list, Significant&& significant) {
  int kept = list.head;
  for (int at = list.head; at < list.tail;) {
    // Entries whose flag is clear stay as they are: a run of them at once.
    if (unsigned run = r.zero_run(unsigned(list.tail - at))) {
      r.skip(run);
      if (kept != at)
        for (unsigned n = 0; n < run; ++n) list.e[kept + int(n)] = list.e[at + int(n)];
      kept += int(run);
      at += int(run);
      continue;
    }
    r.skip(1);  // the flag is set
    Entry& en = list.e[at];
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
        ++at;  // done with: dropped
        if (!read_group(r, list, i, significant)) return false;
        break;
      default:  // kSingle
        ++at;
        if (!significant(i)) return false;
        break;
    }
  }
  list.tail = kept;
  return true;
}

// Where the value of coding position k is stored: k itself, or (for the
// transform and the residue blocks) its pixel position.
template <bool kAtPositions>
inline unsigned place(unsigned k) {
  return kAtPositions ? kCoefficientOrder[k] : k;
}

template <bool kAtPositions>
BitReader coefficients(BitReader r, int16_t coefs[64]) {
  const int16_t dc = coefs[0];
  clear_block(coefs);
  coefs[0] = dc;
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
      coefs[place<kAtPositions>(p)] = int16_t(r.flag() ? -int(magnitude) : int(magnitude));
      return true;
    };
    scan(r, list, significant);
  }
  return r;
}

template <bool kAtPositions>
BitReader residues(BitReader r, unsigned budget, int16_t residues[64]) {
  clear_block(residues);
  WorkList list;
  list.append(4, kGroup20);
  list.append(24, kGroup20);
  list.append(44, kGroup20);
  list.append(0, kGroup4);
  uint8_t order[64];  // where values became significant, in that order
  unsigned significant_count = 0, updates = 0;
  unsigned top = r.read(3);
  for (unsigned k = top + 1; k-- > 0;) {
    int v = 1 << k;
    // Update number budget + 1 ends the reading.
    auto counted = [&] { return ++updates <= budget; };
    for (unsigned j = 0; j < significant_count; ++j) {
      if (unsigned run = r.zero_run(significant_count - j)) {
        r.skip(run);  // positions left alone in this plane
        j += run - 1;
        continue;
      }
      r.skip(1);
      int16_t& res = residues[order[j]];
      res = int16_t(res < 0 ? res - v : res + v);
      if (!counted()) return r;
    }
    auto significant = [&](unsigned p) {
      const unsigned at = place<kAtPositions>(p);
      residues[at] = int16_t(r.flag() ? -v : v);
      order[significant_count++] = uint8_t(at);
      return counted();
    };
    if (!scan(r, list, significant)) return r;
  }
  return r;
}

}  // namespace

// The coders take the reader by value and hand it back, so that its state
// lives in registers while they read (a reference would make every bit a
// load and a store).
void read_coefficients(BitReader& r, int16_t coefs[64]) { r = coefficients<false>(r, coefs); }
void read_coefficients_at_positions(BitReader& r, int16_t coefs[64]) {
  r = coefficients<true>(r, coefs);
}

void read_residues(BitReader& r, unsigned budget, int16_t out[64]) {
  r = residues<false>(r, budget, out);
}
void read_residues_at_positions(BitReader& r, unsigned budget, int16_t out[64]) {
  r = residues<true>(r, budget, out);
}

}  // namespace dorn
