// Separable resampling with a cubic, triangle or box filter. Every target
// byte is the sum, in double precision, of its column's vertical taps over
// the horizontally filtered source rows, exactly as if each target column
// were filtered on its own; here each filtered source row is computed once
// and kept in a small ring of slots while the target rows that need it are
// summed, which gives the same sums in the same order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/input/picture_chain.h"

namespace media {
namespace {

constexpr double kSupport[3] = {2.0, 1.0, 0.5};

int clamp_filter(int filter) { return filter >= 0 && filter <= 2 ? filter : 0; }

// Indices outside the picture are reflected back into it: -1 is 1, n is
// n - 2. For supports wider than the picture the remainder keeps the
// reflection inside.
int32_t mirror(int64_t j, int64_t n) {
  if (j < 0)
    j = -j;
  else if (j > n - 1)
    j = n - (j - n + 1) - 1;
  j %= n;
  if (j < 0) j += n;
  return static_cast<int32_t>(j);
}

// The rounding of a filtered sum into a byte. Adding and taking away 1.5 x
// 2^52 rounds a double below 2^51 to an integer, ties to even, in the
// default rounding mode: the same as lrint without the library call.
inline uint8_t to_byte(double sum) {
  if (sum <= 0.0) return 0;
  if (sum >= 254.5) return 255;
  constexpr double kRound = 6755399441055744.0;
  const double biased = sum + 0.499999;
  return static_cast<uint8_t>(static_cast<int32_t>((biased + kRound) - kRound));
}

// One source row as 4 doubles per pixel: bytes blue, green, red, alpha.
void unpack_row(const FrameView& in, int32_t y, double* out) {
  const uint8_t* row = in.first + ptrdiff_t(y) * in.stride;
  if (in.bits == 32) {
    for (int32_t i = 0; i < in.width * 4; ++i) out[i] = row[i];
  } else if (in.bits == 24) {
    for (int32_t x = 0; x < in.width; ++x) {
      out[4 * x] = row[3 * x];
      out[4 * x + 1] = row[3 * x + 1];
      out[4 * x + 2] = row[3 * x + 2];
      out[4 * x + 3] = 0.0;
    }
  } else {
    for (int32_t x = 0; x < in.width; ++x) {
      const uint32_t v = read_pixel(in, x, y);
      for (int k = 0; k < 4; ++k) out[4 * x + k] = double((v >> (8 * k)) & 255);
    }
  }
}

void filter_row(const ResampleAxis& axis, const double* source, int32_t target_width, double* out) {
  const uint32_t* first = axis.first.data();
  const uint32_t* count = axis.count.data();
  const int32_t* taps = axis.source.data();
  const double* weights = axis.weight.data();
  for (int32_t x = 0; x < target_width; ++x) {
    const uint32_t begin = first[x];
    const uint32_t end = begin + count[x];
    const double* p = source + 4 * ptrdiff_t(taps[begin]);
    double w = weights[begin];
    double s0 = w * p[0], s1 = w * p[1], s2 = w * p[2], s3 = w * p[3];
    for (uint32_t t = begin + 1; t < end; ++t) {
      p = source + 4 * ptrdiff_t(taps[t]);
      w = weights[t];
      s0 += w * p[0];
      s1 += w * p[1];
      s2 += w * p[2];
      s3 += w * p[3];
    }
    out[4 * x] = s0;
    out[4 * x + 1] = s1;
    out[4 * x + 2] = s2;
    out[4 * x + 3] = s3;
  }
}

}  // namespace

double resample_kernel(int filter, double f) {
  const double a = std::fabs(f);
  switch (clamp_filter(filter)) {
    case 1:
      return a < 1.0 ? 1.0 - a : 0.0;
    case 2:
      return f > -0.5 && f <= 0.5 ? 1.0 : 0.0;
    default:
      // The cubic with B = C = 1/3.
      if (a < 1.0) return 7.0 / 6.0 * a * a * a - 2.0 * a * a + 8.0 / 9.0;
      if (a < 2.0) return -7.0 / 18.0 * a * a * a + 2.0 * a * a - 10.0 / 3.0 * a + 16.0 / 9.0;
      return 0.0;
  }
}

ResampleAxis resample_axis(int filter, int32_t source, int32_t target) {
  filter = clamp_filter(filter);
  ResampleAxis axis;
  if (source < 1 || target < 1) return axis;
  // First and last pixel centres line up.
  const double g = source == 1 || target == 1 ? double(target) / double(source)
                                              : double(target - 1) / double(source - 1);
  const bool shrinking = g < 1.0;
  const double support = shrinking ? kSupport[filter] / g : kSupport[filter];
  axis.first.resize(size_t(target));
  axis.count.resize(size_t(target));
  std::vector<double> weights;
  std::vector<int32_t> sources;
  for (int32_t i = 0; i < target; ++i) {
    const double c = double(i) / g;
    const int64_t low = int64_t(std::ceil(c - support));
    const int64_t high = int64_t(std::floor(c + support));
    weights.clear();
    sources.clear();
    double sum = 0.0;
    for (int64_t j = low; j <= high; ++j) {
      const double w = shrinking ? g * resample_kernel(filter, g * (c - double(j)))
                                 : resample_kernel(filter, c - double(j));
      sum += w;
      weights.push_back(w);
      sources.push_back(mirror(j, source));
    }
    axis.first[size_t(i)] = uint32_t(axis.source.size());
    if (sum == 0.0 || !std::isfinite(sum)) {
      // No tap reaches this pixel (only rounding at a support's edge can
      // do that): the nearest source pixel stands in, rather than a
      // division by zero.
      axis.source.push_back(mirror(std::llround(c), source));
      axis.weight.push_back(1.0);
      axis.count[size_t(i)] = 1;
      continue;
    }
    uint32_t kept = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
      // A zero weight adds nothing to any sum: leaving it out changes no bit.
      if (weights[k] == 0.0) continue;
      axis.source.push_back(sources[k]);
      axis.weight.push_back(weights[k] / sum);
      ++kept;
    }
    axis.count[size_t(i)] = kept;
  }
  return axis;
}

