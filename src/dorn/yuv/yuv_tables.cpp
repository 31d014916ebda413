#include "dorn/yuv/yuv_tables.h"

namespace dorn::yuv {

namespace {

constexpr Tables make_tables() {
  Tables t;
  for (int32_t i = 0; i < 256; ++i) {
    t.y[size_t(i)] = luma_term(i);
    t.rv[size_t(i)] = fixed_term(kFactorRV, i - 128);
    t.gu[size_t(i)] = fixed_term(-kFactorGU, i - 128);
    t.gv[size_t(i)] = fixed_term(-kFactorGV, i - 128);
    t.bu[size_t(i)] = fixed_term(kFactorBU, i - 128);
  }
  return t;
}

// Made by the compiler: "built once per process" costs nothing at run time
// and no thread can see them half made.
constexpr Tables kTables = make_tables();

}  // namespace

const Tables& tables() { return kTables; }

}  // namespace dorn::yuv
