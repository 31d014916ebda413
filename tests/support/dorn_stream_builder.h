// Test-only writer of Dorn video frames: a bit writer that also tracks
// where the decoder's reader fetches words (so plane ends land where the
// reader's do), tree slots, bundle refills in every form, every block
// type, and the bit-plane coefficient and residue coders. Written from the
// format's description, independently of the decoder's sources.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace dorn_test {

// Codes of symbol indices 0 to 15 per tree, in reading order.
inline const char* const kTreeCodes[16][16] = {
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

inline unsigned tree_max_length(unsigned tree) {
  size_t l = 0;
  for (auto* c : kTreeCodes[tree]) l = std::max(l, std::string(c).size());
  return unsigned(l);
}

// Bits least significant first into 32-bit little-endian words. `need`
// mirrors the reader: it fetches one more word whenever it needs more bits
// than it holds, and a plane ends at the first word it has not fetched.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t written = 0;  // bits
  uint64_t fetched = 0;  // bits the reader has fetched, a multiple of 32
  uint64_t consumed = 0;

  void bit(unsigned b) {
    if (written % 8 == 0) bytes.push_back(0);
    if (b) bytes.back() |= uint8_t(1u << (written % 8));
    ++written;
  }
  void reader_takes(unsigned need, unsigned take) {
    if (fetched - consumed < need) fetched += 32;
    consumed += take;
  }
  // An n-bit value, first bit its least significant.
  void put(uint32_t v, unsigned n) {
    reader_takes(n, n);
    for (unsigned i = 0; i < n; ++i) bit((v >> i) & 1);
  }
  void flag(bool f) { put(f ? 1 : 0, 1); }
  // A code through a tree whose longest code is `longest` bits.
  void code(const char* c, unsigned longest) {
    std::string s(c);
    reader_takes(longest, unsigned(s.size()));
    for (char ch : s) bit(ch == '1');
  }
  // Pads to where the reader stands after the plane: whole words it fetched.
  std::vector<uint8_t> finish_plane() {
    std::vector<uint8_t> out = bytes;
    out.resize(size_t(fetched / 8), 0);
    return out;
  }
};

// A slot: a tree and the symbols listed first (explicit form); the rest
// follow ascending. Tree 0 is always the identity.
struct SlotForm {
  unsigned tree = 0;
  std::vector<uint8_t> first;  // 1 to 8 symbols when tree != 0

  std::array<uint8_t, 16> perm() const {
    std::array<uint8_t, 16> p{};
    bool used[16] = {};
    size_t o = 0;
    if (tree != 0)
      for (uint8_t s : first) p[o++] = s, used[s] = true;
    for (unsigned s = 0; s < 16; ++s)
      if (!used[s]) p[o++] = uint8_t(s);
    return p;
  }
  void write(BitWriter& w) const {
    w.put(tree, 4);
    if (tree == 0) return;
    w.flag(true);
    w.put(unsigned(first.size()) - 1, 3);
    for (uint8_t s : first) w.put(s, 4);
  }
  void value(BitWriter& w, unsigned v) const {
    auto p = perm();
    for (unsigned s = 0; s < 16; ++s)
      if (p[s] == v) return w.code(kTreeCodes[tree][s], tree_max_length(tree));
    std::abort();
  }
};

// One run of a run block: a single colour over len + 1 positions, or len + 1
// colours in turn.
struct RunPiece {
  bool single = true;
  uint8_t len = 0;
  std::vector<uint8_t> colours;  // 1 when single, else len + 1
};

enum Kind { kBT, kSBT, kCol, kPat, kX, kY, kIDC, kPDC, kRuns, kKinds };

struct Block {
  int type = 0;
  int sub = -1;  // scaled blocks in even rows: the sub-block type
  int dx = 0, dy = 0;
  uint8_t colour = 0;              // fill
  std::array<uint8_t, 64> raw{};   // raw
  uint8_t c0 = 0, c1 = 0;          // pattern
  std::array<uint8_t, 8> rows{};   // pattern
  unsigned run_pattern = 0;        // run
  std::vector<RunPiece> runs;      // run
  uint8_t last_colour = 0;         // run: position 63 when the runs stop at 63
  int dc = 0;                      // intra, inter
  std::array<int, 64> coefs{};     // intra, inter: coefficients 1..63 in coding order
  unsigned q = 0;                  // intra, inter
  unsigned budget = 127;           // residue
  std::array<int, 64> residues{};  // residue, coding order
};

