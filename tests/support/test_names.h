// Readable names for the cases of a parameterised test: GoogleTest names a
// case by its index unless told otherwise, and prints a struct parameter as
// its raw bytes. `case_name(index, text)` gives "3_COMPUTE_X_7_2": the index
// keeps names unique, the text (letters and digits, the rest folded into
// single underscores, cut at 40 characters) says which case failed.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace glint::test {

inline std::string case_name(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  bool gap = true;
  for (const char c : text) {
    if (name.size() >= 44) break;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

}  // namespace glint::test
