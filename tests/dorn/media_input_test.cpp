// Dorn files through the media input: detected by content and by the
// default extension, reported with their doubled size, rate and sound,
// delivered as 32-bit frames.
#include <gtest/gtest.h>

#include <cstring>

#include "orxutil/dorn.h"
#include "orxutil/gfile.h"
#include "support/dorn_builder.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

GFile* open_input(const std::string& name, uint32_t flags = 0) {
  return GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000, 0, 256, 0, 0,
                   0, nullptr, nullptr, nullptr);
}

TEST(DornMediaInput, OpensDetectsAndDeliversFrames) {
  TempDir dir;
  DornFile file;
  file.width = 20;
  file.height = 10;
  file.rate_num = 30000;
  file.rate_den = 1001;
  file.video_flags = 4u << 28;  // both sides doubled
  file.frames.resize(4);
  file.tracks = {{100, 0, 0}, {4096, DORN_AUDIO_DCT | 22050, 1}};
  dir.write("clip.drn", file.build_string());
  dir.write("renamed.dat", file.build_string());

  for (const std::string& name :
       {dir.file("clip.drn"), dir.file("clip"), dir.file("renamed.dat")}) {
    SCOPED_TRACE(name);
    GFile* g = open_input(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_DORN));
    EXPECT_STREQ(g->kind_name, "Dorn");
    EXPECT_EQ(g->source_width, 40u);
    EXPECT_EQ(g->source_height, 20u);
    EXPECT_EQ(g->source_frame_count, 4u);
    EXPECT_EQ(g->source_rate_num, 30000u);
    EXPECT_EQ(g->source_rate_den, 1001u);
    EXPECT_EQ(g->source_bits, 32u);
    EXPECT_EQ(g->has_sound, 1u) << "track 1 carries sound";
    EXPECT_EQ(g->has_alpha, 0u);
    ASSERT_EQ(g->output_frame_count, 4u);
    int frames = 0;
    while (g->frames_delivered < g->output_frame_count && GFileGet(g, 0, 0, 0, 100, 1.0f, 0)) {
      ++frames;
      // Until frames are decoded they show the initial planes: black.
      for (uint32_t i = 0; i < g->canvas_width * g->canvas_height; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, g->output + 4 * size_t(i), 4);
        ASSERT_EQ(pixel & 0xFFFFFF, 0u) << i;
      }
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(g->end_of_input, 1u);
    GFileReset(g);
    EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 1);
    GFileClose(g);
  }
}

TEST(DornMediaInput, DamagedFilesAreNotTakenForDorn) {
  TempDir dir;
  DornFile file;
  file.rate_den = 0;
  dir.write("bad.drn", file.build_string());
  GFile* g = open_input(dir.file("bad.drn"));
  if (g) {
    EXPECT_NE(g->kind, uint32_t(GFILE_KIND_DORN));
  }
  GFileClose(g);
}

}  // namespace
}  // namespace glint::test
