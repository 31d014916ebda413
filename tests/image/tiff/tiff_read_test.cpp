// The TIFF reader against ImageMagick and libtiff: every compression, both
// byte orders, fill orders, photometric interpretations, depths and
// orientations, each compared pixel for pixel with the oracle's decode of
// the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image/tiff/tiff.h"
#include "image/tiff/tiff_codecs.h"
#include "tiff_support.h"

namespace {

using namespace tiff_test;
using glint::test::compare_area;
using glint::test::magick_decode;

struct Case {
  const char* name;     // file made
  const char* master;   // master it starts from
  const char* command;  // shell command making `name` from the master's file
  int image_bits;
};

// clang-format off
const Case kCases[] = {
    {"rgb_none_mm.tif", "rgb", "tiffcp -c none -B rgb.tif rgb_none_mm.tif", 24},
    {"rgb_lzw.tif", "rgb", "tiffcp -c lzw rgb.tif rgb_lzw.tif", 24},
    {"rgb_lzw2.tif", "rgb", "tiffcp -c lzw:2 rgb.tif rgb_lzw2.tif", 24},
    {"rgb_lzw2_mm_r7.tif", "rgb", "tiffcp -c lzw:2 -B -r 7 rgb.tif rgb_lzw2_mm_r7.tif", 24},
    {"rgba_lzw.tif", "rgba", "tiffcp -c lzw rgba.tif rgba_lzw.tif", 24},
    {"cmyk_none.tif", "cmyk", "tiffcp -c none cmyk.tif cmyk_none.tif", 24},
    {"grey_none.tif", "grey", "tiffcp -c none -r 3 grey.tif grey_none.tif", 8},
    {"grey_lzw2_mm.tif", "grey", "tiffcp -c lzw:2 -B grey.tif grey_lzw2_mm.tif", 8},
    {"grey_packbits.tif", "grey", "tiffcp -c packbits grey.tif grey_packbits.tif", 8},
    {"grey_white0.tif", "grey", "cp grey.tif grey_white0.tif && tiffset -s 262 0 grey_white0.tif", 8},
    {"greya_lzw.tif", "greya", "tiffcp -c lzw greya.tif greya_lzw.tif", 8},
    {"pal8_lzw.tif", "pal8", "tiffcp -c lzw pal8.tif pal8_lzw.tif", 8},
    {"pal8_packbits_mm.tif", "pal8", "tiffcp -c packbits -B pal8.tif pal8_packbits_mm.tif", 8},
    {"pal4_packbits.tif", "pal4", "tiffcp -c packbits pal4.tif pal4_packbits.tif", 8},
    {"grey4_none.tif", "grey4", "tiffcp -c none grey4.tif grey4_none.tif", 8},
    {"mono_none.tif", "mono", "tiffcp -c none mono.tif mono_none.tif", 1},
    {"mono_none_lsb.tif", "mono", "tiffcp -c none -f lsb2msb mono.tif mono_none_lsb.tif", 1},
    {"mono_lzw.tif", "mono", "tiffcp -c lzw -r 4 mono.tif mono_lzw.tif", 1},
    {"mono_lzw_lsb.tif", "mono", "tiffcp -c lzw -f lsb2msb mono.tif mono_lzw_lsb.tif", 1},
    {"mono_packbits_lsb.tif", "mono", "tiffcp -c packbits -f lsb2msb mono.tif mono_packbits_lsb.tif", 1},
    {"mono_packbits_mm.tif", "mono", "tiffcp -c packbits -B mono.tif mono_packbits_mm.tif", 1},
    {"mono_g3.tif", "mono", "tiffcp -c g3 mono.tif mono_g3.tif", 1},
    {"mono_g3_2d.tif", "mono", "tiffcp -c g3:2d -r 5 mono.tif mono_g3_2d.tif", 1},
    {"mono_g3_fill.tif", "mono", "tiffcp -c g3:fill mono.tif mono_g3_fill.tif", 1},
    {"mono_g4.tif", "mono", "tiffcp -c g4 mono.tif mono_g4.tif", 1},
    {"mono_g4_lsb_mm.tif", "mono", "tiffcp -c g4 -f lsb2msb -B mono.tif mono_g4_lsb_mm.tif", 1},
    {"mono_g4_white0.tif", "mono", "tiffcp -c g4 mono.tif mono_g4_white0.tif && tiffset -s 262 0 mono_g4_white0.tif", 1},
};
// clang-format on

TEST(TiffRead, VariantsMatchTheOracle) {
  SKIP_WITHOUT_TIFF_TOOLS();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    master(c.master);
    const std::string path = variant(c.name, c.command);
    Loaded ours;
    load(path, ours);
    EXPECT_EQ(ours.result, 0);
    EXPECT_EQ(ours.info.image_bits == 4 ? 8 : ours.info.image_bits, c.image_bits);
    if (std::string(c.master) == "cmyk") {
      // libtiff's own CMYK to RGB conversion is the reference.
      ASSERT_TRUE(sh("tiff2rgba -n " + std::string(c.name) + " cmyk_rgb.tif"));
      EXPECT_EQ(compare_area(ours.record, magick_decode(fixture_dir().file("cmyk_rgb.tif"))), "");
    } else {
      EXPECT_EQ(compare_area(ours.record, magick_decode(path)), "");
    }
  }
}

