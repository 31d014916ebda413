// BMP files made by outside tools, of every supported depth, compression
// and header form, load into exactly the pixels the tools themselves decode.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_fixtures.h"
#include "image/image_test_support.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

// Selects the reference decoder: kNetpbm compares against netpbm_decode and needs bmptopnm, while
// kMagick compares against magick_decode and needs convert.
enum class Oracle { kNetpbm, kMagick };

// One parameter row: the picture and the shell command that turn a PPM into a BMP, the header
// fields bmpinfo must then report, and the depth of the Image the file is loaded into.
struct Variant {
  const char* name;
  Picture picture;
  const char* tool;     // the program that makes the file
  const char* command;  // {in} and {out} are replaced
  Oracle oracle;
  int file_bits;
  // The standard BMP header lengths: 40 for the Windows info header, 12 for the OS/2 core header
  // written by -os2, and 124 for the version 5 header.
  uint32_t header_size;
  // The BMP compression field: 0 for none, 1 for RLE8 and 3 for bit fields.
  uint32_t compression;
  // Can differ from file_bits: 4-bit files load into 8-bit images, and 16- and 32-bit files load
  // into 24-bit images.
  int image_bits;
};

constexpr Variant kVariants[] = {
    {"netpbm_1", Picture::kTwoColours, "ppmtobmp", "ppmtobmp -bpp 1 {in} > {out}", Oracle::kNetpbm,
     1, 40, 0, 1},
    {"netpbm_4", Picture::kSixteen, "ppmtobmp", "ppmtobmp -bpp 4 {in} > {out}", Oracle::kNetpbm, 4,
     40, 0, 8},
    {"netpbm_8", Picture::kTwoHundred, "ppmtobmp", "ppmtobmp -bpp 8 {in} > {out}", Oracle::kNetpbm,
     8, 40, 0, 8},
    {"netpbm_24", Picture::kRich, "ppmtobmp", "ppmtobmp -bpp 24 {in} > {out}", Oracle::kNetpbm, 24,
     40, 0, 24},
    {"netpbm_os2_1", Picture::kTwoColours, "ppmtobmp", "ppmtobmp -os2 -bpp 1 {in} > {out}",
     Oracle::kNetpbm, 1, 12, 0, 1},
    {"netpbm_os2_8", Picture::kTwoHundred, "ppmtobmp", "ppmtobmp -os2 -bpp 8 {in} > {out}",
     Oracle::kNetpbm, 8, 12, 0, 8},
    {"netpbm_os2_24", Picture::kRich, "ppmtobmp", "ppmtobmp -os2 -bpp 24 {in} > {out}",
     Oracle::kNetpbm, 24, 12, 0, 24},
    {"magick_bmp3_4", Picture::kSixteen, "convert", "convert {in} -type Palette BMP3:{out}",
     Oracle::kNetpbm, 4, 40, 0, 8},
    {"magick_bmp3_24", Picture::kRich, "convert", "convert {in} BMP3:{out}", Oracle::kNetpbm, 24,
     40, 0, 24},
    {"magick_bmp2_8", Picture::kTwoHundred, "convert", "convert {in} -type Palette BMP2:{out}",
     Oracle::kNetpbm, 8, 12, 0, 8},
    {"magick_rle8", Picture::kTwoHundred, "convert",
     "convert {in} -type Palette -compress RLE BMP3:{out}", Oracle::kMagick, 8, 40, 1, 8},
    {"magick_rle8_v5", Picture::kTwoHundred, "convert", "convert {in} -type Palette BMP:{out}",
     Oracle::kMagick, 8, 124, 1, 8},
    {"magick_rgb565", Picture::kRich, "convert", "convert {in} -define bmp:subtype=RGB565 {out}",
     Oracle::kMagick, 16, 124, 3, 24},
    {"magick_rgb555", Picture::kRich, "convert", "convert {in} -define bmp:subtype=RGB555 {out}",
     Oracle::kMagick, 16, 124, 3, 24},
    {"magick_32", Picture::kRich, "convert", "convert {in} -alpha on {out}", Oracle::kMagick, 32,
     124, 3, 24},
};

// The next search starts after the text just inserted, so a replacement is never searched again;
// for example, "{in}" becomes the full path of in.ppm, found once.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class BmpOracle : public ::testing::TestWithParam<Variant> {};

