// PNG reading: files of every accepted colour type and depth from two
// independent encoders, compared with netpbm's decode; the area rules; the
// ancillary chunks; and the damaged or unknown files that are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "image/load_note.h"
#include "image/png/png.h"
#include "png_support.h"
#include "support/temp_dir.h"

using namespace png_test;

namespace {

// Holds one ImageRecord for a single test. The record starts value-initialised and is passed to
// freeimage when the holder goes out of scope, so a test that leaves early through a failed ASSERT
// still hands its allocation back.
struct Image {
  ImageRecord record{};
  ~Image() { freeimage(&record); }
  ImageRecord* get() { return &record; }
};

// Reads in the same order as the program does: header first, then an allocation of the header's
// width, height and image_bits, then readpng. The first non-zero code wins and is returned as it
// is. info_out is filled only once the header has been read.
int load(const std::string& name, Image& image, PngInfo* info_out = nullptr) {
  PngInfo info{};
  if (const int rc = pngheader(name.c_str(), &info)) return rc;
  if (info_out) *info_out = info;
  if (const int rc = allocimage(image.get(), info.width, info.height, info.image_bits)) return rc;
  return readpng(name.c_str(), image.get());
}

// depth, colour_type and image_bits are what pngheader must report for the file the command makes.
struct OracleCase {
  const char* name;
  const char* make;  // encoder command; {src} and {out} are replaced
  int depth, colour_type, image_bits;
};

// The expected image_bits is 24 for RGB with or without alpha, 8 for palette and grey files from 2
// bits up, and 1 for 1-bit palette and 1-bit grey. 16-bit and alpha files are therefore expected
// to load into those same 8- and 24-bit kinds.
constexpr OracleCase kOracleCases[] = {
    {"RGB 8", "convert {src} PNG24:{out}", 8, 2, 24},
    {"RGB 16", "convert {src} PNG48:{out}", 16, 2, 24},
    {"RGB alpha 8", "convert {src} -alpha set -channel A -fx 'i/w' PNG32:{out}", 8, 6, 24},
    {"RGB alpha 16", "convert {src} -alpha set -channel A -fx 'j/h' PNG64:{out}", 16, 6, 24},
    {"palette 8", "convert {src} -colors 200 PNG8:{out}", 8, 3, 8},
    {"palette 4", "convert {src} -colors 12 -depth 8 ppm:- | pnmtopng > {out}", 4, 3, 8},
    {"palette 2", "convert {src} -colors 4 -depth 8 ppm:- | pnmtopng > {out}", 2, 3, 8},
    {"palette 1", "convert {src} -colors 2 -depth 8 ppm:- | pnmtopng > {out}", 1, 3, 1},
    {"grey 1",
     "convert {src} -colorspace Gray -define png:color-type=0 -define png:bit-depth=1 {out}", 1, 0,
     1},
    {"grey 2",
     "convert {src} -colorspace Gray -define png:color-type=0 -define png:bit-depth=2 {out}", 2, 0,
     8},
    {"grey 4",
     "convert {src} -colorspace Gray -define png:color-type=0 -define png:bit-depth=4 {out}", 4, 0,
     8},
    {"grey 8",
     "convert {src} -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 {out}", 8, 0,
     8},
    {"grey 16", "convert {src} -colorspace Gray -depth 16 -define png:color-type=0 {out}", 16, 0,
     8},
    {"grey alpha 8",
     "convert {src} -colorspace Gray -alpha set -channel A -fx 'i/w' -define png:color-type=4 "
     "-define png:bit-depth=8 {out}",
     8, 4, 8},
    {"grey alpha 16",
     "convert {src} -colorspace Gray -depth 16 -alpha set -channel A -fx 'i/w' "
     "-define png:color-type=4 {out}",
     16, 4, 8},
    {"netpbm RGB", "convert {src} -depth 8 ppm:- | pnmtopng > {out}", 8, 2, 24},
    {"netpbm grey 16", "convert {src} -colorspace Gray -depth 16 pgm:- | pnmtopng > {out}", 16, 0,
     8},
};

// Replaces every occurrence of each key, {src} first and then {out}. For example, "convert {src}
// PNG24:{out}" with src "a.ppm" and out "b.png" becomes "convert a.ppm PNG24:b.png".
std::string fill(std::string text, const std::string& src, const std::string& out) {
  for (auto [key, value] : {std::pair{std::string("{src}"), src}, {"{out}", out}})
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  return text;
}

TEST(PngRead, EveryColourTypeAndDepthMatchesNetpbm) {
  // Each tool runs as an external command, so the test is skipped rather than failed where one is
  // absent.
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("pngtopam");
  SKIP_WITHOUT("pnmtopng");
  glint::test::TempDir dir;
  // Odd sizes, so that the Adam7 passes end in partial blocks.
  const std::string src = dir.file("src.ppm");
  // A fixed seed gives the same 37 x 29 picture on every run, stored at 16 bits so that the 16-bit
  // cases have real low bytes.
  ASSERT_EQ(std::system(("convert -seed 3 -size 37x29 plasma:fractal -depth 16 " + src).c_str()),
            0);
  for (const OracleCase& c : kOracleCases) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
      // Every case writes to the same path, so each file replaces the one before.
      const std::string out = dir.file("case.png");
      std::string make = fill(c.make, src, out);
      // Pipelines gain the flag right after pnmtopng. Other commands get " -interlace PNG"
      // inserted before their first space, so "convert a.ppm PNG24:b.png" becomes "convert
      // -interlace PNG a.ppm PNG24:b.png".
      if (interlaced) {
        if (make.find("pnmtopng") != std::string::npos)
          make.replace(make.find("pnmtopng"), 8, "pnmtopng -interlace");
        else
          make.insert(make.find(' '), " -interlace PNG");
      }
      // The encoder's warnings are discarded. The command is printed if it fails.
      ASSERT_EQ(std::system((make + " 2>/dev/null").c_str()), 0) << make;
      Image image;
      PngInfo info{};
      ASSERT_EQ(load(out, image, &info), 0);
      EXPECT_EQ(info.bit_depth, c.depth);
      EXPECT_EQ(info.colour_type, c.colour_type);
      EXPECT_EQ(info.interlace, interlaced ? 1 : 0);
      EXPECT_EQ(info.image_bits, c.image_bits);
      // compare gives "" when every pixel of the area matches pngtopam's decode, reduced to 8 bits
      // per channel. Otherwise it describes the first pixel that differs.
      EXPECT_EQ(compare(image.record, pngtopam(out)), "");
      // Grey files get the ramp of their depth and the grey flag.
      if (c.colour_type == 0 || c.colour_type == 4) {
        // The ramp has 2^depth entries below 8 bits (1 bit gives 2, 2 bits give 4, 4 bits give 16)
        // and 256 at 8 or 16 bits.
        EXPECT_EQ(image.record.palette_size, c.depth >= 8 ? 256u : 1u << c.depth);
        EXPECT_TRUE(image.record.flags & ORX_IMAGE_GREY);
      }
    }
  }
}