TEST(TiffRead, BigEndianFileLoadsLikeItsTwin) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("grey16");
  const std::string ii = variant("g16_ii.tif", "tiffcp -c none grey16.tif g16_ii.tif");
  const std::string mm = variant("g16_mm.tif", "tiffcp -c none -B grey16.tif g16_mm.tif");
  const std::string raw =
      run_command("convert " + ii + " -endian LSB -depth 16 gray:- 2>/dev/null");
  for (const std::string& path : {ii, mm}) {
    SCOPED_TRACE(path);
    Loaded ours;
    load(path, ours);
    ASSERT_EQ(ours.result, 0);
    ASSERT_EQ(ours.info.image_bits, 16);
    ASSERT_EQ(raw.size(), size_t(ours.info.width) * ours.info.height * 2);
    for (int y = 0; y < ours.info.height; ++y) {
      const uint8_t* row =
          ours.record.pixels + int64_t(ours.info.height - 1 - y) * ours.record.pitch;
      ASSERT_EQ(std::memcmp(row, raw.data() + size_t(y) * ours.info.width * 2,
                            size_t(ours.info.width) * 2),
                0)
          << "row " << y;
    }
  }
}

TEST(TiffRead, EveryOrientationIsTurnedUpright) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("square");
  master("rgb");
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string name = "square_o" + std::to_string(o) + ".tif";
    const std::string path = variant(
        name, "cp square.tif " + name + " && tiffset -s 274 " + std::to_string(o) + " " + name);
    Loaded ours;
    load(path, ours);
    ASSERT_EQ(ours.result, 0);
    const auto upright = glint::test::parse_ppm(
        run_command("convert " + path + " -auto-orient -depth 8 ppm:- 2>/dev/null"));
    EXPECT_EQ(compare_area(ours.record, upright), "");
  }
  // A picture on its side that is not square stays as stored.
  const std::string side =
      variant("rgb_o6.tif", "cp rgb.tif rgb_o6.tif && tiffset -s 274 6 rgb_o6.tif");
  Loaded ours;
  load(side, ours);
  ASSERT_EQ(ours.result, 0);
  EXPECT_EQ(compare_area(ours.record, magick_decode(fixture_dir().file("rgb.tif"))), "");
}

TEST(TiffRead, ExtraSampleIsReportedAsAlphaAndLoads) {
  SKIP_WITHOUT_TIFF_TOOLS();
  const std::string path = master("rgba");
  TiffInfo info{};
  bool alpha = false;
  ASSERT_EQ(image::tiff::info_page(path.c_str(), 0, info, alpha), 0);
  EXPECT_TRUE(alpha);
  EXPECT_EQ(info.samples_per_pixel, 4);
  glint::test::Image a(info.width, info.height, 8);
  ASSERT_EQ(image::tiff::load_page_alpha(path.c_str(), 0, a.get()), 0);
  const std::string raw =
      run_command("convert " + path + " -alpha extract -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(raw.size(), size_t(info.width) * info.height);
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x)
      ASSERT_EQ(glint::test::pixel_index(a.record, x, y), uint8_t(raw[size_t(y) * info.width + x]))
          << x << "," << y;
  // A plain RGB file has no alpha.
  ASSERT_EQ(image::tiff::info_page(master("rgb").c_str(), 0, info, alpha), 0);
  EXPECT_FALSE(alpha);
}

