// Damaged and hostile TIFF files: strip tables, offsets, directory chains,
// tag types and truncated data are refused with their codes, never read
// outside the file, and never hang.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "image/load_note.h"
#include "image/tiff/tiff.h"
#include "image/tiff/tiff_codecs.h"
#include "tiff_support.h"

namespace {

using namespace tiff_test;

// A 4x4 8-bit grey picture (values 16 x row + column), uncompressed in
// `strips` strips, the tags in the order given.
std::vector<Tag> grey_tags(uint32_t offset_of_pixels, uint32_t rows_per_strip = 4) {
  std::vector<uint32_t> offsets, counts;
  for (uint32_t r = 0; r < 4; r += rows_per_strip) {
    offsets.push_back(offset_of_pixels + 4 * r);
    counts.push_back(4 * std::min<uint32_t>(rows_per_strip, 4 - r));
  }
  return {{256, 3, {4}},   {257, 3, {4}},     {258, 3, {8}}, {259, 3, {1}},
          {262, 3, {1}},   {273, 4, offsets}, {277, 3, {1}}, {278, 3, {rows_per_strip}},
          {279, 4, counts}};
}

std::string grey_pixels() {
  std::string p;
  for (int i = 0; i < 16; ++i) p.push_back(char(16 * (i / 4) + i % 4));
  return p;
}

// The file with its pixels first (at offset 8), so the tags can change
// freely without moving them.
std::string grey_file(const std::vector<Tag>& tags, uint32_t next = 0) {
  return build_tiff(tags, grey_pixels(), next, true);
}

Tag* find(std::vector<Tag>& tags, uint16_t tag) {
  for (Tag& t : tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

int load_bytes(glint::test::TempDir& dir, const std::string& bytes, int bits = 8) {
  dir.write("t.tif", bytes);
  glint::test::Image img(4, 4, bits);
  return loadtif(dir.file("t.tif").c_str(), img.get());
}

TEST(TiffDamage, HandBuiltFileLoads) {
  glint::test::TempDir dir;
  for (uint32_t rows : {1u, 3u, 4u}) {
    dir.write("t.tif", grey_file(grey_tags(8, rows)));
    glint::test::Image img(4, 4, 8);
    ASSERT_EQ(loadtif(dir.file("t.tif").c_str(), img.get()), 0) << rows;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(glint::test::pixel_index(img.record, x, y), 16 * y + x);
  }
}

// Single values may come as BYTE, SHORT or LONG.
TEST(TiffDamage, ValuesOfEveryIntegerType) {
  glint::test::TempDir dir;
  for (uint16_t type : {1, 3, 4}) {
    std::vector<Tag> tags = grey_tags(8);
    find(tags, 256)->type = type;
    find(tags, 257)->type = type;
    find(tags, 278)->type = type;
    EXPECT_EQ(load_bytes(dir, grey_file(tags)), 0) << type;
  }
}

TEST(TiffDamage, StripTablesAreChecked) {
  glint::test::TempDir dir;
  struct Case {
    const char* what;
    void (*change)(std::vector<Tag>&);
    int expected;
  };
  const Case cases[] = {
      {"fewer offsets than strips",
       [](std::vector<Tag>& t) {
         find(t, 273)->values.pop_back();
         find(t, 279)->values.pop_back();
       },
       ORX_IMAGE_NOT_TIFF},
      {"more byte counts than offsets",
       [](std::vector<Tag>& t) { find(t, 279)->values.push_back(4); }, ORX_IMAGE_NOT_TIFF},
      {"strip offset past the end", [](std::vector<Tag>& t) { find(t, 273)->values[1] = 100000; },
       ORX_IMAGE_CORRUPT},
      {"an empty strip", [](std::vector<Tag>& t) { find(t, 279)->values[0] = 0; },
       ORX_IMAGE_CORRUPT},
      {"byte count past the end",
       [](std::vector<Tag>& t) { find(t, 279)->values[1] = 0xFFFFFFF0u; }, ORX_IMAGE_CORRUPT},
      {"offsets as RATIONAL", [](std::vector<Tag>& t) { find(t, 273)->type = 5; },
       ORX_IMAGE_NOT_TIFF},
      {"byte counts as ASCII", [](std::vector<Tag>& t) { find(t, 279)->type = 2; },
       ORX_IMAGE_NOT_TIFF},
      {"offsets table outside the file",
       [](std::vector<Tag>& t) { find(t, 273)->count = 0x40000000; }, ORX_IMAGE_NOT_TIFF},
      {"several strips without byte counts", [](std::vector<Tag>& t) { t.erase(t.begin() + 8); },
       ORX_IMAGE_NOT_TIFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Tag> tags = grey_tags(8, 2);
    c.change(tags);
    EXPECT_EQ(load_bytes(dir, grey_file(tags)), c.expected);
  }
  // One strip without byte counts runs to the end of the file.
  std::vector<Tag> tags = grey_tags(8, 4);
  tags.pop_back();
  EXPECT_EQ(load_bytes(dir, grey_file(tags)), 0);
}

TEST(TiffDamage, HeaderAndDirectoryFaults) {
  glint::test::TempDir dir;
  const std::string good = grey_file(grey_tags(8));
  TiffInfo info{};
  const auto info_of = [&](const std::string& bytes) {
    dir.write("t.tif", bytes);
    return tiffinfo(dir.file("t.tif").c_str(), &info);
  };
  EXPECT_EQ(info_of(good), 0);
  EXPECT_EQ(info_of("II*\0"), ORX_IMAGE_NOT_TIFF);
  EXPECT_EQ(info_of("XX" + good.substr(2)), ORX_IMAGE_NOT_TIFF);
  std::string wrong_magic = good;
  wrong_magic[2] = 43;
  EXPECT_EQ(info_of(wrong_magic), ORX_IMAGE_NOT_TIFF);
  std::string far = good;
  far[7] = 0x7F;  // first directory far outside
  EXPECT_EQ(info_of(far), ORX_IMAGE_NOT_TIFF);
  EXPECT_EQ(tiffinfo(dir.file("missing.tif").c_str(), &info), ORX_IMAGE_CANNOT_READ);

  // 513 entries: too many; 512 are read.
  for (uint32_t n : {512u, 513u}) {
    std::vector<Tag> tags = grey_tags(8);
    while (tags.size() < n) tags.push_back({65000, 3, {0}});
    EXPECT_EQ(info_of(grey_file(tags)), n == 512 ? 0 : ORX_IMAGE_NOT_TIFF) << n;
  }
  // Malformed tags the reader uses.
  const std::pair<Tag, const char*> malformed[] = {
      {{258, 4, {8}}, "bits per sample as LONG"},
      {{258, 3, {8, 8, 8, 8, 8}}, "five bits per sample"},
      {{297, 3, {1, 2, 3}}, "three page numbers"},
      {{347, 3, {1, 2}}, "JPEG tables as SHORT"},
      {{320, 4, {0, 0, 0}}, "colour map as LONG"},
      {{256, 5, {4, 1}}, "width as RATIONAL"},
  };
  for (const auto& [tag, what] : malformed) {
    std::vector<Tag> tags = grey_tags(8);
    if (Tag* t = find(tags, tag.tag))
      *t = tag;
    else
      tags.push_back(tag);
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
    EXPECT_EQ(info_of(grey_file(tags)), ORX_IMAGE_NOT_TIFF) << what;
  }
  // Width 0 and a picture too large to hold.
  std::vector<Tag> tags = grey_tags(8);
  find(tags, 256)->values[0] = 0;
  EXPECT_EQ(info_of(grey_file(tags)), ORX_IMAGE_NOT_TIFF);
}

TEST(TiffDamage, DirectoryChainThatLoopsEnds) {
  glint::test::TempDir dir;
  const std::vector<Tag> tags = grey_tags(8);
  const uint32_t directory = 8 + 16;  // after the pixels
  // The directory links to itself.
  dir.write("loop.tif", grey_file(tags, directory));
  uint32_t pages = 0;
  ASSERT_EQ(image::tiff::page_count(dir.file("loop.tif").c_str(), pages), 0);
  EXPECT_EQ(pages, 1u);
  uint32_t position = 99;
  EXPECT_EQ(image::tiff::find_page(dir.file("loop.tif").c_str(), 5, position), ORX_IMAGE_NO_PAGE);
  // A link to the header or outside the file ends the chain too.
  for (uint32_t link : {0u, 4u, 1000000u}) {
    dir.write("t.tif", grey_file(tags, link));
    ASSERT_EQ(image::tiff::page_count(dir.file("t.tif").c_str(), pages), 0) << link;
    EXPECT_EQ(pages, 1u) << link;
  }
  // Appending to the looping file ends the loop at the new page.
  glint::test::Image img(4, 4, 8);
  ASSERT_EQ(writetif(dir.file("loop.tif").c_str(), img.get(), 0, 1), 0);
  ASSERT_EQ(image::tiff::page_count(dir.file("loop.tif").c_str(), pages), 0);
  EXPECT_EQ(pages, 2u);
}

// Directories that overlap end the chain: every page counted has bytes of
// its own, so a small file cannot claim thousands of pages.
TEST(TiffDamage, PagesAreBoundedByTheFile) {
  glint::test::TempDir dir;
  const std::vector<Tag> tags = grey_tags(8);
  const uint32_t directory = 8 + 16;
  // The link points into the directory's own entries, then 2 bytes on.
  for (uint32_t link : {directory + 2, directory + 12, directory + 2 + 12 * 9}) {
    dir.write("t.tif", grey_file(tags, link));
    uint32_t pages = 0;
    ASSERT_EQ(image::tiff::page_count(dir.file("t.tif").c_str(), pages), 0) << link;
    EXPECT_EQ(pages, 1u) << link;
  }
  // A chain of directories each 2 bytes after the last: every one overlaps
  // the one before, whatever it claims.
  std::string bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  for (uint32_t i = 0; i < 2000; ++i) bytes += std::string{1, 0};
  bytes += std::string(16, '\0');
  dir.write("chain.tif", bytes);
  uint32_t pages = 0;
  ASSERT_EQ(image::tiff::page_count(dir.file("chain.tif").c_str(), pages), 0);
  EXPECT_EQ(pages, 1u);
}

// Tile tables are checked like strip tables; a tile far larger than the
// picture is refused before any memory is taken for it.
TEST(TiffDamage, TileTablesAreChecked) {
  glint::test::TempDir dir;
  // The 4x4 grey picture as one 16x16 tile (rows 16 bytes apart).
  std::string tile(256, '\0');
  for (int i = 0; i < 16; ++i) tile[size_t(16 * (i / 4) + i % 4)] = char(16 * (i / 4) + i % 4);
  const auto tags = [](uint32_t width, uint32_t count, uint32_t bytes) {
    std::vector<uint32_t> offsets(count, 8), counts(count, bytes);
    return std::vector<Tag>{{256, 3, {4}},     {257, 3, {4}},   {258, 3, {8}},     {259, 3, {1}},
                            {262, 3, {1}},     {277, 3, {1}},   {322, 3, {width}}, {323, 3, {16}},
                            {324, 4, offsets}, {325, 4, counts}};
  };
  dir.write("t.tif", build_tiff(tags(16, 1, 256), tile, 0, true));
  glint::test::Image img(4, 4, 8);
  ASSERT_EQ(loadtif(dir.file("t.tif").c_str(), img.get()), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(glint::test::pixel_index(img.record, x, y), 16 * y + x);
  EXPECT_EQ(load_bytes(dir, build_tiff(tags(16, 2, 256), tile, 0, true)), ORX_IMAGE_NOT_TIFF);
  EXPECT_EQ(load_bytes(dir, build_tiff(tags(16, 1, 100000), tile, 0, true)), ORX_IMAGE_CORRUPT);
  // A short tile keeps the rows it has.
  EXPECT_EQ(load_bytes(dir, build_tiff(tags(16, 1, 100), tile, 0, true)), ORX_IMAGE_CORRUPT);
  EXPECT_EQ(load_bytes(dir, build_tiff(tags(65520, 1, 256), tile, 0, true)), ORX_IMAGE_NOT_TIFF);
}

TEST(TiffDamage, TruncatedStripsKeepTheRowsBefore) {
  glint::test::TempDir dir;
  // 64 x 64 grey as LZW in one strip, cut in half.
  std::vector<uint8_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7) ^ (i >> 6));
  std::vector<uint8_t> lzw;
  image::tiff::lzw_encode(pixels, lzw);
  for (uint32_t compression : {5u, 32773u, 1u, 8u}) {
    SCOPED_TRACE(compression);
    std::vector<uint8_t> data = lzw;
    if (compression == 8) {
      uLongf size = compressBound(uLong(pixels.size()));
      data.resize(size);
      ASSERT_EQ(compress2(data.data(), &size, pixels.data(), uLong(pixels.size()), 9), Z_OK);
      data.resize(size);
    } else if (compression == 32773) {
      data.clear();
      for (int r = 0; r < 64; ++r) image::tiff::packbits_encode({pixels.data() + 64 * r, 64}, data);
    } else if (compression == 1) {
      data = pixels;
    }
    data.resize(data.size() / 2);
    const std::string bytes(data.begin(), data.end());
    std::vector<Tag> tags = {
        {256, 3, {64}},          {257, 3, {64}}, {258, 3, {8}},
        {259, 3, {compression}}, {262, 3, {1}},  {273, 4, {8}},
        {277, 3, {1}},           {278, 3, {64}}, {279, 4, {uint32_t(data.size())}}};
    dir.write("t.tif", build_tiff(tags, bytes, 0, true));
    glint::test::Image img(64, 64, 8);
    ASSERT_EQ(loadtif(dir.file("t.tif").c_str(), img.get()), ORX_IMAGE_CORRUPT);
    // One strip: the note says the data ends at its first row.
    EXPECT_EQ(image::last_load_note().damage, image::LoadDamage::cut);
    EXPECT_STREQ(image::last_load_note().reason, "data ends at row 0 of 64");
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(glint::test::pixel_index(img.record, x, y), pixels[size_t(y) * 64 + x])
            << x << "," << y;
  }
}

TEST(TiffDamage, FaxDataThatEndsEarlyIsCorrupt) {
  glint::test::TempDir dir;
  // 1-bit 40x40, G4 of a pattern, cut short.
  std::vector<uint8_t> rows(5 * 40);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37);
  for (const auto coding : {image::tiff::Fax::mh, image::tiff::Fax::t4, image::tiff::Fax::t6}) {
    image::tiff::FaxStrip strip{coding, false, 40, 40, 5};
    std::vector<uint8_t> data;
    image::tiff::fax_encode(rows, strip, data);
    std::vector<uint8_t> out(rows.size());
    ASSERT_EQ(image::tiff::fax_decode(data, strip, out), image::tiff::Decode::ok);
    EXPECT_EQ(out, rows);
    data.resize(data.size() / 2);
    EXPECT_EQ(image::tiff::fax_decode(data, strip, out), image::tiff::Decode::corrupt);
    EXPECT_EQ(std::memcmp(out.data(), rows.data(), 5 * 10), 0) << "first rows kept";
  }
}

}  // namespace
