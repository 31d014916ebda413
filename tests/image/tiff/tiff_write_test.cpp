// The TIFF writer: every option on every depth read back by libtiff with no
// warning, tags in ascending order, pixels equal to the source; pages
// appended and split again; refusals; an old file kept on failure.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "image/tiff/tiff.h"
#include "image/tiff/tiff_directory.h"
#include "tiff_support.h"

namespace {

using namespace tiff_test;
using glint::test::compare_area;
using glint::test::magick_decode;

// An image of a recognisable pattern at the given depth; 1- and 8-bit ones
// get the palette asked for.
void paint(ImageRecord& image, int bits) {
  const int32_t w = image.header->width, h = image.header->height;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image.pixels + int64_t(h - 1 - y) * image.pitch;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = uint32_t(x * 5 + y * 3 + ((x / 7) ^ (y / 5)) * 40);
      switch (bits) {
        case 1:
          if (((x / 3) + (y / 2)) % 3 == 0 || (x * y) % 11 == 1)
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        case 8:
          row[x] = uint8_t(v);
          break;
        case 16:
          row[2 * x] = uint8_t(v * 251);
          row[2 * x + 1] = uint8_t(v);
          break;
        default:
          row[3 * x] = uint8_t(v);
          row[3 * x + 1] = uint8_t(v * 3 + y);
          row[3 * x + 2] = uint8_t(x * 9);
      }
    }
  }
}

void set_colour_palette(ImageRecord& image) {
  for (uint32_t i = 0; i < image.palette_size; ++i) {
    image.palette[4 * i] = uint8_t(i * 7);
    image.palette[4 * i + 1] = uint8_t(255 - i);
    image.palette[4 * i + 2] = uint8_t(i * 3);
  }
}

// libtiff's full read of the file: true when it printed nothing on stderr.
bool libtiff_reads_quietly(const std::string& path, std::string& complaints) {
  complaints = run_command("tiffinfo -D " + path + " 2>&1 >/dev/null");
  return complaints.empty();
}

// The tag numbers of the first directory as tiffdump lists them.
std::vector<int> dumped_tags(const std::string& path, int directory = 0) {
  std::istringstream text(run_command("tiffdump " + path + " 2>/dev/null"));
  std::vector<int> tags;
  std::string line;
  int seen = -1;
  while (std::getline(text, line)) {
    if (line.rfind("Directory ", 0) == 0) ++seen;
    if (seen != directory) continue;
    const size_t open = line.find(" ("), close = line.find(") ");
    if (open != std::string::npos && close != std::string::npos && close > open &&
        line.find("Directory") == std::string::npos)
      tags.push_back(std::atoi(line.c_str() + open + 2));
  }
  return tags;
}

struct Option {
  int bits;
  int option;
  uint32_t compression;  // tag 259 written
};

const Option kOptions[] = {
    {1, 0, 1},  {1, 1, 5},         {1, 2, 32773},           {1, 3, 2},        {1, 4, 4},
    {1, 5, 3},  {1, 4 | 0x20, 4},  {1, 5 | 0x20 | 0x10, 3}, {1, 0 | 0x20, 1}, {8, 0, 1},
    {8, 1, 5},  {8, 2, 32773},     {8, 1 | 0x10, 5},        {16, 0, 1},       {24, 0, 1},
    {24, 1, 5}, {24, 1 | 0x10, 5},
};