inline Block skip() { return Block{}; }
inline Block motion(int dx, int dy) {
  Block b;
  b.type = 2, b.dx = dx, b.dy = dy;
  return b;
}
inline Block fill(uint8_t c) {
  Block b;
  b.type = 6, b.colour = c;
  return b;
}
inline Block raw(const std::array<uint8_t, 64>& px) {
  Block b;
  b.type = 9, b.raw = px;
  return b;
}
inline Block pattern(uint8_t c0, uint8_t c1, const std::array<uint8_t, 8>& rows) {
  Block b;
  b.type = 8, b.c0 = c0, b.c1 = c1, b.rows = rows;
  return b;
}
inline Block run_block(unsigned pattern_number, std::vector<RunPiece> runs,
                       uint8_t last_colour = 0) {
  Block b;
  b.type = 3, b.run_pattern = pattern_number, b.runs = std::move(runs), b.last_colour = last_colour;
  return b;
}
inline Block intra(int dc, unsigned q, std::array<int, 64> coefs = {}) {
  Block b;
  b.type = 5, b.dc = dc, b.q = q, b.coefs = coefs;
  return b;
}
inline Block inter(int dx, int dy, int dc, unsigned q, std::array<int, 64> coefs = {}) {
  Block b;
  b.type = 7, b.dx = dx, b.dy = dy, b.dc = dc, b.q = q, b.coefs = coefs;
  return b;
}
inline Block residue(int dx, int dy, unsigned budget, std::array<int, 64> res) {
  Block b;
  b.type = 4, b.dx = dx, b.dy = dy, b.budget = budget, b.residues = res;
  return b;
}
inline Block scaled(Block inner) {  // even rows: inner's kind doubled
  inner.sub = inner.type;
  inner.type = 1;
  return inner;
}
inline Block scaled_below() {  // odd rows under a scaled block
  Block b;
  b.type = 1;
  return b;
}
inline Block typed(int type) {  // 10, 11 or a sub-block kind that writes nothing
  Block b;
  b.type = type;
  return b;
}

// The bit-plane coefficient coder (coefficients 1..63, coding order).
struct WorkEntry {
  int index, mode;  // mode 4: empty
};

// One scan of the work list at bit plane k, as the reader walks it: `big(p,
// k)` says whether position p is significant at k, `significant(p)` writes a
// position that becomes so and returns false where the reader stops. The
// positions left pending go to the front of the list for the next plane.
// Returns false when the reader stopped.
template <typename Big, typename Significant>
bool write_list_scan(BitWriter& w, std::vector<WorkEntry>& list, int k, Big&& big,
                     Significant&& significant) {
  std::vector<WorkEntry> front;
  auto group = [&](int i) {
    for (int p = i; p < i + 4; ++p) {
      bool pending = !big(p, k);
      w.flag(pending);
      if (pending) {
        front.insert(front.begin(), {p, 3});
      } else if (!significant(p)) {
        return false;
      }
    }
    return true;
  };
  for (size_t at = 0; at < list.size();) {
    WorkEntry e = list[at];
    if (e.mode == 4) {
      ++at;
      continue;
    }
    int i = e.index;
    int len = e.mode == 0 ? 20 : e.mode == 1 ? 16 : e.mode == 2 ? 4 : 1;
    bool any = false;
    for (int p = i; p < i + len; ++p) any = any || big(p, k);
    w.flag(any);
    if (!any) {
      ++at;
      continue;
    }
    if (e.mode == 0) {
      list[at] = {i + 4, 1};
      if (!group(i)) return false;
    } else if (e.mode == 1) {
      list[at] = {i, 2};
      list.push_back({i + 4, 2});
      list.push_back({i + 8, 2});
      list.push_back({i + 12, 2});
    } else if (e.mode == 2) {
      list[at].mode = 4;
      ++at;
      if (!group(i)) return false;
    } else {
      list[at].mode = 4;
      ++at;
      if (!significant(i)) return false;
    }
  }
  list.insert(list.begin(), front.begin(), front.end());
  return true;
}

