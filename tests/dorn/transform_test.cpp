// Dequantisation tables, the integer inverse transform against a
// double-precision one, and the bit-plane coefficient and residue coders by
// hand-written bits and by round trips through the test writer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dorn/transform/bitplane.h"
#include "dorn/transform/dequant.h"
#include "dorn/transform/idct.h"
#include "dorn/video_model.h"
#include "support/dorn_stream_builder.h"

using namespace dorn_test;

namespace {

TEST(DornTransform, DequantisationSpotValuesAndBumpedEntries) {
  struct Case {
    bool intra;
    unsigned q, pos;
    int32_t value;
  };
  const Case cases[] = {
      {true, 0, 0, 65536},     {false, 0, 0, 65536}, {true, 15, 0, 2883584},
      {false, 15, 0, 2883584}, {true, 1, 0, 87381},  // 87381.33
      {true, 0, 1, 90901},                           // 90901.04
      {true, 15, 63, 1138655},                       // 1138655.02
      {true, 5, 34, 505734},                         // 505733.94
      {true, 5, 33, 576654},                         // 576653.49, listed one above
      {false, 0, 18, 146839},                        // 146838.497, listed
      {false, 15, 55, 753488},                       // 753487.475, listed
      {false, 1, 0, 87381},
  };
  for (const Case& c : cases) {
    const auto& t = c.intra ? dorn::intra_dequant(c.q) : dorn::inter_dequant(c.q);
    EXPECT_EQ(t[c.pos], c.value) << (c.intra ? "intra " : "inter ") << c.q << ":" << c.pos;
  }
}

// The transform in doubles. The tables carry a(u) a(v), which the integer
// factorisation divides out again; without them, coefficient (u, v) at
// pixel position u * 8 + v adds value * entry / (a(u) a(v)) / 2048 / 256
// times b(u, row) b(v, column), with b(0, x) = 1 and
// b(k, x) = sqrt(2) cos((2x + 1) k pi / 16).
void reference_transform(const int16_t coefs[64], const dorn::DequantTable& table, double out[64]) {
  const double pi = std::acos(-1.0);
  double a[8];
  a[0] = 1;
  for (int k = 1; k < 8; ++k) a[k] = std::sqrt(2.0) * std::cos(k * pi / 16);
  double f[64] = {};
  for (int k = 0; k < 64; ++k) {
    int p = kCodingOrder[k];
    f[p] = double(coefs[k]) * table[p] / (a[p / 8] * a[p % 8]) / 2048.0;
  }
  auto b = [&](int k, int x) {
    return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos((2 * x + 1) * k * pi / 16);
  };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) s += f[u * 8 + v] * b(u, y) * b(v, x);
      out[y * 8 + x] = s / 256.0;
    }
}

TEST(DornTransform, IntegerTransformFollowsTheExactOne) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 400; ++trial) {
    unsigned q = rng() % 16;
    const auto& table = (trial % 2) ? dorn::intra_dequant(q) : dorn::inter_dequant(q);
    // DCs for pixel values up to about 500, where no product leaves 32 bits
    // (beyond, the integer transform wraps like the 32-bit one it is).
    int16_t coefs[64] = {};
    coefs[0] = int16_t(rng() % std::min<uint32_t>(2048, uint32_t((INT32_MAX / 8) / table[0])));
    // AC values of a few hundred pixel units at most, as real blocks hold.
    int count = int(rng() % 12), range = 240 / int(q + 1);
    for (int i = 0; i < count; ++i)
      coefs[1 + rng() % 63] = int16_t(int(rng() % unsigned(2 * range + 1)) - range);
    int32_t got[64];
    double want[64];
    dorn::inverse_transform(coefs, table, got);
    reference_transform(coefs, table, want);
    for (int i = 0; i < 64; ++i) {
      // Products cut to whole units of 1/2048 and the result cut to whole
      // pixels keep it within one pixel unit of the exact transform.
      ASSERT_LE(std::fabs(got[i] - want[i]), 1.0) << "trial " << trial << " at " << i;
    }
  }
}

