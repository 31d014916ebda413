// Where the media input tries QuickTime movies: with alpha wanted before
// the PNG reader, otherwise after the still images.
#include <gtest/gtest.h>

#include "media/gfile_fixtures.h"
#include "qt_test_support.h"

namespace {

using namespace qtbuild;
using namespace qttest;

// `clip` without an extension, with clip.png and (or not) clip.mov beside
// it: the movie wins only with alpha wanted; without the movie the PNG
// opens either way.
TEST(QtDetection, MoviesComeBeforePngOnlyWhenAlphaIsWanted) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  const struct {
    bool movie, alpha;
    uint32_t kind;
  } cases[] = {{true, true, GFILE_KIND_QUICKTIME},
               {true, false, GFILE_KIND_PNG},
               {false, true, GFILE_KIND_PNG},
               {false, false, GFILE_KIND_PNG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.movie) + std::to_string(c.alpha));
    glint::test::TempDir dir;
    ASSERT_EQ(
        std::system(
            ("convert -size 3x2 xc:'rgba(10,20,30,0.5)' PNG32:" + dir.file("clip.png")).c_str()),
        0);
    if (c.movie) {
      const MovieTrack t{"vide", video_entry("raw ", 2, 2, 32), 10, 10, {10}, {Bytes(16, 0x40)}};
      write_movie(dir, "clip.mov", movie({t}));
    }
    GFile* g = media::test::open_simple(dir.file("clip"), c.alpha ? GFILE_ALPHA : 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, c.kind);
    GFileClose(g);
  }
}

}  // namespace