// Writes the coefficient bits for coefs[1..63].
inline void write_coefficients(BitWriter& w, const std::array<int, 64>& c) {
  int top = 0;
  for (int k = 1; k < 64; ++k) top = std::max(top, std::abs(c[k]));
  unsigned planes = 0;
  while ((1 << planes) <= top) ++planes;
  w.put(planes, 4);
  std::vector<WorkEntry> list = {{4, 0}, {24, 0}, {44, 0}, {1, 3}, {2, 3}, {3, 3}};
  auto big = [&](int p, int k) { return std::abs(c[p]) >= (1 << k); };
  for (int k = int(planes) - 1; k >= 0; --k) {
    auto significant = [&](int p) {
      int m = std::abs(c[p]);
      w.put(unsigned(m) & ((1u << k) - 1), unsigned(k));
      w.flag(c[p] < 0);
      return true;
    };
    write_list_scan(w, list, k, big, significant);
  }
}

// Writes residue bits (coding order) and stops where the reader stops: at
// update number budget + 1. Returns what the reader ends up holding.
inline std::array<int, 64> write_residues(BitWriter& w, const std::array<int, 64>& r,
                                          unsigned budget) {
  int top = 0;
  for (int v : r) top = std::max(top, std::abs(v));
  unsigned c = 0;
  while ((2 << c) <= top) ++c;
  w.put(c, 3);
  std::array<int, 64> got{};
  std::vector<WorkEntry> list = {{4, 0}, {24, 0}, {44, 0}, {0, 2}};
  std::vector<int> sig;
  unsigned updates = 0;
  auto big = [&](int p, int k) { return std::abs(r[p]) >= (1 << k); };
  for (int k = int(c); k >= 0; --k) {
    int v = 1 << k;
    for (int p : sig) {
      bool grow = (std::abs(r[p]) & v) != 0;
      w.flag(grow);
      if (grow) {
        got[p] += got[p] < 0 ? -v : v;
        if (++updates > budget) return got;
      }
    }
    auto significant = [&](int p) {
      w.flag(r[p] < 0);
      got[p] = r[p] < 0 ? -v : v;
      sig.push_back(p);
      return ++updates <= budget;
    };
    if (!write_list_scan(w, list, k, big, significant)) return got;
  }
  return got;
}

// How one plane is written.
struct PlaneOptions {
  uint32_t decoded_width = 16;       // multiple of 8
  uint32_t buffer_width = 16;        // the luminance buffers' width W
  std::array<SlotForm, 23> slots{};  // block types, sub types, 16 high, low, patterns, x, y, runs
  bool refill_per_row = false;       // refill with the values of the next row that needs some
  bool flag_forms = true;            // use the repeated form where all values of a refill agree
  bool type_repeats = false;         // block-type refills with repeat symbols 12..15
  unsigned dc_group_width = 0;       // 0: smallest width that holds the group's differences
};

inline unsigned length_bits(Kind kind, uint32_t width) {
  static const unsigned per_block[kKinds] = {1, 1, 64, 8, 1, 1, 1, 1, 48};
  uint32_t v = kind == kSBT ? 511 + (width / 2) / 8 : 511 + per_block[kind] * (width / 8);
  unsigned b = 0;
  while ((1u << b) <= v) ++b;
  return std::min(b, 15u);
}

struct PlaneWriter {
  const PlaneOptions& o;
  BitWriter w;
  unsigned last_high = 0;

  const SlotForm& slot(int i) const { return o.slots[size_t(i)]; }

  void colour(uint8_t v) {
    slot(2 + int(last_high)).value(w, v >> 4);
    slot(18).value(w, v & 15);
    last_high = v >> 4;
  }

