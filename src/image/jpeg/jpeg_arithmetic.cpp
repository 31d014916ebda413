// Arithmetic decoding: the binary decoder with its adaptive probability
// estimates, and the statistical models that turn its decisions into DC
// differences and AC coefficients for sequential and progressive scans.
//
// Each decision is coded in a statistics bin chosen by what is known so far
// (the coefficient's position, the size of the previous DC difference, the
// bits already decoded). The decoder splits its interval into the parts of
// the more and the less probable decision; the bin's estimate moves after
// every renormalisation, along the fixed state table below.
#include <array>
#include <bit>
#include <cstring>

#include "image/jpeg/jpeg_decoder.h"
#include "image/jpeg/jpeg_tables.h"

namespace image::jpeg {

namespace {

// The probability estimation states: the less probable decision's share
// of the interval, the state after a renormalisation that followed a more
// or a less probable decision, and whether the latter swaps the decisions.
struct EstimateState {
  uint16_t qe;
  uint8_t after_more, after_less;
  uint8_t swaps;
};

constexpr EstimateState kStates[113] = {
    {0x5A1D, 1, 1, 1},     {0x2586, 2, 14, 0},    {0x1114, 3, 16, 0},    {0x080B, 4, 18, 0},
    {0x03D8, 5, 20, 0},    {0x01DA, 6, 23, 0},    {0x00E5, 7, 25, 0},    {0x006F, 8, 28, 0},
    {0x0036, 9, 30, 0},    {0x001A, 10, 33, 0},   {0x000D, 11, 35, 0},   {0x0006, 12, 9, 0},
    {0x0003, 13, 10, 0},   {0x0001, 13, 12, 0},   {0x5A7F, 15, 15, 1},   {0x3F25, 16, 36, 0},
    {0x2CF2, 17, 38, 0},   {0x207C, 18, 39, 0},   {0x17B9, 19, 40, 0},   {0x1182, 20, 42, 0},
    {0x0CEF, 21, 43, 0},   {0x09A1, 22, 45, 0},   {0x072F, 23, 46, 0},   {0x055C, 24, 48, 0},
    {0x0406, 25, 49, 0},   {0x0303, 26, 51, 0},   {0x0240, 27, 52, 0},   {0x01B1, 28, 54, 0},
    {0x0144, 29, 56, 0},   {0x00F5, 30, 57, 0},   {0x00B7, 31, 59, 0},   {0x008A, 32, 60, 0},
    {0x0068, 33, 62, 0},   {0x004E, 34, 63, 0},   {0x003B, 35, 32, 0},   {0x002C, 9, 33, 0},
    {0x5AE1, 37, 37, 1},   {0x484C, 38, 64, 0},   {0x3A0D, 39, 65, 0},   {0x2EF1, 40, 67, 0},
    {0x261F, 41, 68, 0},   {0x1F33, 42, 69, 0},   {0x19A8, 43, 70, 0},   {0x1518, 44, 72, 0},
    {0x1177, 45, 73, 0},   {0x0E74, 46, 74, 0},   {0x0BFB, 47, 75, 0},   {0x09F8, 48, 77, 0},
    {0x0861, 49, 78, 0},   {0x0706, 50, 79, 0},   {0x05CD, 51, 48, 0},   {0x04DE, 52, 50, 0},
    {0x040F, 53, 50, 0},   {0x0363, 54, 51, 0},   {0x02D4, 55, 52, 0},   {0x025C, 56, 53, 0},
    {0x01F8, 57, 54, 0},   {0x01A4, 58, 55, 0},   {0x0160, 59, 56, 0},   {0x0125, 60, 57, 0},
    {0x00F6, 61, 58, 0},   {0x00CB, 62, 59, 0},   {0x00AB, 63, 61, 0},   {0x008F, 32, 61, 0},
    {0x5B12, 65, 65, 1},   {0x4D04, 66, 80, 0},   {0x412C, 67, 81, 0},   {0x37D8, 68, 82, 0},
    {0x2FE8, 69, 83, 0},   {0x293C, 70, 84, 0},   {0x2379, 71, 86, 0},   {0x1EDF, 72, 87, 0},
    {0x1AA9, 73, 87, 0},   {0x174E, 74, 72, 0},   {0x1424, 75, 72, 0},   {0x119C, 76, 74, 0},
    {0x0F6B, 77, 74, 0},   {0x0D51, 78, 75, 0},   {0x0BB6, 79, 77, 0},   {0x0A40, 48, 77, 0},
    {0x5832, 81, 80, 1},   {0x4D1C, 82, 88, 0},   {0x438E, 83, 89, 0},   {0x3BDD, 84, 90, 0},
    {0x34EE, 85, 91, 0},   {0x2EAE, 86, 92, 0},   {0x299A, 87, 93, 0},   {0x2516, 71, 86, 0},
    {0x5570, 89, 88, 1},   {0x4CA9, 90, 95, 0},   {0x44D9, 91, 96, 0},   {0x3E22, 92, 97, 0},
    {0x3824, 93, 99, 0},   {0x32B4, 94, 99, 0},   {0x2E17, 86, 93, 0},   {0x56A8, 96, 95, 1},
    {0x4F46, 97, 101, 0},  {0x47E5, 98, 102, 0},  {0x41CF, 99, 103, 0},  {0x3C3D, 100, 104, 0},
    {0x375E, 93, 99, 0},   {0x5231, 102, 105, 0}, {0x4C0F, 103, 106, 0}, {0x4639, 104, 107, 0},
    {0x415E, 99, 103, 0},  {0x5627, 106, 105, 1}, {0x50E7, 107, 108, 0}, {0x4B85, 103, 109, 0},
    {0x5597, 109, 110, 0}, {0x504F, 107, 111, 0}, {0x5A10, 111, 110, 1}, {0x5522, 109, 112, 0},
    {0x59EB, 111, 112, 1},
};

// What decoding in a bin needs, for every value of the bin byte: the less
// probable share, and the bin byte after each kind of renormalisation.
struct BinStep {
  uint16_t qe;
  uint8_t after_more, after_less;
};

constexpr std::array<BinStep, 256> make_bin_steps() {
  std::array<BinStep, 256> steps{};
  for (int bin = 0; bin < 256; ++bin) {
    const int state = bin & 0x7F, more = bin >> 7;
    if (state >= 113) {
      // The fixed bin (and the unused values after it): one half, always.
      steps[size_t(bin)] = {0x5A1D, uint8_t(bin), uint8_t(bin)};
      continue;
    }
    const EstimateState& s = kStates[state];
    steps[size_t(bin)] = {s.qe, uint8_t(s.after_more | more << 7),
                          uint8_t(s.after_less | (more ^ s.swaps) << 7)};
  }
  return steps;
}

constexpr std::array<BinStep, 256> kBinSteps = make_bin_steps();

// The next byte of the coded data: stuffed zeros after 0xFF are dropped, a
// marker (or a 0xFF that is the last byte) ends the data.
inline uint32_t next_byte(ArithmeticReader& r) {
  if (!r.at_marker && r.next < r.end) {
    if (*r.next != 0xFF) return *r.next++;
    if (r.end - r.next >= 2) {
      if (r.next[1] == 0) {
        r.next += 2;
        return 0xFF;
      }
      r.at_marker = true;
      return 0;
    }
    r.next = r.end;
  }
  if (!r.at_marker) r.missing_bits += 8;
  return 0;
}

inline void fill(ArithmeticReader& r) {
  // The compared 16 bits and up to 48 below them fit the 64-bit register.
  while (r.pending <= 40) {
    r.code = r.code << 8 | next_byte(r);
    r.pending += 8;
  }
}

// Doubles the interval until it is at least one half again.
inline void renormalise(ArithmeticReader& r) {
  const int shift = std::countl_zero(r.interval) - 16;
  if (r.pending < shift) fill(r);
  r.pending -= shift;
  r.interval <<= shift;
}

// One decision in `bin`.
inline int decode(ArithmeticReader& r, uint8_t& bin) {
  const BinStep step = kBinSteps[bin];
  const int more = bin >> 7;
  r.interval -= step.qe;
  const uint64_t split = uint64_t(r.interval) << r.pending;
  int decision;
  if (r.code < split) {
    // The lower part: the more probable decision, unless renormalising
    // finds that part has become the smaller one (the two then swap).
    if (r.interval >= 0x8000) return more;
    if (r.interval < step.qe) {
      decision = more ^ 1;
      bin = step.after_less;
    } else {
      decision = more;
      bin = step.after_more;
    }
  } else {
    r.code -= split;
    if (r.interval < step.qe) {
      decision = more;
      bin = step.after_more;
    } else {
      decision = more ^ 1;
      bin = step.after_less;
    }
    r.interval = step.qe;
  }
  renormalise(r);
  return decision;
}

// The bits of a magnitude below its top bit `top` (0 for magnitude 1),
// each in the bin 14 after the last category bin; returns the magnitude.
inline int32_t magnitude_bits(ArithmeticReader& r, uint8_t* category_bin, int32_t top) {
  uint8_t* bin = category_bin + 14;
  int32_t value = top;
  for (int32_t bit = top >> 1; bit; bit >>= 1)
    if (decode(r, *bin)) value |= bit;
  return value + 1;
}

// The difference of one DC coefficient from its prediction; false for a
// magnitude no sample can have.
inline bool dc_difference(ArithmeticReader& r, Decoder& d, Component& c, int32_t& difference) {
  uint8_t* stats = d.statistics.dc[c.dc_table];
  uint8_t* context = stats + c.dc_context;
  if (!decode(r, context[0])) {
    c.dc_context = 0;
    difference = 0;
    return true;
  }
  const int negative = decode(r, context[1]);
  // The magnitude category: a first decision in the sign's bin, then a run
  // of decisions in bins 20 on.
  uint8_t* bin = context + 2 + negative;
  int32_t top = 0;
  if (decode(r, *bin)) {
    top = 1;
    bin = stats + 20;
    while (decode(r, *bin)) {
      top <<= 1;
      if (top == 0x8000) return false;
      ++bin;
    }
  }
  // The next difference of this component is coded in the context of
  // this one's size (zero, small or large, by the table's bounds) and sign.
  const int lower = d.conditioning.dc_lower[c.dc_table];
  const int upper = d.conditioning.dc_upper[c.dc_table];
  if (top < (1 << lower) >> 1)
    c.dc_context = 0;
  else if (top > (1 << upper) >> 1)
    c.dc_context = 12 + 4 * negative;
  else
    c.dc_context = 4 + 4 * negative;
  const int32_t magnitude = magnitude_bits(r, bin, top);
  difference = negative ? -magnitude : magnitude;
  return true;
}

// The predictor wraps like the 16-bit coefficient it is stored in.
inline int32_t add_prediction(int32_t& prediction, int32_t difference) {
  prediction = int16_t(uint16_t(uint32_t(prediction + difference)));
  return prediction;
}

inline int16_t shifted(int32_t value, int al) { return int16_t(uint16_t(uint32_t(value) << al)); }

// The AC coefficients ss..se of one block in their first (or only) scan;
// `store(k, value)` takes each non-zero one. Returns one past the last
// zig-zag position stored (ss when none), or -1 for a run past the band or
// a magnitude no sample can have.
template <typename Store>
inline int ac_coefficients(ArithmeticReader& r, uint8_t* stats, int split, int ss, int se,
                           Store store) {
  int end = ss;
  for (int k = ss; k <= se; ++k) {
    uint8_t* bins = stats + 3 * (k - 1);
    if (decode(r, bins[0])) break;  // end of block
    while (!decode(r, bins[1])) {   // a zero coefficient
      bins += 3;
      if (++k > se) return -1;
    }
    const int negative = decode(r, r.fixed_bin);
    // The magnitude category: two decisions in the position's own bin,
    // then a run in bins shared by the low or the high positions (split
    // at Kx).
    uint8_t* bin = bins + 2;
    int32_t top = 0;
    if (decode(r, *bin)) {
      top = 1;
      if (decode(r, *bin)) {
        top = 2;
        bin = stats + (k <= split ? 189 : 217);
        while (decode(r, *bin)) {
          top <<= 1;
          if (top == 0x8000) return -1;
          ++bin;
        }
      }
    }
    const int32_t magnitude = magnitude_bits(r, bin, top);
    store(k, negative ? -magnitude : magnitude);
    end = k + 1;
  }
  return end;
}

}  // namespace

void ArithmeticReader::start(const uint8_t* from) {
  next = from;
  code = 0;
  interval = 0x10000;
  pending = -16;  // the first two bytes make the compared part
  missing_bits = 0;
  at_marker = false;
  fixed_bin = kFixedHalfBin;
  fill(*this);
}

void arithmetic_begin_interval(Decoder& d, ArithmeticReader& reader, const uint8_t* from) {
  const Scan& s = d.scan;
  // A progressive scan uses the statistics of its own kind only.
  const bool dc = !d.progressive() || s.ss == 0;
  const bool ac = !d.progressive() || s.ss > 0;
  for (int i = 0; i < s.count; ++i) {
    Component& c = d.components[s.component[i]];
    if (dc) std::memset(d.statistics.dc[c.dc_table], 0, sizeof d.statistics.dc[0]);
    if (ac) std::memset(d.statistics.ac[c.ac_table], 0, sizeof d.statistics.ac[0]);
    c.dc_context = 0;
    c.dc_pred = 0;
  }
  reader.end = d.data.data() + d.data.size();
  reader.start(from);
}

int arithmetic_block_sequential(ArithmeticReader& reader, Decoder& d, Component& c,
                                const uint16_t* quant, int32_t* block) {
  int32_t difference = 0;
  if (!dc_difference(reader, d, c, difference)) return -1;
  block[0] = add_prediction(c.dc_pred, difference) * int32_t(quant[0]);
  return ac_coefficients(reader, d.statistics.ac[c.ac_table], d.conditioning.ac_split[c.ac_table],
                         1, 63, [&](int k, int32_t value) {
                           const int z = kNatural[k];
                           block[z] = value * int32_t(quant[z]);
                         });
}

bool arithmetic_dc_first(ArithmeticReader& reader, Decoder& d, Component& c, int al,
                         int16_t* coefficients) {
  int32_t difference = 0;
  if (!dc_difference(reader, d, c, difference)) return false;
  coefficients[0] = shifted(add_prediction(c.dc_pred, difference), al);
  return true;
}

bool arithmetic_dc_refine(ArithmeticReader& reader, int al, int16_t* coefficients) {
  if (decode(reader, reader.fixed_bin)) coefficients[0] = int16_t(coefficients[0] | (1 << al));
  return true;
}

bool arithmetic_ac_first(ArithmeticReader& reader, Decoder& d, const Component& c, int ss, int se,
                         int al, int16_t* coefficients) {
  return ac_coefficients(
             reader, d.statistics.ac[c.ac_table], d.conditioning.ac_split[c.ac_table], ss, se,
             [&](int k, int32_t value) { coefficients[kNatural[k]] = shifted(value, al); }) >= 0;
}

bool arithmetic_ac_refine(ArithmeticReader& reader, Decoder& d, const Component& c, int ss, int se,
                          int al, int16_t* coefficients) {
  uint8_t* stats = d.statistics.ac[c.ac_table];
  // End-of-block decisions are coded only past the last coefficient that
  // earlier scans made non-zero.
  int last_known = se;
  while (last_known > 0 && coefficients[kNatural[last_known]] == 0) --last_known;
  const int bit = 1 << al;
  for (int k = ss; k <= se; ++k) {
    uint8_t* bins = stats + 3 * (k - 1);
    if (k > last_known && decode(reader, bins[0])) break;  // end of block
    for (;;) {
      int16_t& coefficient = coefficients[kNatural[k]];
      if (coefficient != 0) {
        // Known non-zero: one correction bit, away from zero.
        if (decode(reader, bins[2]))
          coefficient = int16_t(coefficient < 0 ? coefficient - bit : coefficient + bit);
        break;
      }
      if (decode(reader, bins[1])) {  // becomes non-zero: its sign
        coefficient = int16_t(decode(reader, reader.fixed_bin) ? -bit : bit);
        break;
      }
      bins += 3;
      if (++k > se) return false;
    }
  }
  return true;
}

}  // namespace image::jpeg
