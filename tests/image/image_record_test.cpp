// Image records: allocation edge cases, release, and the validation that
// every operation runs first.
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_validate.h"
#include "image_test_support.h"

namespace glint::test {
namespace {

TEST(ImageRecord, AllocationKinds) {
  struct Case {
    int bits_asked, bits, entries;
    int32_t pitch;  // for a width of 13
  };
  // Width 13 gives 2, 13, 26 and 39 bytes of pixels, padded to 4, 16, 28 and 40. A 4-bit request
  // becomes 8 bits with 256 entries.
  const Case cases[] = {
      {1, 1, 2, 4}, {4, 8, 256, 16}, {8, 8, 256, 16}, {16, 16, 0, 28}, {24, 24, 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits_asked);
    ImageRecord image{};
    ASSERT_EQ(allocimage(&image, 13, 5, c.bits_asked), 0);
    EXPECT_EQ(image.header->bit_count, c.bits);
    EXPECT_EQ(image.palette_size, uint32_t(c.entries));
    EXPECT_EQ(image.header->colours_used, uint32_t(c.entries));
    EXPECT_EQ(image.pitch, c.pitch);
    EXPECT_EQ(image.header->size_image, uint32_t(c.pitch * 5));
    EXPECT_EQ(image.right, 12);
    EXPECT_EQ(image.bottom, 4);
    // The grey flag is set even at 16 and 24 bits, where there is no palette.
    EXPECT_TRUE(image.flags & ORX_IMAGE_GREY);
    if (c.entries) {  // the grey ramp ends in white
      const uint8_t* last = image.palette + 4 * (c.entries - 1);
      EXPECT_EQ(last[0], 255);
      EXPECT_EQ(last[1], 255);
      EXPECT_EQ(last[2], 255);
      EXPECT_TRUE(image::is_grey_ramp(image.palette, image.palette_size));
    }
    // Freshly allocated pixels must be all zero.
    for (int32_t i = 0; i < c.pitch * 5; ++i) ASSERT_EQ(image.pixels[i], 0);
    EXPECT_EQ(freeimage(&image), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.header, nullptr);
  }
}

TEST(ImageRecord, RefusedAllocationsLeaveTheRecordCleared) {
  struct Case {
    int32_t w, h, bits;
    int result;
  };
  const Case cases[] = {
      {4, 4, 32, ORX_IMAGE_BAD_BITS},         {4, 4, 2, ORX_IMAGE_BAD_BITS},
      {4, 4, 0, ORX_IMAGE_BAD_BITS},          {0, 4, 8, ORX_IMAGE_BAD_AREA},
      {4, 0, 8, ORX_IMAGE_BAD_AREA},          {-3, 4, 8, ORX_IMAGE_BAD_AREA},
      {65536, 65536, 24, ORX_IMAGE_BAD_AREA}, {INT32_MAX, 1, 24, ORX_IMAGE_BAD_AREA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
    ImageRecord image;
    // Filling with 0xAB makes any field the refusal leaves unset show up in the memcmp against a
    // cleared record.
    std::memset(&image, 0xAB, sizeof image);
    EXPECT_EQ(allocimage(&image, c.w, c.h, c.bits), c.result);
    const ImageRecord cleared{};
    EXPECT_EQ(std::memcmp(&image, &cleared, sizeof image), 0);
  }
  EXPECT_EQ(allocimage(nullptr, 4, 4, 8), ORX_IMAGE_BAD_AREA);
  ImageRecord empty{};
  // Freeing a zeroed record also returns 0.
  EXPECT_EQ(freeimage(&empty), 0);
}

TEST(ImageRecord, ValidationRepairsExchangedCornersAndChecksTheRest) {
  Image image(10, 8, 8);
  image->left = 7;
  image->right = 2;
  image->top = 6;
  image->bottom = 1;
  // Exchanged corners are swapped back in place, and the call still returns 0.
  EXPECT_EQ(image::validate(image.get(), image::kBits8_24), 0);
  EXPECT_EQ(image->left, 2);
  EXPECT_EQ(image->right, 7);
  EXPECT_EQ(image->top, 1);
  EXPECT_EQ(image->bottom, 6);

  struct Case {
    const char* name;
    void (*spoil)(ImageRecord&);
    uint32_t allowed;
    int result;
  };
  // Structural faults return -1, compression returns -12, and a depth outside the allowed mask
  // returns -26. An 8-bit image checked against bits_mask(24) gives -26.
  const Case cases[] = {
      {"right past the width", [](ImageRecord& r) { r.right = 10; }, image::kBits8_24, -1},
      {"bottom past the height", [](ImageRecord& r) { r.bottom = 8; }, image::kBits8_24, -1},
      {"negative left", [](ImageRecord& r) { r.left = -1; }, image::kBits8_24, -1},
      {"short pitch", [](ImageRecord& r) { r.pitch = 9; }, image::kBits8_24, -1},
      {"no pixels", [](ImageRecord& r) { r.pixels = nullptr; }, image::kBits8_24, -1},
      {"compressed", [](ImageRecord& r) { r.header->compression = 1; }, image::kBits8_24, -12},
      {"depth not allowed", [](ImageRecord&) {}, image::bits_mask(24), -26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image spoilt(10, 8, 8);
    c.spoil(spoilt.record);
    // Validation runs on a copy, so any repair it makes does not reach spoilt.record.
    ImageRecord copy = spoilt.record;
    EXPECT_EQ(image::validate(&copy, c.allowed), c.result);
  }
  EXPECT_EQ(image::validate(nullptr, image::kBits8_24), -1);
}

// The first real operation repairs the area in the caller's record.
TEST(ImageRecord, OperationsRepairTheAreaInTheRecord) {
  Image source(4, 4, 8), destination(4, 4, 24);
  source->left = 3;
  source->right = 0;
  // A conversion that succeeds leaves the source's corners repaired through the caller's pointer.
  EXPECT_EQ(convertpaltorgb(source.get(), destination.get()), 0);
  EXPECT_EQ(source->left, 0);
  EXPECT_EQ(source->right, 3);
}

}  // namespace
}  // namespace glint::test