TEST(TiffWrite, EveryOptionReadsBackExactly) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  for (const Option& o : kOptions) {
    for (bool colour : {false, true}) {
      if (colour && o.bits != 8) continue;
      SCOPED_TRACE(std::to_string(o.bits) + " bits, option " + std::to_string(o.option) +
                   (colour ? ", colour map" : ""));
      // 300 x 90 at 24 bits makes several 16 KB strips.
      glint::test::Image img(301, 90, o.bits);
      paint(img.record, o.bits);
      if (colour) set_colour_palette(img.record);
      const std::string path = dir.file("w.tif");
      ASSERT_EQ(writetif(path.c_str(), img.get(), o.option, -1), 0);
      std::string complaints;
      EXPECT_TRUE(libtiff_reads_quietly(path, complaints)) << complaints;
      const std::vector<int> tags = dumped_tags(path);
      EXPECT_GE(tags.size(), 16u);
      EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()) &&
                  std::adjacent_find(tags.begin(), tags.end()) == tags.end());
      TiffInfo info{};
      ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
      EXPECT_EQ(uint32_t(info.compression), o.compression);
      if (o.bits == 16) {
        const std::string raw =
            run_command("convert " + path + " -endian LSB -depth 16 gray:- 2>/dev/null");
        ASSERT_EQ(raw.size(), size_t(301 * 90 * 2));
        for (int y = 0; y < 90; ++y)
          ASSERT_EQ(
              std::memcmp(img->pixels + int64_t(89 - y) * img->pitch, raw.data() + y * 602, 602),
              0);
      } else {
        EXPECT_EQ(compare_area(img.record, magick_decode(path)), "");
      }
      // And our own reader gives the same image back.
      glint::test::Image back(301, 90, o.bits);
      ASSERT_EQ(loadtif(path.c_str(), back.get()), 0);
      for (int y = 0; y < 90; ++y)
        ASSERT_EQ(std::memcmp(back->pixels + int64_t(y) * back->pitch,
                              img->pixels + int64_t(y) * img->pitch, size_t(back->pitch)),
                  0)
            << "row " << y;
    }
  }
}

// A 1-bit image keeps its look whichever colour index 0 has, in every
// compression: fax pages say white is zero, the others black is zero.
TEST(TiffWrite, BilevelPixelsKeepTheirColours) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  for (int option : {0, 1, 2, 3, 4, 5}) {
    for (bool zero_white : {false, true}) {
      SCOPED_TRACE(std::to_string(option) + (zero_white ? " index 0 white" : " index 0 black"));
      glint::test::Image img(37, 20, 1);
      paint(img.record, 1);
      if (zero_white) {
        std::memset(img->palette, 255, 3);
        std::memset(img->palette + 4, 0, 3);
      }
      const std::string path = dir.file("b.tif");
      ASSERT_EQ(writetif(path.c_str(), img.get(), option, -1), 0);
      EXPECT_EQ(compare_area(img.record, magick_decode(path)), "");
      TiffInfo info{};
      ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
      EXPECT_EQ(info.photometric, option >= 3 ? 0 : 1);
    }
  }
}

TEST(TiffWrite, GreyAndPaletteImagesGetTheirPhotometric) {
  glint::test::TempDir dir;
  glint::test::Image grey(8, 8, 8);
  const std::string path = dir.file("g.tif");
  ASSERT_EQ(writetif(path.c_str(), grey.get(), 0, -1), 0);
  TiffInfo info{};
  ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
  EXPECT_EQ(info.photometric, 1);
  if (have_tool("tiffdump")) {
    const auto tags = dumped_tags(path);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 320), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 269), 1);
  }
  set_colour_palette(grey.record);
  ASSERT_EQ(writetif(path.c_str(), grey.get(), 0, -1), 0);
  ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
  EXPECT_EQ(info.photometric, 3);
}

// A picture loaded from a 4-bit grey file has a 16-entry ramp: its indices
// are not grey levels, so it is written with a colour map.
TEST(TiffWrite, ShortGreyRampKeepsItsLook) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  glint::test::Image img(20, 6, 8);
  for (int i = 0; i < 16; ++i) std::memset(img->palette + 4 * i, i * 17, 3);
  img->palette_size = 16;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x) img->pixels[y * img->pitch + x] = uint8_t((x + y) % 16);
  const std::string path = dir.file("g16.tif");
  ASSERT_EQ(writetif(path.c_str(), img.get(), 0, -1), 0);
  EXPECT_EQ(compare_area(img.record, magick_decode(path)), "");
}

