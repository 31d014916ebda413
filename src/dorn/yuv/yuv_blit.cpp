#include "dorn/yuv/yuv_blit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "dorn/yuv/yuv_tables.h"
#include "orxutil/dorn.h"

namespace dorn::yuv {

namespace {

// One 8.8 sum (rounding bias included) to a byte.
inline uint32_t clamp_byte(int32_t sum) { return uint32_t(std::clamp(sum >> 8, 0, 255)); }

struct Scratch {
  std::vector<int32_t> chroma;   // r, g, b terms, one row of each
  std::vector<uint8_t> doubled;  // one converted row before widening
};

thread_local Scratch scratch;

void widen(uint8_t* out, const uint8_t* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(out + 8 * size_t(i), in + 4 * size_t(i), 4);
    std::memcpy(out + 8 * size_t(i) + 4, in + 4 * size_t(i), 4);
  }
}

}  // namespace

// Each chrominance sample's terms are looked up once and written for both
// of its columns.
void expand_chroma(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                   int32_t* g, int32_t* b) noexcept {
  const Tables& t = tables();
  auto put = [&](uint32_t i, uint32_t count) {
    const uint32_t c = (sx + i) >> 1;
    const int32_t rc = t.rv[v[c]] + 128, gc = t.gu[u[c]] + t.gv[v[c]] + 128, bc = t.bu[u[c]] + 128;
    for (uint32_t k = i; k < i + count; ++k) r[k] = rc, g[k] = gc, b[k] = bc;
  };
  uint32_t i = 0;
  if ((sx & 1) && n > 0) put(i++, 1);  // a start in the middle of a pair
  for (; i + 2 <= n; i += 2) put(i, 2);
  if (i < n) put(i, 1);
}

void convert_row(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                 const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept {
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t yc = std::clamp(int32_t(y[i]), 16, 235);
    const int32_t luma = fixed_term(kFactorY, yc - 16);
    const uint32_t a = alpha ? alpha[i] : 0;
    const uint32_t pixel = clamp_byte(luma + b_add[i]) | clamp_byte(luma + g_add[i]) << 8 |
                           clamp_byte(luma + r_add[i]) << 16 | a << 24;
    // Whole pixels at the address given, whatever its alignment.
    std::memcpy(out + 4 * size_t(i), &pixel, 4);
  }
}

bool blit(const Source& s, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h, uint8_t* first,
          ptrdiff_t pitch, uint32_t mode) noexcept {
  if (sx >= s.width || sy >= s.height) return true;
  w = std::min(w, s.width - sx);
  h = std::min(h, s.height - sy);
  if (w == 0 || h == 0) return true;
  const bool wide = doubled_width(1, mode) == 2;
  const bool twice = doubled_height(1, mode) == 2;
  const bool gaps = mode == 6;  // every second row only
  try {
    scratch.chroma.resize(3 * size_t(w));
    if (wide) scratch.doubled.resize(4 * size_t(w));
  } catch (const std::bad_alloc&) {
    return false;
  }
  int32_t* r = scratch.chroma.data();
  int32_t* g = r + w;
  int32_t* b = g + w;
  const size_t out_row_bytes = 4 * size_t(w) * (wide ? 2 : 1);
  uint32_t chroma_row = UINT32_MAX;
  for (uint32_t j = 0; j < h; ++j) {
    const uint32_t row = sy + j;
    if (row / 2 != chroma_row) {
      chroma_row = row / 2;
      expand_chroma_fast(s.u + ptrdiff_t(chroma_row) * s.uv_pitch,
                         s.v + ptrdiff_t(chroma_row) * s.uv_pitch, sx, w, r, g, b);
    }
    const uint8_t* y = s.y + ptrdiff_t(row) * s.y_pitch + sx;
    const uint8_t* a = s.alpha ? s.alpha + ptrdiff_t(row) * s.alpha_pitch + sx : nullptr;
    uint8_t* out = first + ptrdiff_t(j) * (twice ? 2 : 1) * pitch;
    if (wide) {
      convert_row_fast(scratch.doubled.data(), y, a, r, g, b, w);
      widen(out, scratch.doubled.data(), w);
    } else {
      convert_row_fast(out, y, a, r, g, b, w);
    }
    // Converted once, copied to the repeated row.
    if (twice && !gaps) std::memcpy(out + pitch, out, out_row_bytes);
  }
  return true;
}

}  // namespace dorn::yuv

namespace {

std::atomic<int32_t> current_format{-1};

dorn::yuv::Source source_of(const YUVPlanes* planes, uint32_t plane_width, uint32_t plane_height) {
  dorn::yuv::Source s;
  s.y = planes->y;
  s.u = planes->u;
  s.v = planes->v;
  s.y_pitch = planes->y_pitch;
  s.uv_pitch = planes->uv_pitch;
  s.width = plane_width;
  s.height = plane_height;
  return s;
}

uint8_t* first_pixel(void* destination, int32_t x, int32_t y, int32_t pitch) {
  return static_cast<uint8_t*>(destination) + 4 * ptrdiff_t(x) + ptrdiff_t(pitch) * y;
}

}  // namespace

extern "C" ORX_API void YUV_init(int32_t format) {
  // The tables are constant; only the format is remembered. The exported
  // blitters write 32-bit pixels whatever it says.
  if (format == -1) return;
  current_format = format;
}

extern "C" ORX_API void YUV_blit_32bpp(void* destination, int32_t x, int32_t y, int32_t pitch,
                                       const YUVPlanes* planes, uint32_t source_x,
                                       uint32_t source_y, uint32_t width, uint32_t height,
                                       uint32_t plane_width, uint32_t plane_height,
                                       uint32_t flags) {
  if (!destination || !planes || !planes->y || !planes->u || !planes->v) return;
  YUV_init(int32_t(flags & 15));
  dorn::yuv::blit(source_of(planes, plane_width, plane_height), source_x, source_y, width, height,
                  first_pixel(destination, x, y, pitch), pitch, (flags >> 28) & 7);
}

extern "C" ORX_API void YUV_blit_32abpp(void* destination, int32_t x, int32_t y, int32_t pitch,
                                        const YUVPlanes* planes, uint32_t source_x,
                                        uint32_t source_y, uint32_t width, uint32_t height,
                                        uint32_t plane_width, uint32_t plane_height,
                                        const uint8_t* alpha, int32_t alpha_pitch, uint32_t flags) {
  if (!destination || !planes || !planes->y || !planes->u || !planes->v) return;
  YUV_init(int32_t(flags & 15));
  dorn::yuv::Source s = source_of(planes, plane_width, plane_height);
  s.alpha = alpha;
  s.alpha_pitch = alpha_pitch;
  dorn::yuv::blit(s, source_x, source_y, width, height, first_pixel(destination, x, y, pitch),
                  pitch, (flags >> 28) & 7);
}
