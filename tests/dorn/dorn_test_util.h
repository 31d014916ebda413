// Opening builder files from memory or from a file, for the Dorn tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orxutil/dorn.h"
#include "support/dorn_builder.h"

namespace glint::test {

struct DornCloser {
  void operator()(Dorn* d) const { DornClose(d); }
};
using DornPtr = std::unique_ptr<Dorn, DornCloser>;

inline DornOpenOptions dorn_options() {
  DornOpenOptions o;
  DornDefaultOptions(&o);
  return o;
}

inline DornPtr open_dorn_memory(const std::vector<uint8_t>& bytes,
                                DornOpenOptions o = dorn_options()) {
  o.memory = bytes.data();
  o.memory_size = bytes.size();
  return DornPtr(DornOpen(&o));
}

inline DornPtr open_dorn_path(const std::string& path, DornOpenOptions o = dorn_options()) {
  o.path = path.c_str();
  return DornPtr(DornOpen(&o));
}

}  // namespace glint::test