// Only the area is written, from any column.
TEST(TiffWrite, WritesTheAreaOnly) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  for (int bits : {1, 8, 24}) {
    for (int option : {0, 1, 4}) {
      if (option == 4 && bits != 1) continue;
      SCOPED_TRACE(std::to_string(bits) + " bits, option " + std::to_string(option));
      glint::test::Image img(50, 30, bits);
      paint(img.record, bits);
      img->left = 5;
      img->top = 3;
      img->right = 40;
      img->bottom = 20;
      const std::string path = dir.file("area.tif");
      ASSERT_EQ(writetif(path.c_str(), img.get(), option, -1), 0);
      TiffInfo info{};
      ASSERT_EQ(tiffinfo(path.c_str(), &info), 0);
      EXPECT_EQ(info.width, 36);
      EXPECT_EQ(info.height, 18);
      EXPECT_EQ(compare_area(img.record, magick_decode(path)), "");
    }
  }
}

TEST(TiffWrite, RefusesOptionsTheImageCannotTake) {
  glint::test::TempDir dir;
  const std::string path = dir.file("r.tif");
  const struct {
    int bits, option;
  } refused[] = {{24, 4}, {24, 2}, {24, 3}, {8, 3},    {8, 5},
                 {16, 1}, {16, 2}, {1, 7},  {8, 0x80}, {8, -1}};
  for (const auto& r : refused) {
    glint::test::Image img(5, 5, r.bits);
    EXPECT_EQ(writetif(path.c_str(), img.get(), r.option, -1), ORX_IMAGE_UNSUPPORTED)
        << r.bits << " bits, option " << r.option;
  }
  EXPECT_EQ(dir.read("r.tif"), "");
  glint::test::Image img(5, 5, 8);
  EXPECT_EQ(writetif(dir.file("no/such/dir.tif").c_str(), img.get(), 0, -1),
            ORX_IMAGE_CANNOT_CREATE);
}

TEST(TiffWrite, AppendedPagesSplitAgain) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  const std::string path = dir.file("pages.tif");
  const int bits[] = {24, 8, 1};
  const int options[] = {1, 2, 4};
  std::vector<std::unique_ptr<glint::test::Image>> images;
  for (int i = 0; i < 3; ++i) {
    images.push_back(std::make_unique<glint::test::Image>(30 + i, 20 + i, bits[i]));
    paint(images.back()->record, bits[i]);
    ASSERT_EQ(writetif(path.c_str(), images.back()->get(), options[i], i == 0 ? -1 : i), 0) << i;
  }
  std::string complaints;
  EXPECT_TRUE(libtiff_reads_quietly(path, complaints)) << complaints;
  ASSERT_TRUE(sh("cd " + dir.path() + " && tiffsplit pages.tif part_"));
  const char* parts[] = {"part_aaa.tif", "part_aab.tif", "part_aac.tif"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(compare_area(images[i]->record, magick_decode(dir.file(parts[i]))), "");
    const auto tags = dumped_tags(path, i);
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 297), i == 0 ? 0 : 1);
  }
  EXPECT_EQ(dir.read("part_aad.tif"), "");
  // The page-number tag finds a page, else the position does.
  uint32_t position = 0;
  ASSERT_EQ(image::tiff::find_page(path.c_str(), 2, position), 0);
  EXPECT_EQ(position, 2u);
  glint::test::Image back(32, 22, 1);
  ASSERT_EQ(image::tiff::load_page(path.c_str(), position, back.get()), 0);
  EXPECT_EQ(compare_area(back.record, magick_decode(dir.file(parts[2]))), "");
  EXPECT_EQ(image::tiff::find_page(path.c_str(), 3, position), ORX_IMAGE_NO_PAGE);
}

