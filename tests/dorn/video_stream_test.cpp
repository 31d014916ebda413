// The entropy layer and the frame layout: bit order, trees, slot
// permutations, length fields, refill forms, switches, alpha, and random
// frames of every block type against the model.
#include <gtest/gtest.h>

#include <random>

#include "dorn/video/bit_reader.h"
#include "dorn/video/bundles.h"
#include "dorn/video/code_trees.h"
#include "dorn/video_fixture_decode.h"
#include "dorn/video_random_frames.h"

using namespace dorn_test;
using dorn::FrameStatus;

namespace {

dorn::BitReader reader_of(const std::vector<uint8_t>& bytes) {
  return dorn::BitReader(bytes.data(), bytes.size(), 0);
}

TEST(DornVideoBits, WordsAreReadFromTheirLeastSignificantBit) {
  // Tree 0 reads 4 bits as a plain number, the first bit least significant:
  // bits 1, 0, 1, 0 give 5.
  BitWriter w;
  for (int b : {1, 0, 1, 0}) w.put(unsigned(b), 1);
  auto bytes = w.finish_plane();
  auto r = reader_of(bytes);
  dorn::TreeSlot slot;
  std::array<uint8_t, 16> identity{};
  for (int i = 0; i < 16; ++i) identity[size_t(i)] = uint8_t(i);
  dorn::make_slot(slot, 0, identity);
  EXPECT_EQ(slot.decode(r), 5u);
  // Little-endian words: the top bit of byte 3 is bit 31.
  std::vector<uint8_t> word = {0x01, 0x00, 0x00, 0x80, 0xFF};
  auto r2 = reader_of(word);
  EXPECT_EQ(r2.read(1), 1u);
  EXPECT_EQ(r2.read(30), 0u);
  EXPECT_EQ(r2.read(1), 1u);
  EXPECT_EQ(r2.pos, 4u);
  EXPECT_EQ(r2.read(8), 0xFFu);
  EXPECT_FALSE(r2.overrun());
  // Looking ahead past the end is harmless; taking a bit that is not there
  // is an overrun.
  EXPECT_EQ(r2.peek(7), 0u);
  EXPECT_FALSE(r2.overrun());
  r2.read(1);
  EXPECT_TRUE(r2.overrun());
}

TEST(DornVideoBits, EveryCodeOfEveryTreeDecodesToItsIndex) {
  std::array<uint8_t, 16> identity{};
  for (int i = 0; i < 16; ++i) identity[size_t(i)] = uint8_t(i);
  for (unsigned t = 0; t < 16; ++t) {
    BitWriter w;
    for (unsigned s = 0; s < 16; ++s) w.code(kTreeCodes[t][s], tree_max_length(t));
    auto bytes = w.finish_plane();
    auto r = reader_of(bytes);
    dorn::TreeSlot slot;
    dorn::make_slot(slot, t, identity);
    EXPECT_EQ(dorn::tree_longest_code(t), t == 0 ? 4u : t <= 6 ? 5u : t <= 12 ? 6u : 7u);
    for (unsigned s = 0; s < 16; ++s) EXPECT_EQ(slot.decode(r), s) << "tree " << t;
    EXPECT_EQ(r.pos, bytes.size()) << "tree " << t;  // the writer tracks the reader's fetches
  }
}

struct SlotCase {
  const char* name;
  std::vector<int> bits;  // after the tree number
  unsigned tree;
  std::array<uint8_t, 16> perm;
};

TEST(DornVideoBits, SlotPermutationsInAllThreeForms) {
  std::vector<int> pairs_only = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};  // d = 0: swap pairs 0 and 7
  // d = 1, no swaps; group 0 merges (0,1) with (2,3) by bits 1,0,1 -> 2,0,3,1;
  // the other groups by 0,0 keep their order.
  std::vector<int> fours = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  // d = 3, no swaps, every merge bit set: each merge puts its second list
  // first.
  std::vector<int> whole = {0, 1, 1};
  for (int i = 0; i < 8; ++i) whole.push_back(0);
  for (int i = 0; i < 8 + 8 + 8; ++i) whole.push_back(1);
  std::vector<SlotCase> cases = {
      {"identity", {}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      // flag, n = 2 (three symbols): 9, 0, 15, then the rest ascending.
      {"explicit",
       {1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1},
       3,
       {9, 0, 15, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      {"pairs", pairs_only, 1, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14}},
      {"fours", fours, 7, {2, 0, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"whole", whole, 13, {14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}},
  };
  for (const SlotCase& c : cases) {
    BitWriter w;
    w.put(c.tree, 4);
    for (int b : c.bits) w.put(unsigned(b), 1);
    w.put(0, 7);  // then symbol index 0 through the slot's tree (all its zero-prefixed codes)
    auto bytes = w.finish_plane();
    auto r = reader_of(bytes);
    dorn::TreeSlot slot;
    ASSERT_TRUE(dorn::read_slot(r, slot)) << c.name;
    EXPECT_EQ(slot.perm, c.perm) << c.name;
    EXPECT_EQ(r.pos * 8 - r.count, 4 + c.bits.size()) << c.name;  // read exactly its bits
    EXPECT_EQ(slot.decode(r), c.perm[0]) << c.name;
  }
  // A symbol named twice makes no permutation.
  BitWriter w;
  w.put(5, 4), w.flag(true), w.put(1, 3), w.put(4, 4), w.put(4, 4);
  auto bytes = w.finish_plane();
  auto r = reader_of(bytes);
  dorn::TreeSlot slot;
  EXPECT_FALSE(dorn::read_slot(r, slot));
}

TEST(DornVideoBits, LengthFieldWidthsAndCapacities) {
  using dorn::BundleKind;
  struct Case {
    BundleKind kind;
    uint32_t width;
    unsigned bits;
  };
  const Case cases[] = {
      {dorn::kBlockTypes, 640, 10},     // 591
      {dorn::kColours, 640, 13},        // 5631
      {dorn::kSubBlockTypes, 640, 10},  // 511 + 40
      {dorn::kPatterns, 640, 11},       // 1151
      {dorn::kRuns, 640, 13},           // 4351
      {dorn::kIntraDc, 8, 10},          // 512
      {dorn::kBlockTypes, 4096, 10},    // 1023
      {dorn::kBlockTypes, 4104, 11},    // 1024
      {dorn::kColours, 4096, 15},       // 33279 needs 16: capped
      {dorn::kSubBlockTypes, 8, 9},     // 511
  };
  for (const Case& c : cases)
    EXPECT_EQ(dorn::length_field_bits(c.kind, c.width), c.bits) << c.kind << " " << c.width;
  EXPECT_EQ(dorn::bundle_capacity(dorn::kColours, 640), 512u + 64 * 80);
  EXPECT_EQ(dorn::bundle_capacity(dorn::kSubBlockTypes, 640), 552u);
  EXPECT_EQ(dorn::bundle_capacity(dorn::kRuns, 16), 512u + 48 * 2);
}

// A luminance plane written by hand: the slots (all tree 0), then the
// given bits for the first row's refills and blocks.
std::vector<uint8_t> hand_plane(const std::function<void(BitWriter&)>& body) {
  BitWriter w;
  for (int i = 0; i < 23; ++i) w.put(0, 4);
  body(w);
  return w.finish_plane();
}

TEST(DornVideoRefills, SymbolFifteenFirstGivesThirtyTwoSkips) {
  FrameRun f(geometry(256, 8));
  auto luma = hand_plane([](BitWriter& w) {
    w.put(32, 10), w.flag(false), w.put(15, 4);  // block types: n = 32, plain symbols, one 15
    for (int k = 1; k < 9; ++k) w.put(0, length_bits(Kind(k), 256));  // the rest closed
  });
  auto u = skip_plane(128, 8, 256), v = skip_plane(128, 8, 256);
  ASSERT_EQ(f.decode(frame(nullptr, luma, &u, &v)), FrameStatus::decoded);
  EXPECT_EQ(f.luma_from_ref().differences(f.cur.luma()), "");
  for (uint8_t m : f.map) EXPECT_EQ(m, 0);
}

TEST(DornVideoRefills, ClosedBundlesReadNoLengthAndHighNibblesPickTheirSlot) {
  // Two rows of one fill each. Row 0 closes every bundle but the block
  // types and colours; row 1 refills those two and reads nothing for the
  // closed ones. The high nibble of row 1's colour goes through the slot of
  // the last high nibble (1), which here is tree 1 rather than tree 0.
  FrameRun f(geometry(8, 16));
  BitWriter w;
  for (int slot = 0; slot < 23; ++slot) {
    if (slot == 3) {  // colour high-nibble slot 1: tree 1, identity by pairs
      w.put(1, 4), w.flag(false), w.put(0, 2);
      for (int i = 0; i < 8; ++i) w.flag(false);
    } else {
      w.put(0, 4);
    }
  }
  auto fill_row = [&](unsigned high, const char* high_code, unsigned longest, unsigned low,
                      bool first) {
    w.put(1, 10), w.flag(true), w.put(6, 4);       // one fill
    if (first) w.put(0, length_bits(kSBT, 8));     // closed
    w.put(1, length_bits(kCol, 8)), w.flag(true);  // one colour
    if (high_code) {
      w.code(high_code, longest);
    } else {
      w.put(high, 4);
    }
    w.put(low, 4);
    if (first)
      for (int k = kPat; k < kKinds; ++k) w.put(0, length_bits(Kind(k), 8));  // all closed
  };
  fill_row(1, nullptr, 4, 2, true);
  fill_row(3, kTreeCodes[1][3], 5, 4, false);
  auto luma = w.finish_plane();
  auto u = skip_plane(8, 8, 16), v = skip_plane(8, 8, 16);
  ASSERT_EQ(f.decode(frame(nullptr, luma, &u, &v)), FrameStatus::decoded);
  EXPECT_EQ(f.cur.luma()[0], 0x12);
  EXPECT_EQ(f.cur.luma()[15 * 16 + 7], 0x34);
}

TEST(DornVideoRefills, EveryRefillFormAgainstTheModel) {
  // Repeats of non-zero types, runs of equal values in the repeated forms,
  // refills row by row with the colours' last high nibble carried across
  // them, DC groups of fixed and fitted widths, permuted slots of every tree.
  struct Variant {
    bool per_row, flag_forms, repeats;
    unsigned dc_width;
  };
  const Variant variants[] = {{false, true, false, 0},
                              {true, true, true, 0},
                              {true, false, true, 12},
                              {false, false, false, 15}};
  std::mt19937 rng(7);
  int n = 0;
  for (const Variant& va : variants) {
    for (int seed = 0; seed < 6; ++seed, ++n) {
      FrameRun f(geometry(64, 48));
      PlaneShape shape{64, 48, 64, 48};
      auto rows = random_plane(rng, shape);
      // Long stretches of equal types for the repeat symbols.
      if (seed % 2) {
        for (auto& row : rows)
          for (auto& b : row)
            if (b.type != 1) b = fill(uint8_t(seed));
      }
      PlaneOptions o = plane_options(64, 64);
      o.refill_per_row = va.per_row, o.flag_forms = va.flag_forms, o.type_repeats = va.repeats;
      o.dc_group_width = va.dc_width;
      if (seed > 0) random_slots(rng, o);
      ASSERT_EQ(f.decode(f.luma_frame(rows, &o)), FrameStatus::decoded)
          << "case " << n << ": " << describe(rows);
      Image want = f.luma_before();
      paint_plane(want, rows, [&](int x, int y) { return ref_luma(uint32_t(x), uint32_t(y)); });
      ASSERT_EQ(want.differences(f.cur.luma()), "") << "case " << n << ": " << describe(rows);
    }
  }
}

// A whole frame of random planes (alpha, luminance, both chrominance) in
// the layout the switches select.
struct WholeFrame {
  std::vector<std::vector<Block>> alpha, luma, u, v;
  std::vector<uint8_t> data;
};

WholeFrame random_frame(std::mt19937& rng, FrameRun& f, bool alpha, bool chroma, bool old_layout) {
  WholeFrame w;
  const int lw = int(f.luma_w()), lh = int(f.luma_h()), cw = int(f.chroma_w()),
            ch = int(f.chroma_h());
  const int p = int(f.g.pitch), rows = int(f.g.rows);
  auto options = [&](int width) {
    PlaneOptions o = plane_options(uint32_t(width), uint32_t(p));
    random_slots(rng, o);
    o.refill_per_row = rng() % 2;
    return o;
  };
  std::vector<uint8_t> a_bytes, y_bytes, u_bytes, v_bytes;
  if (alpha) {
    w.alpha = random_plane(rng, {lw, lh, p, rows});
    a_bytes = write_plane(options(lw), w.alpha);
  }
  w.luma = random_plane(rng, {lw, lh, p, rows});
  y_bytes = write_plane(options(lw), w.luma);
  if (chroma) {
    w.u = random_plane(rng, {cw, ch, p / 2, rows / 2});
    w.v = random_plane(rng, {cw, ch, p / 2, rows / 2});
    u_bytes = write_plane(options(cw), w.u);
    v_bytes = write_plane(options(cw), w.v);
  }
  w.data = frame(alpha ? &a_bytes : nullptr, y_bytes, chroma ? &u_bytes : nullptr,
                 chroma ? &v_bytes : nullptr, old_layout);
  return w;
}

TEST(DornVideoFrames, RandomFramesInEveryLayout) {
  struct Layout {
    uint32_t width, height, switches, flags;
  };
  const Layout layouts[] = {
      {64, 48, 0, 0},
      {40, 24, 0, 0},                                             // odd block counts
      {48, 32, dorn::kSwitchOldLayout, 0},                        // no luminance size word
      {32, 32, dorn::kSwitchNoChroma, 0},                         // chrominance left alone
      {32, 16, dorn::kSwitchDecodeAlpha, dorn::kVideoFlagAlpha},  // alpha decoded
      {32, 16, 0, dorn::kVideoFlagAlpha},                         // alpha present, passed over
      {56, 40, dorn::kSwitchDecodeAlpha | dorn::kSwitchOldLayout, dorn::kVideoFlagAlpha},
  };
  std::mt19937 rng(11);
  for (const Layout& l : layouts) {
    for (int seed = 0; seed < 4; ++seed) {
      std::string what = std::to_string(l.width) + "x" + std::to_string(l.height) + " switches " +
                         std::to_string(l.switches) + " flags " + std::to_string(l.flags) +
                         " seed " + std::to_string(seed);
      FrameRun f(geometry(l.width, l.height, l.switches, l.flags));
      const bool alpha = l.flags & dorn::kVideoFlagAlpha;
      const bool chroma = !(l.switches & dorn::kSwitchNoChroma);
      const bool old_layout = l.switches & dorn::kSwitchOldLayout;
      WholeFrame w = random_frame(rng, f, alpha, chroma, old_layout);
      // Old-layout colours are sign and magnitude: the model maps them.
      auto map_colours = [&](std::vector<std::vector<Block>>& rows) {
        if (!old_layout) return;
        auto sm = [](uint8_t v) {
          int m = v & 127;
          return uint8_t(128 + ((v & 128) ? -m : m));
        };
        for (auto& row : rows)
          for (Block& b : row) {
            b.colour = sm(b.colour), b.c0 = sm(b.c0), b.c1 = sm(b.c1),
            b.last_colour = sm(b.last_colour);
            for (auto& c : b.raw) c = sm(c);
            for (auto& r : b.runs)
              for (auto& c : r.colours) c = sm(c);
          }
      };
      const uint32_t p = f.g.pitch, cp = p / 2;
      Image want_y(p, f.g.rows, f.cur.luma());
      Image want_a(p, f.g.rows, f.cur.alpha.data());
      Image want_u(cp, f.g.rows / 2, f.cur.u()), want_v(cp, f.g.rows / 2, f.cur.v());
      ASSERT_EQ(f.decode(w.data), FrameStatus::decoded) << what;
      map_colours(w.luma), map_colours(w.alpha), map_colours(w.u), map_colours(w.v);
      paint_plane(want_y, w.luma,
                  [&](int x, int y) { return f.ref.luma()[size_t(y) * p + size_t(x)]; });
      if (alpha && (l.switches & dorn::kSwitchDecodeAlpha))
        paint_plane(want_a, w.alpha,
                    [&](int x, int y) { return f.ref.alpha[size_t(y) * p + size_t(x)]; });
      if (chroma) {
        paint_plane(want_u, w.u,
                    [&](int x, int y) { return f.ref.u()[size_t(y) * cp + size_t(x)]; });
        paint_plane(want_v, w.v,
                    [&](int x, int y) { return f.ref.v()[size_t(y) * cp + size_t(x)]; });
      }
      EXPECT_EQ(want_y.differences(f.cur.luma()), "") << what;
      EXPECT_EQ(want_a.differences(f.cur.alpha.data()), "") << what;
      EXPECT_EQ(want_u.differences(f.cur.u()), "") << what;
      EXPECT_EQ(want_v.differences(f.cur.v()), "") << what;
    }
  }
}

TEST(DornVideoFrames, OldLayoutColoursAreSignAndMagnitude) {
  FrameRun f(geometry(32, 8, dorn::kSwitchOldLayout));
  auto luma =
      write_plane(plane_options(32, 32), {{fill(0x05), fill(0x85), fill(0x80), fill(0x7F)}});
  auto u = skip_plane(16, 8, 32), v = skip_plane(16, 8, 32);
  ASSERT_EQ(f.decode(frame(nullptr, luma, &u, &v, true)), FrameStatus::decoded);
  const uint8_t want[4] = {133, 123, 128, 255};
  for (int b = 0; b < 4; ++b) EXPECT_EQ(f.cur.luma()[b * 8 + 3 * 32], want[b]) << b;
}

TEST(DornVideoFrames, OneSetServesAsCurrentAndReference) {
  // Files of key frames only decode into the set they predict from.
  auto g = geometry(16, 16);
  dorn::VideoDecoder* dec = dorn::video_decoder_create(g);
  PlaneBuffers set(16, 16, 0);
  for (uint32_t i = 0; i < 256; ++i) set.luma()[i] = uint8_t(i);
  std::vector<uint8_t> before(set.luma(), set.luma() + 256);
  auto luma =
      write_plane(plane_options(16, 16), {{skip(), motion(-8, 0)}, {motion(0, -8), fill(1)}});
  auto u = skip_plane(8, 8, 16), v = skip_plane(8, 8, 16);
  std::vector<uint8_t> map(1);
  ASSERT_EQ(dorn::video_decode_frame(dec, frame(nullptr, luma, &u, &v), set.set(), set.set(), map),
            FrameStatus::decoded);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint8_t want = x >= 8 && y >= 8 ? 1 : before[(y % 8) * 16 + x % 8];
      ASSERT_EQ(set.luma()[y * 16 + x], want) << x << "," << y;
    }
  dorn::video_decoder_destroy(dec);
}

}  // namespace