// A 2x2 RGB file of distinct pixels, rows filtered with None.
std::string small_rgb(int interlace = 0) {
  // In a 2 x 2 Adam7 image, pass 1 holds pixel (0,0), pass 6 holds (1,0) and pass 7 holds the
  // whole of row 1. Each pass row starts with its filter byte 0. The plain layout is two rows of
  // one filter byte and six sample bytes.
  const std::string raw = interlace
                              // passes 1, 2 (empty), 3 (empty), 4 (empty), 5 (empty), 6, 7
                              ? std::string("\0\x01\x02\x03", 4) +
                                    std::string("\0\x04\x05\x06", 4) +
                                    std::string("\0\x07\x08\x09\x0a\x0b\x0c", 7)
                              : std::string("\0\x01\x02\x03\x04\x05\x06", 7) +
                                    std::string("\0\x07\x08\x09\x0a\x0b\x0c", 7);
  // The file is 8-bit RGB (colour type 2) and has no chunks between IHDR and IDAT.
  return png_file(ihdr(2, 2, 8, 2, interlace), "", raw);
}

TEST(PngRead, InterlacedPassesLandWhereTheyBelong) {
  glint::test::TempDir dir;
  for (const int interlace : {0, 1}) {
    dir.write("p.png", small_rgb(interlace));
    Image image;
    ASSERT_EQ(load(dir.file("p.png"), image), 0);
    uint8_t rgb[3];
    // Samples 1 to 12 in file order, indexed [y][x], so both layouts must put the same bytes in
    // the same places.
    const uint8_t want[2][2][3] = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        glint::test::pixel_rgb(image.record, x, y, rgb);
        EXPECT_EQ(std::memcmp(rgb, want[y][x], 3), 0) << interlace << " " << x << "," << y;
      }
  }
}