TEST(DornTransform, HandComputedVectors) {
  // DC only, quantiser 0: ((D * 32) + 127) >> 8, an arithmetic shift. The
  // +127 (not +128) shows at D = 4 and 12; negative DCs round down.
  struct Flat {
    int dc;
    int want;
  };
  for (Flat c : {Flat{1024, 128}, Flat{4, 0}, Flat{12, 1}, Flat{8, 1}, Flat{-4, -1}, Flat{-1, 0},
                 Flat{-5, -1}}) {
    int16_t coefs[64] = {};
    coefs[0] = int16_t(c.dc);
    int32_t v[64];
    dorn::inverse_transform(coefs, dorn::intra_dequant(0), v);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(v[i], c.want) << "DC " << c.dc << " at " << i;
  }
  // Coefficient 1 (row 0, column 1) = 64 at quantiser 0: entry 90901, so
  // x1 = 2840 in every row; the row pass gives 2840, 2407, 1608, 565, -565,
  // -1608, -2407, -2840 (products cut to whole units), i.e. these pixels.
  int16_t coefs[64] = {};
  coefs[1] = 64;
  uint8_t out[64];
  dorn::write_intra_transform(out, 8, coefs, 0);
  const uint8_t row[8] = {11, 9, 6, 2, uint8_t(-2), uint8_t(-6), uint8_t(-9), uint8_t(-11)};
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], row[i % 8]) << i;
}

TEST(DornTransform, ThreeOutputFormsAgree) {
  int16_t coefs[64] = {};  // at pixel positions, as the output forms take them
  coefs[0] = 1500, coefs[1] = -40, coefs[2] = 25, coefs[9] = 60, coefs[63] = -7;
  int32_t v[64];
  dorn::inverse_transform_positions(coefs, dorn::intra_dequant(4), v);
  uint8_t one[8 * 8], two[16 * 16];
  dorn::write_intra_transform(one, 8, coefs, 4);
  dorn::write_intra_transform_doubled(two, 16, coefs, 4);
  bool some_above_255 = false;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(one[i], uint8_t(v[i]));  // low 8 bits, no clamping
    some_above_255 = some_above_255 || v[i] > 255;
    int y = i / 8, x = i % 8;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(two[(2 * y + dy) * 16 + 2 * x + dx], one[i]);
  }
  EXPECT_TRUE(some_above_255);  // the case the wrap is for
  int32_t w[64];
  dorn::inverse_transform_positions(coefs, dorn::inter_dequant(4), w);
  uint8_t pred[64], out[64];
  for (int i = 0; i < 64; ++i) pred[i] = uint8_t(i * 11);
  dorn::add_inter_transform(out, 8, coefs, 4, pred);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], uint8_t(pred[i] + w[i]));
}

TEST(DornTransform, DamagedCoefficientsStayDefined) {
  // Products that overflow 32 bits wrap (the sanitizers would catch any
  // undefined arithmetic here).
  int16_t coefs[64];
  for (int i = 0; i < 64; ++i) coefs[i] = int16_t(i % 2 ? 32767 : -32767);
  int32_t v[64];
  dorn::inverse_transform(coefs, dorn::intra_dequant(15), v);
  dorn::inverse_transform(coefs, dorn::inter_dequant(15), v);
  SUCCEED();
}

dorn::BitReader reader(const std::vector<uint8_t>& bytes) {
  return dorn::BitReader(bytes.data(), bytes.size(), 0);
}
uint64_t consumed(const dorn::BitReader& r) { return r.pos * 8 - r.count; }