TEST_P(BmpOracle, LoadsWhatTheToolsDecode) {
  const Variant& v = GetParam();
  // The test skips, rather than fails, when either the tool that writes the file or the oracle's
  // decoder is not installed.
  SKIP_WITHOUT(v.tool);
  SKIP_WITHOUT(v.oracle == Oracle::kNetpbm ? "bmptopnm" : "convert");
  TempDir dir;
  // At 37 pixels wide, a 24-bit row is 111 bytes, which is not a multiple of 4, so the reader must
  // skip each row's padding.
  dir.write("in.ppm", picture_ppm(v.picture, 37, 23));
  const std::string out = dir.file("out.bmp");
  bool made = false;
  // The tool's stderr is discarded, so `made` is the only sign that a file was produced.
  run_command(replace_all(replace_all(v.command, "{in}", dir.file("in.ppm")), "{out}", out) +
                  " 2>/dev/null",
              &made);
  ASSERT_TRUE(made) << v.command;

  ORXBitmapInfoHeader info{};
  // Only the header is read here; its fields are checked against the table before any pixels are
  // decoded.
  ASSERT_EQ(bmpinfo(out.c_str(), &info), 0);
  EXPECT_EQ(info.bit_count, v.file_bits);
  EXPECT_EQ(info.size, v.header_size);
  EXPECT_EQ(info.compression, v.compression);
  EXPECT_EQ(info.width, 37);
  EXPECT_EQ(info.height, 23);

  Image image(info.width, info.height, v.image_bits);
  ASSERT_EQ(loadbmp(out.c_str(), image.get()), 0);
  const Rgb expected = v.oracle == Oracle::kNetpbm ? netpbm_decode(out) : magick_decode(out);
  // A width of 0 means the oracle failed; comparing against it would give a misleading mismatch.
  ASSERT_GT(expected.width, 0) << "the oracle could not decode " << out;
  // compare_area returns an empty string when the image's area holds the oracle's pixels exactly.
  EXPECT_EQ(compare_area(image.record, expected), "");
  // Files deeper than 8 bits must load as direct colour, with no palette and without the grey
  // flag.
  if (v.file_bits > 8) {
    EXPECT_EQ(image->palette_size, 0u);
    EXPECT_EQ(image->flags & ORX_IMAGE_GREY, 0u);
  }
}

// gtest builds each test name from the variant's name, so these names must be unique and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, BmpOracle, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A file larger than the area, loaded into an area inside a larger image:
// the file's top-left lands at the area's top-left, nothing outside changes.
TEST(BmpOracleArea, FileTopLeftLandsAtAreaTopLeft) {
  SKIP_WITHOUT("ppmtobmp");
  SKIP_WITHOUT("bmptopnm");
  TempDir dir;
  for (int bits : {1, 8, 24}) {
    SCOPED_TRACE(bits);
    // The picture is chosen so that its colours fit the depth: two colours for 1 bit and 200 for 8
    // bits.
    const Picture picture = bits == 1   ? Picture::kTwoColours
                            : bits == 8 ? Picture::kTwoHundred
                                        : Picture::kRich;
    dir.write("in.ppm", picture_ppm(picture, 37, 23));
    const std::string out = dir.file("out.bmp");
    bool made = false;
    run_command("ppmtobmp -bpp " + std::to_string(bits) + " " + dir.file("in.ppm") +
                    " 2>/dev/null > " + out,
                &made);
    ASSERT_TRUE(made);
    const Rgb whole = netpbm_decode(out);
    ASSERT_EQ(whole.width, 37);

    Image image(60, 40, bits);
    // Every byte starts as 0x5A, and the snapshot in `before` lets any write outside the area be
    // detected.
    std::memset(image->pixels, 0x5A, size_t(image->pitch) * 40);
    const std::vector<uint8_t> before(image->pixels, image->pixels + size_t(image->pitch) * 40);
    image->left = 11;  // not a multiple of 8: 1-bit rows are moved bit by bit
    image->top = 7;
    // The area covers columns 11 to 30 and rows 7 to 22; it is smaller than the 37 x 23 file, so
    // only the file's top-left 20 x 15 pixels fit.
    image->right = 11 + 20 - 1;
    image->bottom = 7 + 15 - 1;
    ASSERT_EQ(loadbmp(out.c_str(), image.get()), 0);
    Rgb part;
    part.width = 20;
    part.height = 15;
    // The expected area is the oracle's whole picture cut to its top-left 20 x 15 pixels, top row
    // first.
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x)
        part.pixels.insert(part.pixels.end(), whole.at(x, y), whole.at(x, y) + 3);
    EXPECT_EQ(compare_area(image.record, part), "");
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        if (x >= 11 && x < 31 && y >= 7 && y < 22) continue;
        // Rows are stored bottom-up, so picture row y is buffer row 39 - y; y = 0 reads buffer row
        // 39.
        const size_t row = size_t(40 - 1 - y) * image->pitch;
        const bool same =
            bits == 1
                ? ((image->pixels[row + x / 8] ^ before[row + x / 8]) & (0x80 >> (x % 8))) == 0
                : std::memcmp(image->pixels + row + x * bits / 8,
                              before.data() + row + x * bits / 8, bits / 8) == 0;
        ASSERT_TRUE(same) << "changed outside the area at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace glint::test