TEST(PngRead, TheFileFillsTheAreaFromItsTopLeftCorner) {
  glint::test::TempDir dir;
  dir.write("p.png", small_rgb());
  Image image;
  ASSERT_EQ(allocimage(image.get(), 5, 4, 24), 0);
  // An area of 1 x 1 at (3, 2): only the file's top-left pixel is loaded.
  image.record.left = 3, image.record.top = 2, image.record.right = 3, image.record.bottom = 2;
  // readpng is called without pngheader, into an image larger than the file, so only the area
  // decides where pixels go.
  ASSERT_EQ(readpng(dir.file("p.png").c_str(), image.get()), 0);
  uint8_t rgb[3];
  glint::test::pixel_rgb(image.record, 3, 2, rgb);
  // 1 and 3 are the red and blue of the file's pixel (0,0).
  EXPECT_EQ(rgb[0], 1);
  EXPECT_EQ(rgb[2], 3);
  // Every pixel outside the area is expected to keep the zero it had after allocimage.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      if (x == 3 && y == 2) continue;
      glint::test::pixel_rgb(image.record, x, y, rgb);
      EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0) << x << "," << y;
    }
}

TEST(PngRead, ImageKindsThatCannotHoldTheFileAreRefused) {
  glint::test::TempDir dir;
  dir.write("rgb.png", small_rgb());
  Image image;
  ASSERT_EQ(allocimage(image.get(), 2, 2, 8), 0);
  EXPECT_EQ(readpng(dir.file("rgb.png").c_str(), image.get()), ORX_IMAGE_BAD_BITS);
  // A palette file into a 24-bit image comes out as its colours.
  const std::string plte = chunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60", 6));
  // The palette's entry 0 is (0x10,0x20,0x30) and entry 1 is (0x40,0x50,0x60). The single row
  // holds indices 1 then 0, so pixel 0 has red 0x40 and pixel 1 has blue 0x30.
  dir.write("pal.png", png_file(ihdr(2, 1, 8, 3), plte, std::string("\0\x01\x00", 3)));
  Image colour;
  ASSERT_EQ(allocimage(colour.get(), 2, 1, 24), 0);
  ASSERT_EQ(readpng(dir.file("pal.png").c_str(), colour.get()), 0);
  uint8_t rgb[3];
  glint::test::pixel_rgb(colour.record, 0, 0, rgb);
  EXPECT_EQ(rgb[0], 0x40);
  glint::test::pixel_rgb(colour.record, 1, 0, rgb);
  EXPECT_EQ(rgb[2], 0x30);
}

TEST(PngRead, AncillaryChunksAreReported) {
  glint::test::TempDir dir;
  // oFFs carries -3 as its unsigned 32-bit pattern, and the reader is expected to give it back
  // signed. tRNS for RGB is three 16-bit samples 0x0010, 0x0020 and 0x0030, reported as one key
  // 0x102030. bKGD's samples 1, 2 and 3 give 0x010203. zzZz has a lowercase first letter, so it is
  // an ancillary chunk.
  const std::string middle =
      chunk("gAMA", be32(45455)) + chunk("pHYs", be32(2835) + be32(5670) + '\x01') +
      chunk("oFFs", be32(7) + be32(uint32_t(-3)) + '\0') + chunk("sBIT", "\x05\x06\x05") +
      chunk("tRNS", std::string("\0\x10\0\x20\0\x30", 6)) +
      chunk("bKGD", std::string("\0\x01\0\x02\0\x03", 6)) +
      chunk("tEXt", std::string("Title\0x", 7)) + chunk("zzZz", "whatever");
  dir.write("a.png",
            png_file(ihdr(2, 2, 8, 2), middle,
                     std::string("\0\x01\x02\x03\x04\x05\x06\0\x07\x08\x09\x0a\x0b\x0c", 14)));
  PngInfo info{};
  ASSERT_EQ(pngheader(dir.file("a.png").c_str(), &info), 0);
  EXPECT_EQ(info.gamma, 45455);
  EXPECT_EQ(info.has_physical, 1);
  EXPECT_EQ(info.pixels_per_unit_x, 2835);
  EXPECT_EQ(info.pixels_per_unit_y, 5670);
  EXPECT_EQ(info.physical_unit, 1);
  EXPECT_EQ(info.offset_x, 7);
  EXPECT_EQ(info.offset_y, -3);
  EXPECT_EQ(info.significant_bits, 0x050605);
  EXPECT_EQ(info.transparency_entries, 1);
  EXPECT_EQ(info.transparent_key, 0x102030);
  EXPECT_EQ(info.has_background, 1);
  EXPECT_EQ(info.background, 0x010203);
  // For 2 pixels of 3 one-byte samples, row_bytes is 6.
  EXPECT_EQ(info.row_bytes, 6);
  EXPECT_EQ(info.row_bits, 24);
  // The full read still succeeds with all these chunks present.
  Image image;
  EXPECT_EQ(load(dir.file("a.png"), image), 0);
}