  void refill(Kind k, const std::vector<int>& vals) {
    unsigned n = unsigned(vals.size());
    w.put(n, length_bits(k, o.decoded_width));
    if (n == 0) return;
    bool same = true;
    for (int v : vals) same = same && v == vals[0];
    switch (k) {
      case kBT:
      case kSBT: {
        const SlotForm& s = slot(k == kBT ? 0 : 1);
        bool flagged = same && o.flag_forms;
        w.flag(flagged);
        if (flagged) return w.put(unsigned(vals[0]), 4);
        int last = 0;
        for (size_t i = 0; i < vals.size();) {
          size_t j = i;
          while (j < vals.size() && vals[j] == vals[i]) ++j;
          size_t len = j - i;
          if (vals[i] != last || !o.type_repeats) {
            s.value(w, unsigned(vals[i]));
            last = vals[i];
            --len;
            if (!o.type_repeats) {
              for (; len > 0; --len) s.value(w, unsigned(vals[i]));
            }
          }
          static const int kRep[4] = {32, 12, 8, 4};
          static const unsigned kSym[4] = {15, 14, 13, 12};
          for (int r = 0; r < 4; ++r)
            while (len >= size_t(kRep[r])) s.value(w, kSym[r]), len -= size_t(kRep[r]);
          for (; len > 0; --len) s.value(w, unsigned(vals[i]));
          i = j;
        }
        return;
      }
      case kRuns:
        w.flag(same && o.flag_forms);
        if (same && o.flag_forms) return w.put(unsigned(vals[0]), 4);
        for (int v : vals) slot(22).value(w, unsigned(v));
        return;
      case kCol:
        w.flag(same && o.flag_forms);
        if (same && o.flag_forms) return colour(uint8_t(vals[0]));
        for (int v : vals) colour(uint8_t(v));
        return;
      case kPat:
        for (int v : vals) slot(19).value(w, unsigned(v) & 15), slot(19).value(w, unsigned(v) >> 4);
        return;
      case kX:
      case kY: {
        auto sign = [&](int v) {
          if (v != 0) w.flag(v < 0);
        };
        w.flag(same && o.flag_forms);
        if (same && o.flag_forms) {
          w.put(unsigned(std::abs(vals[0])), 4);
          return sign(vals[0]);
        }
        for (int v : vals) slot(k == kX ? 20 : 21).value(w, unsigned(std::abs(v))), sign(v);
        return;
      }
      case kIDC:
      case kPDC: {
        if (k == kIDC) {
          w.put(unsigned(vals[0]), 11);
        } else {
          w.put(unsigned(std::abs(vals[0])), 10);
          if (vals[0] != 0) w.flag(vals[0] < 0);
        }
        for (size_t i = 1; i < vals.size(); i += 8) {
          size_t end = std::min(vals.size(), i + 8);
          unsigned width = o.dc_group_width;
          if (width == 0)
            for (size_t j = i; j < end; ++j)
              while ((1 << width) <= std::abs(vals[j] - vals[j - 1])) ++width;
          w.put(width, 4);
          if (width == 0) continue;
          for (size_t j = i; j < end; ++j) {
            int d = vals[j] - vals[j - 1];
            w.put(unsigned(std::abs(d)), width);
            if (d != 0) w.flag(d < 0);
          }
        }
        return;
      }
      default:
        std::abort();
    }
  }
};

// Values one block takes from each bundle, in order.
inline void block_values(const Block& b, bool odd_row, std::array<std::vector<int>, kKinds>& v) {
  v[kBT].push_back(b.type);
  int kind = b.type;
  if (b.type == 1) {
    if (odd_row) return;
    v[kSBT].push_back(b.sub);
    kind = b.sub;
    if (kind != 3 && kind != 5 && kind != 6 && kind != 8 && kind != 9) return;  // writes nothing
  }
  switch (kind) {
    case 2:
      v[kX].push_back(b.dx), v[kY].push_back(b.dy);
      break;
    case 4:
      v[kX].push_back(b.dx), v[kY].push_back(b.dy);
      break;
    case 7:
      v[kX].push_back(b.dx), v[kY].push_back(b.dy), v[kPDC].push_back(b.dc);
      break;
    case 5:
      v[kIDC].push_back(b.dc);
      break;
    case 6:
      v[kCol].push_back(b.colour);
      break;
    case 9:
      for (uint8_t c : b.raw) v[kCol].push_back(c);
      break;
    case 8:
      v[kCol].push_back(b.c0), v[kCol].push_back(b.c1);
      for (uint8_t r : b.rows) v[kPat].push_back(r);
      break;
    case 3: {
      unsigned i = 0;
      for (const RunPiece& r : b.runs) {
        if (r.single) {
          v[kCol].push_back(r.colours.at(0));
        } else {
          for (uint8_t c : r.colours) v[kCol].push_back(c);
        }
        v[kRuns].push_back(r.len);
        i += r.len + 1u;
      }
      if (i == 63) v[kCol].push_back(b.last_colour);
      break;
    }
    default:
      break;
  }
}

