// The encoder codes frames as they come: its memory does not grow with the
// frame count, and a long animation still decodes frame for frame.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orxutil/glint.h"
#include "support/temp_dir.h"

namespace {

// Bytes the program has allocated and not freed (the sanitizer's count
// under AddressSanitizer, whose quarantine keeps freed memory resident).
size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(EncoderStream, MemoryDoesNotGrowWithTheFrameCount) {
  glint::test::TempDir dir;
  GlintEncoder* encoder = GlintEncoderOpen(320, 240, 40, GLINT_ENCODE_VERSION4);
  ASSERT_NE(encoder, nullptr);
  std::vector<uint8_t> picture(320 * 240), palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
  std::mt19937 random(1);
  size_t after_100 = 0;
  for (uint32_t f = 0; f < 800; ++f) {
    // A moving band of noise: every frame differs from the one before.
    for (uint32_t y = 0; y < 240; ++y)
      for (uint32_t x = 0; x < 320; ++x)
        picture[y * 320 + x] = uint8_t((x + f) % 64 < 8 ? random() % 4 : (x / 8 + y / 8) & 0xF0);
    ASSERT_EQ(GlintEncoderAddFrame(encoder, picture.data(), f == 0 ? palette.data() : nullptr), 1)
        << GlintEncoderError(encoder);
    if (f == 99) after_100 = live_heap_bytes();
  }
  const size_t after_800 = live_heap_bytes();
  // Keeping every picture until the end would take 700 x 75 kB more; the
  // coded values stay in memory up to 1 MB.
  EXPECT_LT(after_800, after_100 + (12u << 20))
      << after_100 << " bytes after 100 frames, " << after_800 << " after 800";
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("many.gnt").c_str()), 1)
      << GlintEncoderError(encoder);
  GlintEncoderClose(encoder);

  Glint* glint = GlintOpen(dir.file("many.gnt").c_str(), 0, -1);
  ASSERT_NE(glint, nullptr);
  EXPECT_EQ(glint->frame_count, 800u);
  GlintClose(glint);
}

TEST(EncoderStream, WritingFinishesTheEncoder) {
  glint::test::TempDir dir;
  GlintEncoder* encoder = GlintEncoderOpen(8, 8, 40, 0);
  std::vector<uint8_t> pixels(64, 3), palette(768, 9);
  ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), palette.data()), 1);
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("one.gnt").c_str()), 1);
  // The coded frames went into the file: a second write or frame is refused
  // with a reason instead of writing an empty or partial animation.
  EXPECT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), nullptr), 0);
  EXPECT_EQ(GlintEncoderWrite(encoder, dir.file("two.gnt").c_str()), 0);
  EXPECT_STRNE(GlintEncoderError(encoder), "");
  GlintEncoderClose(encoder);
  EXPECT_EQ(dir.read("two.gnt"), "");
  EXPECT_NE(dir.read("one.gnt"), "");
}

}  // namespace