TEST(DornCoefficients, HandWrittenPlanes) {
  struct Case {
    const char* name;
    std::vector<int> bits;
    std::vector<std::pair<int, int>> want;  // (coding index, value)
  };
  const Case cases[] = {
      {"no planes", {0, 0, 0, 0}, {}},
      // Three planes; in the plane for k = 2 the single entry (1, 3) is set
      // and reads two more bits 1, 1 and a clear sign: 4 + 3 = 7.
      {"k = 2",
       {1, 1, 0, 0, /*k2*/ 0, 0, 0, 1, 1, 1, 0, 0, 0, /*k1*/ 0, 0, 0, 0, 0, /*k0*/ 0, 0, 0, 0, 0},
       {{1, 7}}},
      // One plane: (4, 0) splits: positions 4..7 read as a group (4
      // significant and negative, 5 pending, 6 significant, 7 pending), then
      // the entry (8, 1) opens into four groups of which the one at 12 holds
      // a coefficient.
      {"groups",
       {1,
        0,
        0,
        0,
        /*(4,0)*/ 1,
        0,
        1,
        1,
        0,
        0,
        1,
        /*(8,1)*/ 1,
        /*(8,2)*/ 0,
        /*(24,0)*/ 0,
        /*(44,0)*/ 0,
        /*singles*/ 0,
        0,
        0,
        /*(12,2)*/ 1,
        0,
        0,
        1,
        1,
        1,
        /*(16,2)*/ 0,
        /*(20,2)*/ 0},
       {{4, -1}, {6, 1}, {12, 1}}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    for (int b : c.bits) w.put(unsigned(b), 1);
    w.put(0x5A5A, 16);  // what follows must stay unread
    auto bytes = w.finish_plane();
    auto r = reader(bytes);
    int16_t coefs[64];
    coefs[0] = 123;
    dorn::read_coefficients(r, coefs);
    std::array<int, 64> want{};
    want[0] = 123;
    for (auto [k, v] : c.want) want[size_t(k)] = v;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(coefs[k], want[size_t(k)]) << c.name << " at " << k;
    EXPECT_EQ(consumed(r), c.bits.size()) << c.name;
  }
}

TEST(DornCoefficients, RoundTripsThroughTheWriter) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 300; ++trial) {
    std::array<int, 64> c{};
    int count = int(rng() % 64);
    int top = 1 << (rng() % 15);
    for (int i = 0; i < count; ++i) {
      int m = int(rng() % unsigned(top));
      c[1 + rng() % 63] = rng() % 2 ? -m : m;
    }
    BitWriter w;
    write_coefficients(w, c);
    uint64_t bits = w.written;
    w.put(0x3C, 8);
    auto bytes = w.finish_plane();
    auto r = reader(bytes);
    int16_t got[64];
    got[0] = 0;
    dorn::read_coefficients(r, got);
    for (int k = 1; k < 64; ++k)
      ASSERT_EQ(got[k], c[size_t(k)]) << "trial " << trial << " at " << k;
    ASSERT_EQ(consumed(r), bits) << "trial " << trial;
    // The form the blocks use stores each value at its pixel position and
    // reads exactly the same bits; the DC stays where the caller put it.
    auto at_positions = reader(bytes);
    int16_t placed[64];
    placed[0] = 77;
    dorn::read_coefficients_at_positions(at_positions, placed);
    ASSERT_EQ(placed[0], 77) << "trial " << trial;
    for (int k = 1; k < 64; ++k)
      ASSERT_EQ(placed[kCodingOrder[k]], c[size_t(k)]) << "trial " << trial << " at " << k;
    ASSERT_EQ(consumed(at_positions), bits) << "trial " << trial;
  }
}

