// The TIFF reader against ImageMagick and libtiff: every compression, both
// byte orders, fill orders, photometric interpretations, depths and
// orientations, each compared pixel for pixel with the oracle's decode of
// the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image/load_note.h"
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
  // The oracle decodes this file instead (where its own reader of `name` is
  // at fault); null: `name` itself.
  const char* oracle = nullptr;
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
    // Deflate, alone and with the predictor, both compression numbers.
    {"rgb_zip.tif", "rgb", "tiffcp -c zip -r 7 rgb.tif rgb_zip.tif", 24},
    {"rgb_zip2_mm.tif", "rgb", "tiffcp -c zip:2 -B rgb.tif rgb_zip2_mm.tif", 24},
    {"rgb_zip_32946.tif", "rgb", "tiffcp -c zip:2 rgb.tif rgb_zip_32946.tif && tiffset -s 259 32946 rgb_zip_32946.tif", 24},
    {"grey_zip2.tif", "grey", "tiffcp -c zip:2 -r 5 grey.tif grey_zip2.tif", 8},
    {"pal8_zip.tif", "pal8", "tiffcp -c zip pal8.tif pal8_zip.tif", 8},
    {"mono_zip.tif", "mono", "tiffcp -c zip mono.tif mono_zip.tif", 1},
    {"cmyk_zip2.tif", "cmyk", "tiffcp -c zip:2 cmyk.tif cmyk_zip2.tif", 24},
    // PackBits at every depth.
    {"rgb_packbits.tif", "rgb", "tiffcp -c packbits -r 9 rgb.tif rgb_packbits.tif", 24},
    {"rgba_packbits_mm.tif", "rgba", "tiffcp -c packbits -B rgba.tif rgba_packbits_mm.tif", 24},
    {"cmyk_packbits.tif", "cmyk", "tiffcp -c packbits cmyk.tif cmyk_packbits.tif", 24},
    {"grey4_packbits.tif", "grey4", "tiffcp -c packbits grey4.tif grey4_packbits.tif", 8},
    // 16-bit samples, rounded to 8 bits where the picture is colour.
    {"rgb16_none.tif", "rgb16", "tiffcp -c none rgb16.tif rgb16_none.tif", 24},
    {"rgb16_lzw2_mm.tif", "rgb16", "tiffcp -c lzw:2 -B -r 6 rgb16.tif rgb16_lzw2_mm.tif", 24},
    {"rgb16_zip2.tif", "rgb16", "tiffcp -c zip:2 rgb16.tif rgb16_zip2.tif", 24},
    {"rgb16_packbits.tif", "rgb16", "tiffcp -c packbits rgb16.tif rgb16_packbits.tif", 24},
    {"rgba16_zip.tif", "rgba16", "tiffcp -c zip rgba16.tif rgba16_zip.tif", 24},
    {"cmyk16_zip2_mm.tif", "cmyk16", "tiffcp -c zip:2 -B cmyk16.tif cmyk16_zip2_mm.tif", 24},
    // 2-bit grey.
    {"grey2_none.tif", "grey2", "tiffcp -c none grey2.tif grey2_none.tif", 8},
    {"grey2_lzw.tif", "grey2", "tiffcp -c lzw grey2.tif grey2_lzw.tif", 8},
    // Planar configuration 2, with every compression.
    {"rgb_planar_none.tif", "rgb", "tiffcp -p separate -c none -r 8 rgb.tif rgb_planar_none.tif", 24},
    {"rgb_planar_lzw2_mm.tif", "rgb", "tiffcp -p separate -c lzw:2 -B rgb.tif rgb_planar_lzw2_mm.tif", 24},
    {"rgb_planar_zip.tif", "rgb", "tiffcp -p separate -c zip -r 5 rgb.tif rgb_planar_zip.tif", 24},
    {"rgb_planar_packbits.tif", "rgb", "tiffcp -p separate -c packbits rgb.tif rgb_planar_packbits.tif", 24},
    {"rgba_planar_zip2.tif", "rgba", "tiffcp -p separate -c zip:2 rgba.tif rgba_planar_zip2.tif", 24},
    {"cmyk_planar_lzw.tif", "cmyk", "tiffcp -p separate -c lzw cmyk.tif cmyk_planar_lzw.tif", 24},
    {"rgb16_planar_zip2_mm.tif", "rgb16", "convert rgb16.tif -interlace plane -compress zip -define tiff:predictor=2 -endian MSB rgb16_planar_zip2_mm.tif", 24},
    // ImageMagick reads planar grey with alpha wrongly: the chunky twin is the reference.
    {"greya_planar_lzw.tif", "greya", "tiffcp -p separate -c lzw greya.tif greya_planar_lzw.tif", 8, "greya.tif"},
    // Tiles, the edge tiles cut, chunky and planar, every depth.
    {"rgb_tiles_zip2.tif", "rgb", "tiffcp -t -w 32 -l 16 -c zip:2 rgb.tif rgb_tiles_zip2.tif", 24},
    {"rgb_tiles_planar_lzw_mm.tif", "rgb", "tiffcp -t -w 16 -l 32 -p separate -c lzw -B rgb.tif rgb_tiles_planar_lzw_mm.tif", 24},
    {"rgb_tiles_none.tif", "rgb", "tiffcp -t -w 64 -l 64 -c none rgb.tif rgb_tiles_none.tif", 24},
    {"rgb16_tiles_packbits.tif", "rgb16", "tiffcp -t -w 48 -l 16 -c packbits rgb16.tif rgb16_tiles_packbits.tif", 24},
    {"pal8_tiles_lzw.tif", "pal8", "tiffcp -t -w 16 -l 16 -c lzw pal8.tif pal8_tiles_lzw.tif", 8},
    {"pal4_tiles_none.tif", "pal4", "tiffcp -t -w 16 -l 16 -c none pal4.tif pal4_tiles_none.tif", 8},
    {"mono_tiles_g4.tif", "mono", "tiffcp -t -w 32 -l 16 -c g4 mono.tif mono_tiles_g4.tif", 1},
    {"mono_tiles_zip.tif", "mono", "tiffcp -t -w 16 -l 16 -c zip mono.tif mono_tiles_zip.tif", 1},
    {"cmyk_tiles_zip.tif", "cmyk", "tiffcp -t -w 16 -l 16 -c zip cmyk.tif cmyk_tiles_zip.tif", 24},
    // ImageMagick's own writer, as a user makes these files.
    {"im_rgb_zip_pred.tif", "rgb", "convert rgb.tif -compress zip -define tiff:predictor=2 im_rgb_zip_pred.tif", 24},
    {"im_rgb_rle.tif", "rgb", "convert rgb.tif -compress rle im_rgb_rle.tif", 24},
    {"im_rgb_tiles.tif", "rgb", "convert rgb.tif -compress zip -define tiff:tile-geometry=32x32 im_rgb_tiles.tif", 24},
    {"im_rgb_plane.tif", "rgb", "convert rgb.tif -compress lzw -interlace plane im_rgb_plane.tif", 24},
    {"im_rgb16_zip.tif", "rgb", "convert rgb.tif -depth 16 -compress zip im_rgb16_zip.tif", 24},
    {"im_cmyk_lzw.tif", "rgb", "convert rgb.tif -colorspace cmyk -compress lzw im_cmyk_lzw.tif", 24},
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
    const std::string reference = c.oracle ? fixture_dir().file(c.oracle) : path;
    EXPECT_EQ(compare_area(ours.record, magick_decode_rounded(reference)), "");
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

