// Helpers for the QuickTime reader's tests: an opened movie, its frames as
// RGBx and its whole sound.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "media/quicktime/qt_reader.h"
#include "support/qt_builder.h"
#include "support/temp_dir.h"

namespace qttest {

using qtbuild::Bytes;
using namespace media::qt;

struct Opened {
  QtFile* file = nullptr;
  QtError error = QtError::none;
  explicit Opened(const std::string& path) { file = qt_open(path, QuickTimeLimits{}, error); }
  ~Opened() { qt_close(file); }
};

// Frame `n` as top-down RGBx.
inline Bytes frame_rgbx(QtFile* f, uint32_t n) {
  const uint8_t* p = nullptr;
  uint32_t bytes = 0;
  EXPECT_TRUE(qt_read_frame(f, n, p, bytes)) << n;
  const VideoInfo* v = qt_video(f);
  Bytes out;
  for (size_t k = 0; k < size_t(v->width) * v->height; ++k)
    out.insert(out.end(), {p[4 * k + 2], p[4 * k + 1], p[4 * k], 0});
  return out;
}

inline Bytes sound_all(QtFile* f, size_t piece) {
  Bytes out(piece), all;
  size_t n;
  while ((n = qt_read_sound(f, all.size(), out.data(), piece)) > 0)
    all.insert(all.end(), out.begin(), out.begin() + n);
  return all;
}

// Writes `movie` as `name` in `dir` and returns its path.
inline std::string write_movie(glint::test::TempDir& dir, const std::string& name,
                               const Bytes& movie) {
  dir.write(name, std::string(movie.begin(), movie.end()));
  return dir.file(name);
}

}  // namespace qttest
