// Still images, RLA and self-contained player programs through the media
// input, compared with an independent decoder's pixels where one exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/tiff/tiff.h"
#include "media/gfile_fixtures.h"
#include "orxutil/glint.h"
#include "orxutil/image.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// Runs the shell's command -v on the tool name. A zero exit status means the tool is on the path,
// so tests that need an external program skip instead of failing when it is absent.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(GFileStills, EveryFormatDeliversTheOraclesPixels) {
  if (!have("convert") || !have("bmptopnm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  glint::test::TempDir dir;
  struct Case {
    const char* file;
    const char* make;    // ImageMagick options before the output name
    const char* oracle;  // netpbm's reader of the format
    uint32_t kind;
  } cases[] = {
      {"rgb.bmp", "-type TrueColor", "bmptopnm", GFILE_KIND_BMP},
      {"pal.bmp", "-type Palette -compress None", "bmptopnm", GFILE_KIND_BMP},
      {"grey.pcx", "-colorspace Gray -type Grayscale", "pcxtoppm", GFILE_KIND_PCX},
      {"rgb.pcx", "-type TrueColor", "pcxtoppm", GFILE_KIND_PCX},
      {"rgb.tga", "-type TrueColor", "tgatoppm", GFILE_KIND_TGA},
      {"rle.tga", "-type TrueColor -compress RLE", "tgatoppm", GFILE_KIND_TGA},
  };
  // Each case makes the same seeded 37x23 plasma picture in one format with ImageMagick and
  // decodes it with the matching netpbm reader to get the expected pixels. It then checks kind,
  // size, a single output frame and every pixel from the media input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string made = "convert -seed 7 -size 37x23 plasma:fractal " + std::string(c.make) +
                             " " + dir.file(c.file) + " 2>/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0);
    // ppmtoppm turns whatever PNM variant the reader emits, such as a grey map from the grey PCX,
    // into a PPM, so parse_pnm always sees one layout.
    const std::string oracle = std::string(c.oracle) + " " + dir.file(c.file) +
                               " 2>/dev/null | ppmtoppm > " +
                               dir.file("want.ppm") + " 2>/dev/null";
    ASSERT_EQ(std::system(oracle.c_str()), 0);
    const glint::test::RgbPicture want = glint::test::parse_pnm(dir.read("want.ppm"));
    ASSERT_FALSE(want.pixels.empty());
    GFile* g = test::open_simple(dir.file(c.file));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, c.kind);
    EXPECT_EQ(g->canvas_width, uint32_t(want.width));
    EXPECT_EQ(g->canvas_height, uint32_t(want.height));
    EXPECT_EQ(g->output_frame_count, 1u);
    ASSERT_TRUE(test::get(g));
    // frame_difference returns an empty string when the delivered frame matches the expected
    // picture, so a mismatch shows its description in the failure message.
    EXPECT_EQ(test::frame_difference(g, want), "");
    // Once the single frame has been fetched, the input must report that it has reached its end.
    EXPECT_EQ(g->end_of_input, 1u);
    GFileClose(g);
  }
}

TEST(GFileStills, ScaledFramesGoThroughTheResampler) {
  glint::test::TempDir dir;
  dir.write("s.raw", test::raw_file(1, 40, 20, -40, 77));
  // Flag value 0 and the two filter flags each open the same file. The filter field must read 0, 1
  // or 2 in that order, and each must open with 32 working bits.
  for (uint32_t flags : {0u, uint32_t(GFILE_FILTER_TRIANGLE), uint32_t(GFILE_FILTER_BOX)}) {
    // The file is opened directly rather than through open_simple so that every argument can be
    // set; the assertions below fix the result at 20x7.
    GFile* g = GFileOpen(dir.file("s.raw").c_str(), flags, 0, 0, 0, 0, -1500, 7, 0, 0, 0, 0, 0,
                         0, 0x10000, 0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->scaled_width, 20u);
    EXPECT_EQ(g->scaled_height, 7u);
    EXPECT_EQ(g->working_bits, 32u);
    EXPECT_EQ(g->filter, flags == 0 ? 0u : flags == GFILE_FILTER_TRIANGLE ? 1u : 2u);
    ASSERT_TRUE(test::get(g));
    // A flat picture stays flat whatever the filter.
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(test::pixel32(g, x, y), test::ramp_colour(77));
    GFileClose(g);
  }
}

TEST(GFileStills, ARepeatedFrameIsTheSamePicture) {
  glint::test::TempDir dir;
  std::string raw = test::raw_file(1, 40, 20, -40);
  // Filling the last 800 bytes with a varying pattern gives the frame real content, so equal
  // frames below mean the picture was repeated, not that each one was flat.
  for (size_t i = 0; i < 800; ++i) raw[raw.size() - 800 + i] = char(i * 7 % 251);
  dir.write("r.raw", raw);
  // One source frame at 25/1 delivered at 75/1: three output frames.
  GFile* g = GFileOpen(dir.file("r.raw").c_str(), 0, 0, 0, 75, 1, 23, 11, 0, 0, 0, 0, 0, 0,
                       0x10000, 0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->output_frame_count, 3u);
  std::vector<std::vector<uint8_t>> frames;
  // The loop stops once the declared count has been delivered, so a fourth get is never tried.
  // Each frame copies output_pitch times canvas_height bytes.
  while (g->frames_delivered < g->output_frame_count && test::get(g))
    frames.emplace_back(g->output, g->output + size_t(g->output_pitch) * g->canvas_height);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[0], frames[2]);
  GFileClose(g);
}

