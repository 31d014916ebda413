// The caller's side of the media input's limits (GFileSetLimits) and of
// the readers' descriptions (GFileDescribe).
#include <gtest/gtest.h>

#include <string>

#include "media/gfile_fixtures.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// Sets the limits for one test and puts the defaults back after it.
struct LimitsScope {
  // Filling size with sizeof the record is what lets GFileSetLimits accept it and return 1. A
  // shorter size is refused, as the end of the first test shows.
  LimitsScope(uint64_t pixels, uint64_t memory) {
    GFileLimits limits{};
    limits.size = sizeof limits;
    limits.max_pixels = pixels;
    limits.max_memory = memory;
    EXPECT_EQ(GFileSetLimits(&limits), 1);
  }
  // Zero for both limits, with only the size set, is the reset this scope relies on. The first
  // test checks that the default pixel and memory limits are in force at its start.
  ~LimitsScope() {
    GFileLimits defaults{};
    defaults.size = sizeof defaults;
    GFileSetLimits(&defaults);
  }
};

TEST(GFileLimits, AFrameOverALimitIsRefusedAtOpenNamingIt) {
  glint::test::TempDir dir;
  dir.write("clip.raw", test::raw_file(2, 8, 4, -40, 1));
  glint::test::FlicFile flic;
  flic.width = flic.height = 16384;
  flic.frames = {glint::test::FlicFrame{}};
  dir.write("huge.flc", flic.bytes());

  GFileLimits now{};
  now.size = sizeof now;
  GFileGetLimits(&now);
  EXPECT_EQ(now.max_pixels, GFILE_DEFAULT_MAX_PIXELS);
  EXPECT_EQ(now.max_memory, GFILE_DEFAULT_MAX_MEMORY);

  test::messages().clear();
  EXPECT_EQ(test::open_simple(dir.file("huge.flc"), 0, 0, 0, 0, 0, 0, 0, test::collect), nullptr);
  ASSERT_FALSE(test::messages().empty());
  // 16384 x 16384 is 268,435,456 pixels, above the default limit of 100,000,000 that the message
  // names.
  EXPECT_EQ(test::messages().back(), "2:" + dir.file("huge.flc") +
                                         ": a frame of 16384 x 16384 pixels is over the pixel "
                                         "limit of 100000000");
  {
    // The 8 x 4 clip is 32 pixels, so this limit is met exactly and the plain open must succeed.
    LimitsScope limits(32, 0);
    GFile* g = test::open_simple(dir.file("clip.raw"));
    EXPECT_NE(g, nullptr) << "exactly at the limit";
    GFileClose(g);
    // Scaling up past the limit is refused too.
    test::messages().clear();
    // Width and height of -2 double the source, as in the scaled-size cases. So 8 x 4 becomes 16 x
    // 8, which is 128 pixels and over the limit of 32.
    g = GFileOpen(dir.file("clip.raw").c_str(), 0, 0, 0, 0, 0, -2, -2, 0, 0, 0, 0, 0, 0, 0x10000, 0,
                  256, 0, 0, 0, nullptr, nullptr, test::collect);
    EXPECT_EQ(g, nullptr);
    EXPECT_NE(test::messages().back().find("16 x 8 pixels is over the pixel limit of 32"),
              std::string::npos)
        << test::messages().back();
  }
  {
    LimitsScope limits(0, 300);  // 8 x 4: 128 + 128 + 128 bytes of buffers
    test::messages().clear();
    // 384 bytes of buffers against a 300-byte limit must refuse the open.
    EXPECT_EQ(test::open_simple(dir.file("clip.raw"), 0, 0, 0, 0, 0, 0, 0, test::collect), nullptr);
    EXPECT_NE(test::messages().back().find("over the memory limit of 300 bytes"), std::string::npos)
        << test::messages().back();
  }
  GFileLimits wrong{};
  wrong.size = 4;
  EXPECT_EQ(GFileSetLimits(&wrong), 0);
  EXPECT_EQ(GFileSetLimits(nullptr), 0);
}

TEST(GFileDescribe, TheReaderTellsItsCoding) {
  glint::test::TempDir dir;
  dir.write("clip.raw", test::raw_file(2, 8, 4, -40, 1));
  GFile* g = test::open_simple(dir.file("clip.raw"));
  ASSERT_NE(g, nullptr);
  GFileDescription d{};
  d.size = sizeof d;
  // The raw reader describes itself as 8-bit palette frames with an empty sampling. The call
  // succeeds only while size matches the record, as the size of 8 below shows.
  EXPECT_EQ(GFileDescribe(g, &d), 1);
  EXPECT_STREQ(d.coding, "raw frames");
  EXPECT_EQ(d.bits, 8u);
  EXPECT_STREQ(d.colour, "palette");
  EXPECT_STREQ(d.sampling, "");
  d.size = 8;  // a caller built against a smaller record
  EXPECT_EQ(GFileDescribe(g, &d), 0);
  EXPECT_EQ(GFileDescribe(nullptr, &d), 0);
  GFileClose(g);
}

}  // namespace
}  // namespace media
