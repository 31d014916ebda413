// Copying the shown planes into a caller's buffer of 32-bit pixels:
// clipping, bottom-up buffers and the doubling mode.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "dorn/dorn_record.h"
#include "dorn/yuv/yuv_blit.h"

namespace dorn {

namespace {

struct Span1 {
  int64_t begin, end;  // picture coordinates, clipped
};

// The part of [0, size) of the picture that lands inside [0, limit) of the
// buffer when the picture starts at `at`.
Span1 clip(int64_t at, uint64_t size, uint64_t limit) {
  const int64_t begin = std::max<int64_t>(0, -at);
  const int64_t end = std::min<int64_t>(int64_t(size), int64_t(limit) - at);
  return {begin, std::max(begin, end)};
}

thread_local std::vector<uint8_t> edge_scratch;

}  // namespace

uint32_t copy_to_buffer(DornRecord& r, uint8_t* buffer, int32_t pitch, uint32_t buffer_width,
                        uint32_t buffer_height, int32_t x, int32_t y, uint32_t flags) {
  const Dorn& p = r.pub;
  const Span1 cols = clip(x, p.width, buffer_width);
  const Span1 rows = clip(y, p.height, buffer_height);
  if (cols.begin == cols.end || rows.begin == rows.end) return 0;
  // Bottom-up: the top row is the buffer's last.
  uint8_t* top = pitch < 0 ? buffer + int64_t(buffer_height - 1) * -int64_t(pitch) : buffer;
  const PlaneSet& set = r.sets[r.shown];
  yuv::Source source;
  source.y = set.luma;
  source.u = set.chroma_u;
  source.v = set.chroma_v;
  source.y_pitch = r.pitch;
  source.uv_pitch = r.pitch / 2;
  source.width = p.plane_width;
  source.height = p.plane_height;
  if ((flags & DORN_COPY_ALPHA) && set.alpha) {
    source.alpha = set.alpha;
    source.alpha_pitch = r.pitch;
  }
  const int fx = yuv::doubled_width(1, r.mode) == 2 ? 2 : 1;
  const int fy = yuv::doubled_height(1, r.mode) == 2 ? 2 : 1;
  // Whole source pixels covering the clipped picture.
  const int64_t sx0 = cols.begin / fx, sx1 = (cols.end + fx - 1) / fx;
  const int64_t sy0 = rows.begin / fy, sy1 = (rows.end + fy - 1) / fy;
  auto at = [&](int64_t px, int64_t py) {
    return top + (int64_t(y) + py) * int64_t(pitch) + 4 * (int64_t(x) + px);
  };
  const bool aligned =
      cols.begin % fx == 0 && cols.end % fx == 0 && rows.begin % fy == 0 && rows.end % fy == 0;
  if (aligned) {
    yuv::blit(source, uint32_t(sx0), uint32_t(sy0), uint32_t(sx1 - sx0), uint32_t(sy1 - sy0),
              at(cols.begin, rows.begin), pitch, r.mode);
    return uint32_t(rows.end - rows.begin);
  }
  // A doubled pixel cut by the edge: convert the covering source pixels
  // into scratch and copy the part that shows.
  const int64_t scratch_w = (sx1 - sx0) * fx, scratch_h = (sy1 - sy0) * fy;
  const ptrdiff_t scratch_pitch = ptrdiff_t(4 * scratch_w);
  try {
    edge_scratch.resize(size_t(scratch_pitch * scratch_h));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  yuv::blit(source, uint32_t(sx0), uint32_t(sy0), uint32_t(sx1 - sx0), uint32_t(sy1 - sy0),
            edge_scratch.data(), scratch_pitch, r.mode);
  const int64_t skip_x = cols.begin - sx0 * fx, skip_y = rows.begin - sy0 * fy;
  for (int64_t py = rows.begin; py < rows.end; ++py)
    std::memcpy(at(cols.begin, py),
                edge_scratch.data() + (py - rows.begin + skip_y) * scratch_pitch + 4 * skip_x,
                size_t(4 * (cols.end - cols.begin)));
  return uint32_t(rows.end - rows.begin);
}

}  // namespace dorn

extern "C" ORX_API uint32_t DornCopyToBuffer(Dorn* dorn, void* buffer, int32_t pitch,
                                             uint32_t buffer_width, uint32_t buffer_height,
                                             int32_t x, int32_t y, uint32_t flags) {
  if (!dorn || !buffer || buffer_width == 0 || buffer_height == 0) return 0;
  try {
    return dorn::copy_to_buffer(*dorn::record_of(dorn), static_cast<uint8_t*>(buffer), pitch,
                                buffer_width, buffer_height, x, y, flags);
  } catch (...) {
    return 0;
  }
}