TEST(PngRead, GreyBelowEightBitsGetsAFullRamp) {
  glint::test::TempDir dir;
  // 4-bit grey: values 0, 5, 15 of a 16-entry ramp 0, 17, ..., 255.
  dir.write("g.png", png_file(ihdr(3, 1, 4, 0), "", std::string("\0\x05\xf0", 3)));
  Image image;
  ASSERT_EQ(load(dir.file("g.png"), image), 0);
  EXPECT_EQ(image.record.palette_size, 16u);
  EXPECT_TRUE(image.record.flags & ORX_IMAGE_GREY);
  uint8_t rgb[3];
  // Sample 5 on a ramp of step 17 is 85, and sample 15 is 255.
  glint::test::pixel_rgb(image.record, 1, 0, rgb);
  EXPECT_EQ(rgb[0], 85);
  glint::test::pixel_rgb(image.record, 2, 0, rgb);
  EXPECT_EQ(rgb[0], 255);
  // A 1-bit palette file into a 1-bit image: two entries, never more.
  dir.write("m.png",
            png_file(ihdr(9, 1, 1, 3), chunk("PLTE", std::string("\x01\x02\x03\xfa\xfb\xfc", 6)),
                     std::string("\0\xa5\x80", 3)));
  Image mono;
  ASSERT_EQ(load(dir.file("m.png"), mono), 0);
  // The palette keeps the file's two PLTE entries; it is not widened to the image's depth.
  EXPECT_EQ(mono.record.palette_size, 2u);
  EXPECT_EQ(glint::test::pixel_index(mono.record, 0, 0), 1);
  EXPECT_EQ(glint::test::pixel_index(mono.record, 1, 0), 0);
  EXPECT_EQ(glint::test::pixel_index(mono.record, 8, 0), 1);
}

// Replaces the bytes at `at` and keeps the chunk CRCs as they were.
std::string patched(std::string bytes, size_t at, const std::string& with) {
  // Exactly with.size() bytes are overwritten, so the file keeps its length and every chunk
  // length.
  bytes.replace(at, with.size(), with);
  return bytes;
}