TEST(TiffRead, InfoDescribesTheFirstPage) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("pal8");
  master("mono");
  const std::string path = variant("two.tif", "tiffcp -c none -B pal8.tif mono.tif two.tif");
  TiffInfo info{};
  ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
  EXPECT_EQ(info.byte_order, 0x4D4D);
  EXPECT_EQ(info.width, 67);
  EXPECT_EQ(info.height, 45);
  EXPECT_EQ(info.bits_per_sample, 8);
  EXPECT_EQ(info.compression, 1);
  EXPECT_EQ(info.samples_per_pixel, 1);
  EXPECT_EQ(info.photometric, 3);
  EXPECT_EQ(info.planar, 1);
  EXPECT_EQ(info.image_bits, 8);
  uint32_t pages = 0;
  ASSERT_EQ(image::tiff::page_count(path.c_str(), pages), 0);
  EXPECT_EQ(pages, 2u);
  bool alpha = false;
  ASSERT_EQ(image::tiff::info_page(path.c_str(), 1, info, alpha), 0);
  EXPECT_EQ(info.image_bits, 1);
  EXPECT_EQ(image::tiff::info_page(path.c_str(), 2, info, alpha), ORX_IMAGE_NO_PAGE);
  glint::test::Image second(67, 45, 1);
  ASSERT_EQ(image::tiff::load_page(path.c_str(), 1, second.get()), 0);
  EXPECT_EQ(compare_area(second.record, magick_decode(fixture_dir().file("mono.tif"))), "");
}

TEST(TiffRead, RefusedCombinations) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("rgb");
  master("grey");
  struct Refusal {
    const char* name;
    const char* command;
    int bits;  // image to load into
    int expected;
  };
  const Refusal cases[] = {
      // PackBits is read for 1, 4 and 8 bits only.
      {"rgb_packbits.tif", "tiffcp -c packbits rgb.tif rgb_packbits.tif", 24,
       ORX_IMAGE_UNSUPPORTED},
      {"rgb_planar2.tif", "tiffcp -p separate rgb.tif rgb_planar2.tif", 24, ORX_IMAGE_UNSUPPORTED},
      {"grey_zip.tif", "tiffcp -c zip grey.tif grey_zip.tif", 8, ORX_IMAGE_UNSUPPORTED},
      {"grey_pred3.tif", "tiffcp -c lzw grey.tif grey_pred3.tif && tiffset -s 317 3 grey_pred3.tif",
       8, ORX_IMAGE_UNSUPPORTED},
      // JPEG strips whose components differ from the samples the tags give.
      {"grey_jpeg_as_rgb.tif",
       "tiffcp -c jpeg -r 16 grey.tif grey_jpeg_as_rgb.tif && tiffset -s 277 3 "
       "grey_jpeg_as_rgb.tif "
       "&& tiffset -s 262 2 grey_jpeg_as_rgb.tif",
       24, ORX_IMAGE_UNSUPPORTED},
      // The image must have the file's depth.
      {"grey_in_24.tif", "cp grey.tif grey_in_24.tif", 24, ORX_IMAGE_BAD_BITS},
      {"rgb_in_8.tif", "cp rgb.tif rgb_in_8.tif", 8, ORX_IMAGE_BAD_BITS},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    const std::string path = variant(r.name, r.command);
    glint::test::Image img(67, 45, r.bits);
    EXPECT_EQ(loadtif(path.c_str(), img.get()), r.expected);
  }
}

// fax2tiff's output (2D T.4 rows with fill bits, least significant bit
// first) from raw one-dimensional rows.
TEST(TiffRead, Fax2TiffOutputMatchesTheOracle) {
  SKIP_WITHOUT_TIFF_TOOLS();
  if (!have_tool("fax2tiff")) GTEST_SKIP() << "fax2tiff missing";
  Loaded mono;
  load(master("mono"), mono);
  ASSERT_EQ(mono.result, 0);
  // Raw T.4 rows of the master, black where the picture is black.
  std::vector<uint8_t> rows(size_t(mono.record.pitch) * 45);
  for (int y = 0; y < 45; ++y)
    for (int i = 0; i < mono.record.pitch; ++i)
      rows[size_t(y) * mono.record.pitch + i] =
          uint8_t(~(mono.record.pixels + int64_t(44 - y) * mono.record.pitch)[i]);
  image::tiff::FaxStrip strip;
  strip.coding = image::tiff::Fax::t4;
  strip.width = 67;
  strip.rows = 45;
  strip.stride = size_t(mono.record.pitch);
  std::vector<uint8_t> raw;
  image::tiff::fax_encode(rows, strip, raw);
  fixture_dir().write("mono.g3", std::string(raw.begin(), raw.end()));
  const std::string path = variant("fax2tiff.tif", "fax2tiff -M -X 67 -o fax2tiff.tif mono.g3");
  Loaded ours;
  load(path, ours);
  EXPECT_EQ(ours.result, 0);
  EXPECT_EQ(ours.info.compression, 3);
  EXPECT_EQ(compare_area(ours.record, magick_decode(path)), "");
  EXPECT_EQ(compare_area(ours.record, magick_decode(fixture_dir().file("mono.tif"))), "");
}