void resampler_prepare(std::unique_ptr<Resampler>& resampler, int filter, int32_t source_width,
                       int32_t source_height, int32_t target_width, int32_t target_height) {
  filter = clamp_filter(filter);
  if (resampler && resampler->filter == filter && resampler->source_width == source_width &&
      resampler->source_height == source_height && resampler->target_width == target_width &&
      resampler->target_height == target_height)
    return;
  auto built = std::make_unique<Resampler>();
  built->filter = filter;
  built->source_width = source_width;
  built->source_height = source_height;
  built->target_width = target_width;
  built->target_height = target_height;
  built->horizontal = resample_axis(filter, source_width, target_width);
  built->vertical = resample_axis(filter, source_height, target_height);
  // Every target row's source rows lie within a window no wider than this,
  // so rows one slot apart modulo the slot count never evict each other.
  int32_t window = 1;
  const ResampleAxis& v = built->vertical;
  for (size_t i = 0; i < v.first.size(); ++i) {
    const auto begin = v.source.begin() + v.first[i];
    const auto [low, high] = std::minmax_element(begin, begin + v.count[i]);
    window = std::max(window, *high - *low + 1);
  }
  built->line_slots = std::min(window, std::max(source_height, 1));
  resampler = std::move(built);
}

void resample(const Resampler& r, const FrameView& in, uint8_t* out) {
  const int32_t tw = r.target_width;
  const int32_t th = r.target_height;
  if (tw < 1 || th < 1 || r.source_width < 1 || r.source_height < 1) return;
  FrameView source = in;
  source.width = r.source_width;
  source.height = r.source_height;
  ResampleScratch& s = r.scratch;
  const size_t line_size = size_t(tw) * 4;
  const int32_t slots = std::max(r.line_slots, 1);
  s.source_row.resize(size_t(r.source_width) * 4);
  s.lines.resize(size_t(slots) * line_size);
  s.line_row.assign(size_t(slots), -1);
  s.sums.resize(line_size);
  double* sums = s.sums.data();
  const ResampleAxis& v = r.vertical;
  for (int32_t y = 0; y < th; ++y) {
    const uint32_t begin = v.first[size_t(y)];
    const uint32_t end = begin + v.count[size_t(y)];
    for (uint32_t t = begin; t < end; ++t) {
      const int32_t row = v.source[t];
      const size_t slot = size_t(row % slots);
      if (s.line_row[slot] == row) continue;
      unpack_row(source, row, s.source_row.data());
      filter_row(r.horizontal, s.source_row.data(), tw, s.lines.data() + slot * line_size);
      s.line_row[slot] = row;
    }
    // The same order of additions per byte as one column at a time.
    {
      const double* line = s.lines.data() + size_t(v.source[begin] % slots) * line_size;
      const double w = v.weight[begin];
      for (size_t i = 0; i < line_size; ++i) sums[i] = w * line[i];
    }
    for (uint32_t t = begin + 1; t < end; ++t) {
      const double* line = s.lines.data() + size_t(v.source[t] % slots) * line_size;
      const double w = v.weight[t];
      for (size_t i = 0; i < line_size; ++i) sums[i] += w * line[i];
    }
    uint8_t* target = out + size_t(y) * line_size;
    for (size_t i = 0; i < line_size; ++i) target[i] = to_byte(sums[i]);
  }
}

}  // namespace media