TEST(PngRead, DamagedAndUnknownFilesAreRefused) {
  glint::test::TempDir dir;
  const std::string good = small_rgb();
  const std::string body = std::string("\0\x01\x02\x03\x04\x05\x06\0\x07\x08\x09\x0a\x0b\x0c", 14);
  const std::string plte5 = chunk("PLTE", std::string(15, '\x01'));
  // Offsets into good follow the fixed layout: 8 signature bytes, IHDR with its CRC at 29, then
  // IDAT with its length at 33 and deflated data from 41. So 1 hits the signature, 29 the IHDR
  // CRC, 33 the high byte of the IDAT length and 41 the first data byte. Cutting 20 bytes removes
  // the 12-byte IEND and the last 8 bytes of IDAT. plte5 holds 5 entries, more than the 4 allowed
  // at depth 2, and 771 bytes make 257 entries.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bad signature", patched(good, 1, "Q")},
      {"IHDR CRC", patched(good, 29, "\x55")},
      {"IDAT data changed under its CRC", patched(good, 41, "\x01")},
      {"truncated chunk", good.substr(0, good.size() - 20)},
      {"chunk length past the end", patched(good, 33, "\x7f")},
      {"unknown critical chunk", png_file(ihdr(2, 2, 8, 2), chunk("ABCD", "x"), body)},
      {"IDAT before IHDR",
       signature() + chunk("IDAT", deflated(body)) + ihdr(2, 2, 8, 2) + chunk("IEND", "")},
      {"width 0", png_file(ihdr(0, 2, 8, 2), "", body)},
      {"width 2^31", png_file(ihdr(0x80000000u, 2, 8, 2), "", body)},
      {"RGB depth 4", png_file(ihdr(2, 2, 4, 2), "", body)},
      {"palette depth 16", png_file(ihdr(2, 2, 16, 3), plte5, body)},
      {"colour type 5", png_file(ihdr(2, 2, 8, 5), "", body)},
      {"interlace 2", png_file(ihdr(2, 2, 8, 2, 2), "", body)},
      {"palette without PLTE", png_file(ihdr(2, 2, 8, 3), "", body)},
      {"PLTE not a multiple of 3", png_file(ihdr(2, 2, 8, 3), chunk("PLTE", "abcd"), body)},
      {"PLTE larger than the depth", png_file(ihdr(2, 2, 2, 3), plte5, body)},
      {"PLTE over 256 entries",
       png_file(ihdr(2, 2, 8, 3), chunk("PLTE", std::string(771, 'a')), body)},
      {"no IDAT", signature() + ihdr(2, 2, 8, 2) + chunk("IEND", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("bad.png", c.bytes);
    PngInfo info{};
    Image image;
    ASSERT_EQ(allocimage(image.get(), 2, 2, 24), 0);
    // Both entry points are checked separately. readpng must refuse on its own, without relying on
    // a prior pngheader call.
    EXPECT_EQ(pngheader(dir.file("bad.png").c_str(), &info), ORX_IMAGE_PNG_BAD);
    EXPECT_EQ(readpng(dir.file("bad.png").c_str(), image.get()), ORX_IMAGE_PNG_BAD);
  }
  // An unknown ancillary chunk is skipped.
  dir.write("ok.png", png_file(ihdr(2, 2, 8, 2), chunk("abCD", "x"), body));
  Image image;
  EXPECT_EQ(load(dir.file("ok.png"), image), 0);
  // A null info is reported as BAD_AREA even for a missing file, ahead of CANNOT_READ.
  EXPECT_EQ(pngheader(dir.file("missing.png").c_str(), nullptr), ORX_IMAGE_BAD_AREA);
  PngInfo info{};
  EXPECT_EQ(pngheader(dir.file("missing.png").c_str(), &info), ORX_IMAGE_CANNOT_READ);
}

TEST(PngRead, BadImageDataKeepsTheRowsBeforeIt) {
  glint::test::TempDir dir;
  Image image;
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"filter byte 5", std::string("\0\x01\x02\x03\x04\x05\x06\x05\x07\x08\x09\x0a\x0b\x0c", 14)},
      {"data ends early", std::string("\0\x01\x02\x03\x04\x05\x06\0\x07", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("p.png", png_file(ihdr(2, 2, 8, 2), "", c.raw));
    // The same holder serves every case, so the earlier allocation is given back before a fresh
    // zeroed one is made.
    freeimage(image.get());
    ASSERT_EQ(allocimage(image.get(), 2, 2, 24), 0);
    EXPECT_EQ(readpng(dir.file("p.png").c_str(), image.get()), ORX_IMAGE_PNG_BAD);
    uint8_t rgb[3];
    glint::test::pixel_rgb(image.record, 1, 0, rgb);
    EXPECT_EQ(rgb[0], 4);
    EXPECT_EQ(rgb[2], 6);
  }
  // Corrupt deflate data.
  std::string bytes = small_rgb();
  const size_t idat = bytes.find("IDAT");
  // idat is the offset of the type, so idat + 6 is the third data byte, the first one after the
  // two-byte zlib header. Flipping it damages the deflate stream itself.
  bytes[idat + 6] = char(bytes[idat + 6] ^ 0x5a);
  const std::string data(bytes, idat + 4, 4 + 0);  // unused: recompute the CRC below
  (void)data;
  // The chunk length is the big-endian word in the four bytes before the type.
  const uint32_t length = uint32_t(uint8_t(bytes[idat - 4])) << 24 |
                          uint8_t(bytes[idat - 3]) << 16 | uint8_t(bytes[idat - 2]) << 8 |
                          uint8_t(bytes[idat - 1]);
  // The CRC covers the type and the data, length + 4 bytes from idat. Rewriting it leaves the
  // inflate as the only failure.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + idat), length + 4);
  bytes.replace(idat + 4 + length, 4, be32(uint32_t(crc)));
  dir.write("z.png", bytes);
  EXPECT_EQ(readpng(dir.file("z.png").c_str(), image.get()), ORX_IMAGE_PNG_BAD);
}

// A file whose last chunk is cut or fails its CRC after image data came
// gives the rows the data before it holds, with the damage noted for the
// media input; a file whose only image data is broken stays refused above.
TEST(PngRead, ABrokenLastChunkKeepsTheRowsBeforeIt) {
  glint::test::TempDir dir;
  // 2 x 4 RGB, rows 0-1 in the first IDAT, rows 2-3 in the second (a
  // deflate stream split across the chunks).
  std::string raw;
  // Row y is filter byte 0 followed by samples 40y+1 to 40y+6, so row 0 is 1 to 6 and pixel (1,0)
  // is (4,5,6).
  for (int y = 0; y < 4; ++y) {
    raw += '\0';
    for (int i = 0; i < 6; ++i) raw += char(40 * y + i + 1);
  }
  const std::string z = deflated(raw);
  // The stream is split so that its last 10 bytes sit in a second IDAT, and every case damages
  // only that chunk or what follows it.
  const std::string first = chunk("IDAT", z.substr(0, z.size() - 10)),
                    second = chunk("IDAT", z.substr(z.size() - 10));
  const std::string head = signature() + ihdr(2, 4, 8, 2) + first;
  std::string bad_crc = second;
  // Flipping the lowest bit of the last byte changes only the second chunk's CRC.
  bad_crc[bad_crc.size() - 1] = char(bad_crc.back() ^ 1);
  struct Case {
    const char* name;
    std::string bytes;
    image::LoadDamage damage;
  } cases[] = {
      {"no IEND", head + second, image::LoadDamage::undecodable},
      {"last IDAT cut", head + second.substr(0, second.size() - 3), image::LoadDamage::cut},
      {"last IDAT CRC", head + bad_crc + chunk("IEND", ""), image::LoadDamage::cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("tail.png", c.bytes);
    Image image;
    // Each of these files still loads with ORX_IMAGE_OK. The damage is reported only through the
    // note.
    EXPECT_EQ(load(dir.file("tail.png"), image), ORX_IMAGE_OK);
    // The note describes the most recent load. The reason text is printed if the damage kind
    // differs.
    const image::LoadNote& note = image::last_load_note();
    EXPECT_EQ(note.damage, c.damage) << note.reason;
    uint8_t rgb[3];
    glint::test::pixel_rgb(image.record, 1, 0, rgb);
    EXPECT_EQ(rgb[0], 4);
    EXPECT_EQ(rgb[2], 6);
    if (c.damage == image::LoadDamage::cut) {
      // For a cut file, the note gives the full height of 4 and counts fewer finished rows.
      EXPECT_EQ(note.rows, 4);
      EXPECT_LT(note.rows_done, 4);
    }
  }
}

TEST(PngRead, HugeClaimsWithLittleDataAreRefusedWithoutTheMemory) {
  glint::test::TempDir dir;
  // 2^31 - 1 pixels a side of RGB 16: rows of 12 GiB are beyond the limits.
  dir.write("wide.png", png_file(ihdr(0x7FFFFFFF, 4, 16, 2), "", std::string(8, '\0')));
  PngInfo info{};
  EXPECT_EQ(pngheader(dir.file("wide.png").c_str(), &info), ORX_IMAGE_PNG_BAD);
  // 100000 x 100000 grey: a valid header, but 32 bytes of data cannot hold it.
  dir.write("tall.png", png_file(ihdr(100000, 100000, 8, 0, 1), "", std::string(8, '\0')));
  ASSERT_EQ(pngheader(dir.file("tall.png").c_str(), &info), 0);
  EXPECT_EQ(info.row_bytes, 100000);
  Image image;
  // The image is only 64 x 64, yet readpng must still refuse, because the data cannot fill even
  // the rows it would load.
  ASSERT_EQ(allocimage(image.get(), 64, 64, 8), 0);
  EXPECT_EQ(readpng(dir.file("tall.png").c_str(), image.get()), ORX_IMAGE_PNG_BAD);
}

}  // namespace