TEST(DornResidues, HandWrittenPlanesAndBudgets) {
  struct Case {
    const char* name;
    unsigned budget;
    std::vector<int> bits;
    std::vector<std::pair<int, int>> want;
  };
  const Case cases[] = {
      // c = 0: one plane of value 1. Budget 0 ends the reading as soon as
      // position 4 becomes significant (negative).
      {"budget 0", 0, {0, 0, 0, /*(4,0)*/ 1, /*4*/ 0, 1}, {{4, -1}}},
      // The same with room: 5 pending, 6 and 7 significant, then (8, 1)
      // and the rest clear; (0, 2) reads its group: 0 and 3 significant.
      {"budget 127",
       127,
       {0,
        0,
        0,
        /*(4,0)*/ 1,
        /*4*/ 0,
        1,
        /*5*/ 1,
        /*6*/ 0,
        0,
        /*7*/ 0,
        1,
        /*(8,1)*/ 0,
        /*(24,0)*/ 0,
        /*(44,0)*/ 0,
        /*(0,2)*/ 1,
        /*0*/ 0,
        0,
        /*1*/ 1,
        /*2*/ 1,
        /*3*/ 0,
        1},
       {{4, -1}, {6, 1}, {7, -1}, {0, 1}, {3, -1}}},
      // c = 1: the plane of 2 makes position 0 significant (update 1) and
      // leaves 1, 2 and 3 pending at the front; the plane of 1 grows
      // position 0 to 3 (update 2), passes 3 and 2, and ends with update 3,
      // position 1 becoming significant.
      {"growth",
       2,
       {1, 0, 0, /*k1*/ 0, 0, 0, /*(0,2)*/ 1, /*0*/ 0, 0, /*1 2 3*/ 1, 1, 1, /*k0: grow 0*/ 1,
        /*(3,3) (2,3)*/ 0, 0, /*(1,3)*/ 1, 0},
       {{0, 3}, {1, 1}}},
      // The same with budget 1 ends with the growth.
      {"growth ends it", 1, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    for (int b : c.bits) w.put(unsigned(b), 1);
    w.put(0xA5, 8);
    auto bytes = w.finish_plane();
    auto r = reader(bytes);
    int16_t res[64];
    dorn::read_residues(r, c.budget, res);
    std::array<int, 64> want{};
    for (auto [k, v] : c.want) want[size_t(k)] = v;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(res[k], want[size_t(k)]) << c.name << " at " << k;
    EXPECT_EQ(consumed(r), c.bits.size()) << c.name;
  }
}

TEST(DornResidues, RoundTripsThroughTheWriterUnderEveryBudget) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 400; ++trial) {
    std::array<int, 64> res{};
    int count = int(rng() % 40);
    int top = 1 << (rng() % 8);
    for (int i = 0; i < count; ++i) {
      int m = int(rng() % unsigned(top));
      res[rng() % 64] = rng() % 2 ? -m : m;
    }
    unsigned budget = rng() % 128;
    BitWriter w;
    auto want = write_residues(w, res, budget);
    uint64_t bits = w.written;
    w.put(0x77, 8);
    auto bytes = w.finish_plane();
    auto r = reader(bytes);
    int16_t got[64];
    dorn::read_residues(r, budget, got);
    for (int k = 0; k < 64; ++k)
      ASSERT_EQ(got[k], want[size_t(k)]) << "trial " << trial << " at " << k;
    ASSERT_EQ(consumed(r), bits) << "trial " << trial;
    auto at_positions = reader(bytes);
    int16_t placed[64];
    dorn::read_residues_at_positions(at_positions, budget, placed);
    for (int k = 0; k < 64; ++k)
      ASSERT_EQ(placed[kCodingOrder[k]], want[size_t(k)]) << "trial " << trial << " at " << k;
    ASSERT_EQ(consumed(at_positions), bits) << "trial " << trial;
  }
}

}  // namespace

// The vector form of the inverse transform gives the plain form's values on
// any block: sparse, dense, lone values in each place, and coefficients so
// large that the products wrap (damaged data).
TEST(DornTransform, VectorAndPlainFormsAgree) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t coefs[64] = {};
    const int kind = trial % 4;
    if (kind == 0) {
      coefs[trial / 4 % 64] = int16_t(int(rng() % 2001) - 1000);  // one value anywhere
    } else {
      const int count = kind == 1 ? 6 : kind == 2 ? 64 : 30;
      for (int i = 0; i < count; ++i) {
        const int range = kind == 3 ? 65536 : 512;
        coefs[rng() % 64] = int16_t(int(rng() % unsigned(range)) - range / 2);
      }
    }
    const dorn::DequantTable& table = trial % 2 ? dorn::intra_dequant(unsigned(trial % 16))
                                                : dorn::inter_dequant(unsigned(trial % 16));
    int32_t plain[64], vector[64];
    dorn::set_vector_transform(false);
    dorn::inverse_transform(coefs, table, plain);
    dorn::set_vector_transform(true);
    dorn::inverse_transform(coefs, table, vector);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(vector[i], plain[i]) << "trial " << trial << " place " << i;
  }
}