// A larger area than the picture keeps the rest; a smaller one takes the
// picture's top-left part at the area's corner.
TEST(TiffRead, LoadsIntoTheArea) {
  SKIP_WITHOUT_TIFF_TOOLS();
  const std::string path =
      variant("rgb_lzw_area.tif", "tiffcp -c lzw -r 3 " + master("rgb") + " rgb_lzw_area.tif");
  glint::test::Image img(40, 30, 24);
  img->left = 5;
  img->top = 7;
  img->right = 30;
  img->bottom = 20;
  ASSERT_EQ(loadtif(path.c_str(), img.get()), 0);
  const auto full = magick_decode(path);
  uint8_t got[3];
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 26; ++x) {
      glint::test::pixel_rgb(img.record, 5 + x, 7 + y, got);
      ASSERT_EQ(std::memcmp(got, full.at(x, y), 3), 0) << x << "," << y;
    }
  glint::test::pixel_rgb(img.record, 4, 7, got);
  EXPECT_EQ(got[0] | got[1] | got[2], 0);
}

}  // namespace

// JPEG strips: YCbCr-coded (several strips sharing tag 347's tables), RGB
// coded and grey, against libtiff's decode through ImageMagick: the same
// pixels within 2 per channel (subsampled chrominance interpolated as the
// peer does, each strip on its own).
TEST(TiffRead, JpegStripsDecodeLikeThePeer) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("rgb");
  master("grey");
  struct Case {
    const char* name;
    const char* command;
  } cases[] = {
      {"jpeg_ycc.tif", "tiffcp -c jpeg -r 16 rgb.tif jpeg_ycc.tif"},
      {"jpeg_ycc_one_strip.tif", "tiffcp -c jpeg -r 48 rgb.tif jpeg_ycc_one_strip.tif"},
      {"jpeg_rgb.tif", "tiffcp -c jpeg:r -r 16 rgb.tif jpeg_rgb.tif"},
      {"jpeg_grey.tif", "tiffcp -c jpeg -r 16 grey.tif jpeg_grey.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = variant(c.name, c.command);
    Loaded ours;
    load(path, ours);
    ASSERT_EQ(ours.result, 0);
    const glint::test::Rgb peer = glint::test::magick_decode(path);
    ASSERT_EQ(peer.width, ours.info.width);
    int worst = 0;
    for (int y = 0; y < peer.height; ++y)
      for (int x = 0; x < peer.width; ++x) {
        uint8_t got[3];
        glint::test::pixel_rgb(ours.record, x, y, got);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - peer.at(x, y)[k]));
      }
    EXPECT_LE(worst, 2);
  }
}

// An old-style JPEG file: no strips, the whole picture the one JFIF stream
// that tags 513 and 514 point at. It decodes as that JPEG does.
TEST(TiffRead, OldStyleJpegStreamOfTag513) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("rgb");
  ASSERT_TRUE(sh("convert rgb.tif -quality 92 -sampling-factor 1x1 old.jpg"));
  const std::string jpeg = fixture_dir().read("old.jpg");
  ASSERT_FALSE(jpeg.empty());
  std::vector<Tag> tags = {
      {256, 3, {67}}, {257, 3, {45}}, {258, 3, {8, 8, 8}}, {259, 3, {6}},
      {262, 3, {6}},  {277, 3, {3}},  {513, 4, {0}},       {514, 4, {uint32_t(jpeg.size())}},
  };
  tags[6].values[0] = pixels_offset(tags);
  const std::string path = fixture_dir().file("old_style.tif");
  fixture_dir().write("old_style.tif", build_tiff(tags, jpeg));
  Loaded ours;
  load(path, ours);
  ASSERT_EQ(ours.result, 0);
  EXPECT_EQ(glint::test::compare_area(ours.record,
                                      glint::test::magick_decode(fixture_dir().file("old.jpg"))),
            "");
  // A stream that runs past the end of the file is damage, not a read past it.
  tags[7].values[0] = uint32_t(jpeg.size()) + 1000;
  fixture_dir().write("old_style.tif", build_tiff(tags, jpeg));
  Loaded cut;
  load(path, cut);
  EXPECT_NE(cut.result, 0);
}
