// PackBits: a header byte n, then n + 1 literal bytes (n 0 to 127) or one
// byte repeated 1 - n times (n -1 to -127); -128 is skipped.
#include <cstring>

#include "image/tiff/tiff_codecs.h"

namespace image::tiff {

Decode packbits_decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
  size_t i = 0, o = 0;
  while (o < out.size()) {
    if (i >= in.size()) return Decode::corrupt;
    const int8_t n = int8_t(in[i++]);
    if (n >= 0) {
      size_t count = size_t(n) + 1;
      bool short_data = false;
      if (count > in.size() - i) {
        count = in.size() - i;
        short_data = true;
      }
      if (count > out.size() - o) count = out.size() - o;
      std::memcpy(out.data() + o, in.data() + i, count);
      i += count;
      o += count;
      if (short_data && o < out.size()) return Decode::corrupt;
    } else if (n != -128) {
      if (i >= in.size()) return Decode::corrupt;
      size_t count = size_t(1 - n);
      if (count > out.size() - o) count = out.size() - o;
      std::memset(out.data() + o, in[i++], count);
      o += count;
    }
  }
  return Decode::ok;
}

void packbits_encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    // A run of 3 or more equal bytes becomes a repeat; shorter runs join the
    // literal that surrounds them.
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 3 || (run == 2 && i + run == n)) {
      out.push_back(uint8_t(int8_t(1 - int(run))));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, count = 0;
    while (i < n && count < 128) {
      if (i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      ++i;
      ++count;
    }
    out.push_back(uint8_t(count - 1));
    out.insert(out.end(), in.begin() + ptrdiff_t(start), in.begin() + ptrdiff_t(start + count));
  }
}

}  // namespace image::tiff