// Every orientation as a viewer shows it, square or not, through every
// depth's pixel copy; info gives the shown size.
TEST(TiffRead, EveryOrientationIsTurnedUpright) {
  SKIP_WITHOUT_TIFF_TOOLS();
  for (const char* m : {"rgb", "pal8", "mono", "square"}) {
    master(m);
    for (int o = 1; o <= 8; ++o) {
      const std::string name = std::string(m) + "_o" + std::to_string(o) + ".tif";
      SCOPED_TRACE(name);
      const std::string path =
          variant(name, "tiffcp -c lzw -r 7 " + std::string(m) + ".tif " + name +
                            " && tiffset -s 274 " + std::to_string(o) + " " + name);
      Loaded ours;
      load(path, ours);
      ASSERT_EQ(ours.result, 0);
      const auto upright = glint::test::parse_ppm(
          run_command("convert " + path + " -auto-orient -depth 8 ppm:- 2>/dev/null"));
      EXPECT_EQ(compare_area(ours.record, upright), "");
    }
  }
  // Loaded into a smaller area, the shown picture's top-left part.
  const std::string path = fixture_dir().file("rgb_o6.tif");
  glint::test::Image img(20, 30, 24);
  ASSERT_EQ(loadtif(path.c_str(), img.get()), 0);
  const auto upright = glint::test::parse_ppm(
      run_command("convert " + path + " -auto-orient -crop 20x30+0+0 -depth 8 ppm:- 2>/dev/null"));
  EXPECT_EQ(compare_area(img.record, upright), "");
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

// Uncompressed YCbCr in every subsampling, with units cut at the right and
// bottom edges, and with a limited-range reference: within 1 (2) of libtiff's
// own conversion (tiff2rgba; ImageMagick takes subsampled units for
// pixels).
TEST(TiffRead, YCbCrUnitsMatchThePeer) {
  SKIP_WITHOUT_TIFF_TOOLS();
  struct Case {
    uint32_t sx, sy;
    bool limited;  // reference black and white of video levels
  } cases[] = {{1, 1, false}, {2, 1, false}, {2, 2, false},
               {4, 2, false}, {4, 4, false}, {2, 2, true}};
  // 14 x 7 cuts units at both edges; libtiff misplaces the last unit of
  // some 4x4 rows of an odd number of units, which this size avoids.
  const uint32_t width = 14, height = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + "x" + std::to_string(c.sy) + (c.limited ? " limited" : ""));
    const uint32_t across = (width + c.sx - 1) / c.sx, down = (height + c.sy - 1) / c.sy;
    std::string data;
    uint32_t seed = 12345;
    for (uint32_t u = 0; u < across * down; ++u) {
      for (uint32_t i = 0; i < c.sx * c.sy; ++i) {
        seed = seed * 1103515245 + 12345;
        data.push_back(char(40 + (seed >> 16) % 180));  // luma of a smooth-ish range
      }
      data.push_back(char(128 + int(u % 7) * 9 - 27));   // Cb
      data.push_back(char(128 - int(u % 5) * 11 + 22));  // Cr
    }
    std::vector<Tag> tags = {
        {256, 3, {width}},      {257, 3, {height}}, {258, 3, {8, 8, 8}},
        {259, 3, {1}},          {262, 3, {6}},      {273, 4, {0}},
        {277, 3, {3}},          {278, 3, {height}}, {279, 4, {uint32_t(data.size())}},
        {530, 3, {c.sx, c.sy}},
    };
    if (c.limited) tags.push_back({532, 5, {16, 1, 235, 1, 128, 1, 240, 1, 128, 1, 240, 1}});
    tags[5].values[0] = pixels_offset(tags);
    const std::string name =
        "ycc_" + std::to_string(c.sx) + std::to_string(c.sy) + (c.limited ? "l" : "") + ".tif";
    fixture_dir().write(name, build_tiff(tags, data));
    Loaded ours;
    load(fixture_dir().file(name), ours);
    ASSERT_EQ(ours.result, 0);
    ASSERT_TRUE(sh("tiff2rgba -n " + name + " rgba_" + name));
    const glint::test::Rgb peer = magick_decode(fixture_dir().file("rgba_" + name));
    ASSERT_EQ(peer.width, int(width));
    ASSERT_EQ(peer.height, int(height));
    int worst = 0;
    for (int y = 0; y < peer.height; ++y)
      for (int x = 0; x < peer.width; ++x) {
        uint8_t got[3];
        glint::test::pixel_rgb(ours.record, x, y, got);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - peer.at(x, y)[k]));
      }
    // The peer's fixed-point scaling of a limited-range reference rounds
    // a little differently.
    EXPECT_LE(worst, c.limited ? 2 : 1);
  }
}

