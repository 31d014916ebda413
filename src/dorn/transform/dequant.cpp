#include "dorn/transform/dequant.h"

#include <cmath>

namespace dorn {
namespace {

constexpr double kScale[16] = {1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0,  8.0 / 3.0, 7.0 / 2.0, 4.0,  5.0,
                               6.0, 8.0,       12.0,      17.0, 22.0,      28.0,      34.0, 44.0};

constexpr uint8_t kIntraWeights[64] = {
    16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,  //
    27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,  //
    29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,  //
    35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};

constexpr uint8_t kInterWeights[64] = {
    16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,  //
    21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,  //
    23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,  //
    25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33};

// Entries one above the rounded product, as (quantiser, position).
struct Bump {
  uint8_t q, pos;
};
constexpr Bump kIntraBumps[] = {
    {5, 33},  {6, 48},  {6, 53},  {7, 10},  {7, 21},  {7, 42},  {9, 8},   {9, 24},
    {9, 35},  {10, 25}, {10, 48}, {11, 2},  {11, 6},  {11, 20}, {11, 24}, {11, 28},
    {11, 33}, {11, 35}, {12, 37}, {12, 40}, {12, 51}, {12, 59}, {13, 2},  {13, 11},
    {13, 12}, {13, 20}, {13, 29}, {13, 31}, {13, 48}, {13, 60}, {14, 1},  {14, 10},
    {14, 11}, {14, 17}, {14, 18}, {14, 19}, {14, 21}, {14, 25}, {14, 26}, {14, 29},
    {14, 42}, {15, 21}, {15, 42}, {15, 44}, {15, 46}, {15, 48}};
constexpr Bump kInterBumps[] = {
    {0, 18},  {1, 27},  {3, 33},  {4, 34},  {7, 18},  {8, 33},  {9, 34},  {9, 61},
    {10, 3},  {10, 37}, {10, 40}, {11, 13}, {11, 16}, {11, 18}, {11, 20}, {11, 25},
    {11, 43}, {12, 14}, {12, 19}, {12, 26}, {12, 30}, {12, 33}, {13, 43}, {13, 48},
    {13, 49}, {14, 10}, {14, 19}, {14, 22}, {14, 26}, {14, 33}, {14, 54}, {15, 12},
    {15, 17}, {15, 22}, {15, 25}, {15, 27}, {15, 41}, {15, 55}};

struct Family {
  int32_t table[16][64];
};

template <size_t N>
Family build(const uint8_t (&weights)[64], const Bump (&bumps)[N]) {
  const double pi = std::acos(-1.0);
  double a[8];
  a[0] = 1.0;
  for (int k = 1; k < 8; ++k) a[k] = std::sqrt(2.0) * std::cos(k * pi / 16.0);
  Family f{};
  for (int q = 0; q < 16; ++q)
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v)
        f.table[q][u * 8 + v] =
            int32_t(std::lround(4096.0 * kScale[q] * a[u] * a[v] * weights[u * 8 + v]));
  for (const Bump& b : bumps) f.table[b.q][b.pos] += 1;
  return f;
}

const Family& intra_family() {
  static const Family f = build(kIntraWeights, kIntraBumps);
  return f;
}
const Family& inter_family() {
  static const Family f = build(kInterWeights, kInterBumps);
  return f;
}

}  // namespace

const DequantTable& intra_dequant(unsigned quantiser) {
  return intra_family().table[quantiser & 15];
}
const DequantTable& inter_dequant(unsigned quantiser) {
  return inter_family().table[quantiser & 15];
}

}  // namespace dorn
