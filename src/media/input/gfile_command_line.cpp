// The conversion tools' input switches, read out of a command line into the
// values that GFileOpen and GFileGet take.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "orxutil/gfile.h"

namespace {

constexpr size_t kTextBytes = 256;

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// "/(" and "/)": a negative fraction is a scale, kept as per mille below
// -1000 (-0.5 is -1500, half size; -2 is -3000, double size), except -1,
// which stays as it is (the source size, or the aspect ratio).
int32_t size_value(char* line, int letter) {
  int32_t a = 0, b = 1;
  GetSwitchFractional(line, letter, &a, &b, 0, 1);
  if (a == 0 || b == 0) return 0;
  if ((a < 0 || b < 0) && int64_t(b) != -int64_t(a)) return saturate(int64_t(a) * 1000 / b - 1000);
  return saturate(int64_t(a) / b);
}

int64_t gcd64(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// "/F" and "/A": a positive fraction is a rate; a negative one is a frame
// period, in 10-microsecond units below -1500 and in milliseconds above.
void rate_value(char* line, int letter, int32_t* numerator, int32_t* denominator) {
  int32_t a = 0, b = 0;
  GetSwitchFractional(line, letter, &a, &b, 0, 0);
  if (b != 0 && a < 0) {
    const int64_t top = std::llabs(int64_t(a)), bottom = std::llabs(int64_t(b));
    // a / b < -1500, with b of either sign.
    const bool ten_microseconds = top > 1500 * bottom;
    int64_t num = bottom * (ten_microseconds ? 100000 : 1000);
    int64_t den = top;
    const int64_t divisor = gcd64(num, den);
    num /= divisor;
    den /= divisor;
    // Periods given with many decimals can leave more than 32 bits even
    // reduced: keep the rate as close as 32 bits allow.
    if (num > INT32_MAX || den > INT32_MAX) {
      while (num > INT32_MAX || den > INT32_MAX) {
        num /= 2;
        den = std::max<int64_t>(den / 2, 1);
      }
      const int64_t again = gcd64(num, den);
      num /= again;
      den /= again;
    }
    a = int32_t(std::max<int64_t>(num, 1));
    b = int32_t(den);
  }
  *numerator = a;
  *denominator = b;
}

uint32_t z_flags(int32_t n) {
  uint32_t flags = 0;
  if (n >= 1000) {
    flags |= GFILE_ALPHA;
    n %= 1000;
  }
  if (n >= 100 && n <= 199) {
    flags |= GFILE_FILTER_TRIANGLE;
    n -= 100;
  } else if (n >= 200) {
    flags |= GFILE_FILTER_BOX;
    n %= 200;
  }
  return flags | (uint32_t(n) & GFILE_8BIT_MASK);
}

uint32_t field_flags(int32_t n) {
  uint32_t flags = 0;
  if ((n & 7) == 1) flags |= GFILE_DEINTERLACE_1;
  if ((n & 7) == 2) flags |= GFILE_DEINTERLACE_2;
  if (n & 8) flags |= GFILE_DEINTERLACE_BLEND;
  return flags;
}

void number(char* line, int letter, int32_t* out, int32_t default_value) {
  if (out != nullptr) *out = GetSwitchNum(line, letter, default_value);
}

// "/&": the value goes into a buffer of 256 bytes, cut to fit.
void text_value(char* line, char* text) {
  const size_t length = line ? std::strlen(line) : 0;
  char* value = new (std::nothrow) char[length + 1];
  if (value == nullptr) {
    text[0] = '\0';
    return;
  }
  GetSwitchStr(line, '&', value, "");
  const size_t kept = std::min(std::strlen(value), kTextBytes - 1);
  std::memcpy(text, value, kept);
  text[kept] = '\0';
  delete[] value;
}

}  // namespace

extern "C" ORX_API void GFileCommandLine(
    char* command_line, uint32_t* flags, int32_t* read_rate_num, int32_t* read_rate_den,
    int32_t* output_rate_num, int32_t* output_rate_den, int32_t* median, int32_t* blur,
    int32_t* contrast, int32_t* brightness, float* gamma, int32_t* black_level,
    int32_t* output_width, int32_t* output_height, int32_t* place_x, int32_t* place_y,
    int32_t* canvas_width, int32_t* canvas_height, int32_t* first_frame, int32_t* last_frame,
    int32_t* frames_per_palette, int32_t* palette_first, int32_t* palette_size,
    int32_t* number_dollar, int32_t* number_d, int32_t* number_t, char* text) {
  char* line = command_line;
  // The text first, so that a quoted text holding something like "/S5"
  // is not mistaken for switches.
  if (text != nullptr) text_value(line, text);
  if (flags != nullptr) {
    *flags = z_flags(GetSwitchNum(line, 'Z', 0)) | field_flags(GetSwitchNum(line, ';', 0));
    // "/R" goes beyond the classic switches: the refined palette.
    if (GetSwitch(line, 'R')) *flags |= GFILE_REFINE_PALETTE;
  }
  if (read_rate_num != nullptr && read_rate_den != nullptr)
    rate_value(line, 'F', read_rate_num, read_rate_den);
  if (output_rate_num != nullptr && output_rate_den != nullptr)
    rate_value(line, 'A', output_rate_num, output_rate_den);
  number(line, '~', median, 0);
  number(line, ':', blur, 0);
  number(line, '{', contrast, 0);
  number(line, '[', brightness, 100);
  if (gamma != nullptr) {
    int32_t a = 1, b = 1;
    GetSwitchFractional(line, ']', &a, &b, 1, 1);
    *gamma = float(double(a) / double(b == 0 ? 1 : b));
  }
  number(line, '}', black_level, 0);
  if (output_width != nullptr) *output_width = size_value(line, '(');
  if (output_height != nullptr) *output_height = size_value(line, ')');
  number(line, 'X', place_x, 0);
  number(line, 'Y', place_y, 0);
  number(line, 'W', canvas_width, 0);
  number(line, 'H', canvas_height, 0);
  number(line, 'S', first_frame, 0);
  number(line, 'E', last_frame, 0);
  if (frames_per_palette != nullptr) {
    const int32_t n = GetSwitchNum(line, 'U', -1);
    // 0, negative numbers and anything above 65536 mean "every 65536".
    *frames_per_palette = n < 1 || n > 65536 ? 65536 : n;
  }
  // The size first: the first entry's default and limit depend on it.
  int32_t size = 256;
  if (palette_size != nullptr) {
    size = GetSwitchNum(line, 'Q', 256);
    // A size of 0 or less would name no entries at all: the whole palette.
    if (size < 1 || size > 256) size = 256;
    *palette_size = size;
  }
  if (palette_first != nullptr) {
    int32_t first = GetSwitchNum(line, 'I', (256 - size) / 2);
    if (int64_t(first) + size > 256) first = 256 - size;
    *palette_first = std::max(first, 0);
  }
  number(line, '$', number_dollar, 0);
  number(line, 'D', number_d, 0);
  number(line, 'T', number_t, 0);
}