TEST(TiffWrite, FindPageByNumberBeforePosition) {
  glint::test::TempDir dir;
  const std::string path = dir.file("n.tif");
  glint::test::Image a(4, 4, 8), b(5, 5, 8), c(6, 6, 8);
  ASSERT_EQ(writetif(path.c_str(), a.get(), 0, -1), 0);
  ASSERT_EQ(writetif(path.c_str(), b.get(), 0, 7), 0);  // page number 7 at position 1
  ASSERT_EQ(writetif(path.c_str(), c.get(), 0, 1), 0);  // page number 1 at position 2
  uint32_t position = 99;
  ASSERT_EQ(image::tiff::find_page(path.c_str(), 1, position), 0);
  EXPECT_EQ(position, 2u);
  ASSERT_EQ(image::tiff::find_page(path.c_str(), 7, position), 0);
  EXPECT_EQ(position, 1u);
  ASSERT_EQ(image::tiff::find_page(path.c_str(), 0, position), 0);
  EXPECT_EQ(position, 0u);
}

TEST(TiffWrite, FailedAppendLeavesTheOldFile) {
  SKIP_WITHOUT_TIFF_TOOLS();
  glint::test::TempDir dir;
  glint::test::Image img(9, 9, 8);
  // A big-endian file: -69, untouched.
  master("grey");
  ASSERT_TRUE(sh("tiffcp -B grey.tif " + dir.file("mm.tif")));
  const std::string mm = dir.read("mm.tif");
  EXPECT_EQ(writetif(dir.file("mm.tif").c_str(), img.get(), 0, 1), ORX_IMAGE_APPEND_MM);
  EXPECT_EQ(dir.read("mm.tif"), mm);
  // Not a TIFF file: -6, untouched; a missing file: -10.
  dir.write("text.tif", "just some text, not a picture");
  EXPECT_EQ(writetif(dir.file("text.tif").c_str(), img.get(), 0, 1), ORX_IMAGE_NOT_TIFF);
  EXPECT_EQ(dir.read("text.tif"), "just some text, not a picture");
  EXPECT_EQ(writetif(dir.file("none.tif").c_str(), img.get(), 0, 1), ORX_IMAGE_CANNOT_CREATE);
  EXPECT_EQ(dir.read("none.tif"), "");
  // A refused option leaves an existing file alone too.
  const std::string ii = dir.file("ii.tif");
  ASSERT_EQ(writetif(ii.c_str(), img.get(), 0, -1), 0);
  const std::string before = dir.read("ii.tif");
  EXPECT_EQ(writetif(ii.c_str(), img.get(), 3, 1), ORX_IMAGE_UNSUPPORTED);
  EXPECT_EQ(dir.read("ii.tif"), before);
  // Nothing else is left in the directory.
  bool ok = false;
  const std::string listing = run_command("ls -A " + dir.path(), &ok);
  EXPECT_EQ(listing, "ii.tif\nmm.tif\ntext.tif\n");
}

// A file of more pages than the reader walks: appending would have to cut
// the chain, so the file is refused and kept as it was.
TEST(TiffWrite, AppendRefusesAChainLongerThanItWalks) {
  glint::test::TempDir dir;
  constexpr uint32_t kPages = image::tiff::TiffLimits{}.max_pages + 1;
  std::string bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  for (uint32_t i = 0; i < kPages; ++i) {
    // An empty directory, linked to the next one right after it.
    const uint32_t next = i + 1 < kPages ? 8 + 6 * (i + 1) : 0;
    bytes += std::string{0, 0, char(next), char(next >> 8), char(next >> 16), char(next >> 24)};
  }
  dir.write("long.tif", bytes);
  glint::test::Image img(9, 9, 8);
  EXPECT_EQ(writetif(dir.file("long.tif").c_str(), img.get(), 0, 1), ORX_IMAGE_TOO_LARGE);
  EXPECT_TRUE(dir.read("long.tif") == bytes);  // 400 KB: no dump on failure
}

}  // namespace