// The bits a block reads at its own place in the stream.
inline void block_stream(const Block& b, bool odd_row, BitWriter& w) {
  int kind = b.type == 1 ? (odd_row ? -1 : b.sub) : b.type;
  if (b.type == 1 && kind != 3 && kind != 5) return;  // only these scaled kinds read bits
  switch (kind) {
    case 3:
      w.put(b.run_pattern, 4);
      for (const RunPiece& r : b.runs) w.flag(r.single);
      break;
    case 4:
      w.put(b.budget, 7);
      write_residues(w, b.residues, b.budget);
      break;
    case 5:
    case 7:
      write_coefficients(w, b.coefs);
      w.put(b.q, 4);
      break;
    default:
      break;
  }
}

// Writes a plane of block rows (each row the blocks from the left edge).
inline std::vector<uint8_t> write_plane(const PlaneOptions& o,
                                        const std::vector<std::vector<Block>>& rows) {
  PlaneWriter pw{o, {}, 0};
  for (const SlotForm& s : o.slots) s.write(pw.w);
  std::vector<std::array<std::vector<int>, kKinds>> per_row(rows.size());
  for (size_t y = 0; y < rows.size(); ++y)
    for (const Block& b : rows[y]) block_values(b, y % 2 == 1, per_row[y]);
  std::array<size_t, kKinds> left{};  // values still in each bundle
  std::array<bool, kKinds> closed{};
  for (size_t y = 0; y < rows.size(); ++y) {
    for (int k = 0; k < kKinds; ++k) {
      if (left[size_t(k)] != 0 || closed[size_t(k)]) continue;
      // As many whole rows as the bundle holds (at least this row's).
      static const unsigned kPerBlock[kKinds] = {1, 1, 64, 8, 1, 1, 1, 1, 48};
      size_t capacity =
          k == kSBT ? o.buffer_width / 16 + 512 : 512 + kPerBlock[k] * (o.buffer_width / 8);
      capacity = std::min(capacity, (size_t(1) << length_bits(Kind(k), o.decoded_width)) - 1);
      std::vector<int> vals;
      for (size_t z = y; z < rows.size(); ++z) {
        const auto& more = per_row[z][size_t(k)];
        if (z > y && vals.size() + more.size() > capacity) break;
        vals.insert(vals.end(), more.begin(), more.end());
        if (o.refill_per_row && !vals.empty()) break;
      }
      pw.refill(Kind(k), vals);
      left[size_t(k)] = vals.size();
      closed[size_t(k)] = vals.empty();
    }
    for (int k = 0; k < kKinds; ++k) left[size_t(k)] -= per_row[y][size_t(k)].size();
    for (const Block& b : rows[y]) block_stream(b, y % 2 == 1, pw.w);
  }
  return pw.w.finish_plane();
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A frame: optional alpha and the luminance behind size words (the size
// word of the luminance left out in the old layout), then the chrominance
// planes as written.
inline std::vector<uint8_t> frame(const std::vector<uint8_t>* alpha,
                                  const std::vector<uint8_t>& luma, const std::vector<uint8_t>* u,
                                  const std::vector<uint8_t>* v, bool old_layout = false) {
  std::vector<uint8_t> out;
  if (alpha) {
    put32(out, uint32_t(alpha->size() + 4));
    out.insert(out.end(), alpha->begin(), alpha->end());
  }
  if (!old_layout) put32(out, uint32_t(luma.size() + 4));
  out.insert(out.end(), luma.begin(), luma.end());
  if (u) out.insert(out.end(), u->begin(), u->end());
  if (v) out.insert(out.end(), v->begin(), v->end());
  return out;
}

}  // namespace dorn_test