// Pages the reader does not decode are refused with the feature named in
// the load note, before any pixel is read.
TEST(TiffRead, UndecodablePagesNameTheirFeature) {
  SKIP_WITHOUT_TIFF_TOOLS();
  master("rgb");
  master("grey");
  struct Refusal {
    const char* name;
    const char* command;
    const char* reason;
  } cases[] = {
      {"c34712.tif", "cp rgb.tif c34712.tif && tiffset -s 259 34712 c34712.tif",
       "TIFF compression 34712 is not supported"},
      {"lab.tif", "cp rgb.tif lab.tif && tiffset -s 262 8 lab.tif",
       "TIFF photometric interpretation 8 (CIE L*a*b*) is not supported"},
      {"pred3.tif", "tiffcp -c lzw grey.tif pred3.tif && tiffset -s 317 3 pred3.tif",
       "TIFF predictor 3 (floating point) is not supported"},
      {"bits12.tif", "cp grey.tif bits12.tif && tiffset -s 258 12 bits12.tif",
       "TIFF with 12-bit samples is not supported"},
      {"ycc33.tif",
       "cp rgb.tif ycc33.tif && tiffset -s 262 6 ycc33.tif && tiffset -s 530 3 3 ycc33.tif",
       "TIFF YCbCr subsampling 3x3 is not supported"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    const std::string path = variant(r.name, r.command);
    EXPECT_EQ(image::tiff::check_page(path.c_str(), 0), ORX_IMAGE_UNSUPPORTED);
    EXPECT_STREQ(image::last_load_note().reason, r.reason);
    glint::test::Image img(67, 45, 24);
    EXPECT_EQ(loadtif(path.c_str(), img.get()), ORX_IMAGE_UNSUPPORTED);
    EXPECT_EQ(image::last_load_note().damage, image::LoadDamage::undecodable);
  }
  // A page it decodes passes, with no note.
  EXPECT_EQ(image::tiff::check_page(fixture_dir().file("rgb.tif").c_str(), 0), 0);
  EXPECT_EQ(image::last_load_note().damage, image::LoadDamage::none);
}