// A TIFF page whose directory is damaged, read after a good page: the
// frame counts as damaged and the picture shown before stays (it was
// freed before the damaged page was found).
TEST(GFileStills, ADamagedTiffPageKeepsThePictureShown) {
  glint::test::TempDir dir;
  const std::string name = dir.file("two.tif");
  // The first colour creates a new file (page -1) and the second is appended as page 1; each fills
  // a 6x4 24-bit picture.
  for (const uint32_t rgb : {0x336699u, 0x00FF00u}) {
    const int page = rgb == 0x336699u ? -1 : 1;  // a new file, then an appended page
    ImageRecord image{};
    ASSERT_EQ(allocimage(&image, 6, 4, 24), 0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        uint8_t* p = image.pixels + int64_t(y) * image.pitch + 3 * x;
        // Components are stored low byte first, so 0x336699 becomes the bytes 0x99, 0x66, 0x33,
        // which pixel32 later reads back as 0x336699.
        p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
      }
    ASSERT_EQ(writetif(name.c_str(), &image, 1, page), 0);
    freeimage(&image);
  }
  // The second page's width becomes 0.
  std::string bytes = dir.read("two.tif");
  // "II" marks a little-endian TIFF, which the u16 and u32 readers below assume.
  ASSERT_EQ(bytes.substr(0, 2), "II");
  const auto u16 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
  };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Offset 4 holds the first directory's offset. A directory is a 2-byte entry count, then 12
  // bytes per entry, then the next directory's offset, which is where the second page's directory
  // is found.
  const uint32_t first = u32(4), second = u32(first + 2 + 12 * u16(first));
  ASSERT_NE(second, 0u);
  bool found = false;
  for (uint32_t k = 0; k < u16(second); ++k) {
    const size_t entry = second + 2 + 12 * size_t(k);
    // Tag 256 is the TIFF image width; the value field of a 12-byte entry starts at its byte 8,
    // and those four bytes are zeroed.
    if (u16(entry) != 256) continue;
    bytes.replace(entry + 8, 4, 4, '\0');
    found = true;
  }
  ASSERT_TRUE(found);
  dir.write("two.tif", bytes);

  GFile* g = test::open_simple(name);
  ASSERT_NE(g, nullptr);
  // Both pages are still counted even though the second one is damaged.
  ASSERT_EQ(g->source_frame_count, 2u);
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::pixel32(g, 5, 3) & 0xFFFFFF, 0x336699u);
  // The result of this get is ignored because the damaged page may fail; the check is only that
  // the first page's pixels are still shown.
  test::get(g);
  EXPECT_EQ(test::pixel32(g, 5, 3) & 0xFFFFFF, 0x336699u);
  GFileClose(g);
}

TEST(GFileStills, TgaAlphaWhenAlphaIsWanted) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  glint::test::TempDir dir;
  // Makes a 5x4 TGA filled with the colour 10, 20, 30 at alpha 0.4.
  ASSERT_EQ(std::system(("convert -size 5x4 xc:'rgba(10,20,30,0.4)' -depth 8 " + dir.file("a.tga"))
                            .c_str()),
            0);
  GFile* g = test::open_simple(dir.file("a.tga"), GFILE_ALPHA);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->has_alpha, 1u);
  ASSERT_TRUE(test::get(g));
  // 0.4 of 255 is 102, which is 0x66, in the top byte; 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
  // Without GFILE_ALPHA the top byte must be 0.
  EXPECT_EQ(test::pixel32(g, 4, 3), 0x660A141Eu);
  GFileClose(g);
  g = test::open_simple(dir.file("a.tga"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->has_alpha, 0u);
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::pixel32(g, 4, 3), 0x000A141Eu);
  GFileClose(g);
}

TEST(GFilePrograms, AnAnimationInsideAPlayerProgramPlays) {
  glint::test::TempDir dir;
  // Encodes one 8x4 frame in which every pixel is index 9 of the ramp palette.
  GlintEncoder* encoder = GlintEncoderOpen(8, 4, 40, 0);
  const std::string palette = test::ramp_palette();
  std::vector<uint8_t> pixels(32, 9);
  ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(),
                                 reinterpret_cast<const uint8_t*>(palette.data())),
            1);
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("clip.gnt").c_str()), 1);
  GlintEncoderClose(encoder);
  const std::string animation = dir.read("clip.gnt");

  test::PeFile pe;
  // The second string reserves six digits so the real offset can be written in later without
  // changing the program's size.
  pe.strings = {u"Glinter player", u"Data:000000"};
  std::string program = pe.bytes();
  // The animation is appended right after the program, so the program's own size is the offset to
  // record.
  const size_t offset = program.size();
  std::string digits = std::to_string(offset);
  // Left-pads the offset with zeros to six digits, so 4608 becomes 004608.
  digits.insert(0, 6 - digits.size(), '0');
  pe.strings[1] = u"Data:" + std::u16string(digits.begin(), digits.end());
  program = pe.bytes();
  ASSERT_EQ(program.size(), offset) << "the offset's digits keep the file's size";
  dir.write("SHOW.EXE", program + animation);
  dir.write("plain.exe", program);

  GFile* g = test::open_simple(dir.file("SHOW.EXE"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_GLINTER));
  ASSERT_TRUE(test::get(g));
  // Only the top six bits of each component are compared, which lets the palette colour lose its
  // low two bits on the way through.
  EXPECT_EQ(test::pixel32(g, 3, 2) & 0xFCFCFC, test::ramp_colour(9) & 0xFCFCFC);
  GFileClose(g);
  // plain.exe carries the same offset string but ends exactly at that offset, so nothing is found
  // and the open must fail.
  EXPECT_EQ(test::open_simple(dir.file("plain.exe")), nullptr) << "no animation at that offset";
}

}  // namespace
}  // namespace media
