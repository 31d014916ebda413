// Helpers of the TIFF tests: fixtures made once per test program from one
// ImageMagick master with libtiff's tools, loading through our reader, and
// a builder of hand-made little-endian files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/image_test_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace tiff_test {

using glint::test::have_tool;
using glint::test::run_command;

inline bool have_tools() {
  return have_tool("convert") && have_tool("tiffcp") && have_tool("tiffset") &&
         have_tool("tiffinfo") && have_tool("tiffdump") && have_tool("tiffsplit") &&
         have_tool("tiff2rgba");
}

#define SKIP_WITHOUT_TIFF_TOOLS()                                                           \
  do {                                                                                      \
    if (!::tiff_test::have_tools()) GTEST_SKIP() << "libtiff-tools or ImageMagick missing"; \
  } while (0)

// One directory for every fixture of the program, with the masters made on
// first use: a 67x45 colour picture (rgb), its grey (grey), 200-colour
// palette (pal8), 16-colour 4-bit palette (pal4), 4-bit grey (grey4),
// 1-bit (mono), 16-bit grey (grey16), 2-bit grey (grey2), CMYK (cmyk),
// RGBA (rgba), grey with alpha (greya), a square 32x32 picture (square),
// and 16-bit RGB, RGBA and CMYK (rgb16, rgba16, cmyk16).
inline glint::test::TempDir& fixture_dir() {
  static glint::test::TempDir dir;
  return dir;
}

inline std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command in the fixture directory; false on failure.
inline bool sh(const std::string& command) {
  bool ok = false;
  run_command("cd " + shell_quote(fixture_dir().path()) + " && (" + command + ") 2>/dev/null", &ok);
  return ok;
}

inline std::string master(const std::string& name) {
  static std::map<std::string, bool> made;
  const std::string path = fixture_dir().file(name + ".tif");
  if (made[name]) return path;
  static const std::map<std::string, std::string> recipe = {
      {"rgb", "convert -size 67x45 -seed 3 plasma:fractal -depth 8 -compress none rgb.tif"},
      {"grey", "convert rgb.tif -colorspace Gray -depth 8 -compress none grey.tif"},
      {"pal8", "convert rgb.tif -colors 200 -type Palette -depth 8 -compress none pal8.tif"},
      {"pal4", "convert rgb.tif -colors 16 -type Palette -depth 4 -compress none pal4.tif"},
      {"grey4", "convert rgb.tif -colorspace Gray -depth 4 -compress none grey4.tif"},
      {"mono", "convert rgb.tif -threshold 50% -depth 1 -compress none mono.tif"},
      {"grey16", "convert rgb.tif -colorspace Gray -depth 16 -compress none grey16.tif"},
      {"grey2", "convert rgb.tif -colorspace Gray -depth 2 -compress none grey2.tif"},
      {"rgb16",
       "convert -size 67x45 -seed 7 plasma:fractal -blur 0x1 -depth 16 -compress none rgb16.tif"},
      {"rgba16",
       "convert rgb16.tif -alpha set -channel A -fx 'i/w' +channel -depth 16 -compress none "
       "rgba16.tif"},
      {"cmyk", "convert rgb.tif -colorspace CMYK -compress none cmyk.tif"},
      {"cmyk16", "convert rgb16.tif -colorspace CMYK -depth 16 -compress none cmyk16.tif"},
      {"rgba", "convert rgb.tif -alpha set -channel A -fx 'i/w' +channel -compress none rgba.tif"},
      {"greya",
       "convert grey.tif -alpha set -channel A -fx 'j/h' +channel -compress none greya.tif"},
      {"square", "convert -size 32x32 -seed 5 plasma:fractal -depth 8 -compress none square.tif"},
  };
  if (name == "grey" || name == "pal8" || name == "pal4" || name == "grey4" || name == "mono" ||
      name == "grey16" || name == "cmyk" || name == "rgba" || name == "grey2")
    master("rgb");
  if (name == "rgba16" || name == "cmyk16") master("rgb16");
  if (name == "greya") master("grey");
  EXPECT_TRUE(sh(recipe.at(name))) << recipe.at(name);
  made[name] = true;
  return path;
}

// Makes `name` by a command that may refer to the masters' files.
inline std::string variant(const std::string& name, const std::string& command) {
  const std::string path = fixture_dir().file(name);
  EXPECT_TRUE(sh(command)) << command;
  return path;
}

// ImageMagick's decode at the picture's own depth, 16-bit samples rounded
// to 8 bits (to nearest, v / 257): what the reader gives for 16-bit colour.
inline glint::test::Rgb magick_decode_rounded(const std::string& file) {
  const std::string ppm = run_command("convert '" + file + "' -type TrueColor ppm:- 2>/dev/null");
  glint::test::Rgb out;
  int maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &used) != 3 ||
      out.width <= 0 || out.height <= 0)
    return glint::test::Rgb{};
  const size_t values = size_t(out.width) * out.height * 3, start = size_t(used) + 1;
  const size_t size = maxval > 255 ? 2 : 1;
  if (ppm.size() < start + values * size) return glint::test::Rgb{};
  out.pixels.resize(values);
  for (size_t i = 0; i < values; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(ppm.data()) + start + i * size;
    // Depths below 8 bits come at their own maximum (1, 3, 15).
    out.pixels[i] =
        size == 1 ? uint8_t(p[0] * 255 / maxval) : uint8_t(((p[0] << 8 | p[1]) + 128) / 257);
  }
  return out;
}

// An image allocated from tiffinfo and loaded; `result` gets loadtif's code.
struct Loaded {
  ImageRecord record{};
  int result = -1000;
  TiffInfo info{};
  ~Loaded() { freeimage(&record); }
};

inline void load(const std::string& path, Loaded& out) {
  ASSERT_EQ(tiffinfo(path.c_str(), &out.info), 0) << path;
  ASSERT_EQ(allocimage(&out.record, out.info.width, out.info.height, out.info.image_bits), 0);
  out.result = loadtif(path.c_str(), &out.record);
}

// A hand-made little-endian file: header, then the directory at offset 8,
// then the data each entry points to, then the pixel data.
struct Tag {
  uint16_t tag, type;
  std::vector<uint32_t> values;  // SHORT or LONG values (or a RATIONAL's pairs)
  uint32_t count = 0;            // 0: as many as values
};

inline std::string build_tiff(const std::vector<Tag>& tags, const std::string& pixels,
                              uint32_t next = 0, bool pixels_first = false) {
  glint::test::Bytes file;
  const uint32_t directory = pixels_first ? uint32_t(8 + pixels.size() + (pixels.size() & 1)) : 8;
  file.raw("II").u16(42).u32(directory);
  if (pixels_first) {
    file.raw(pixels);
    if (pixels.size() & 1) file.u8(0);
  }
  const uint32_t values_at = directory + 2 + 12 * uint32_t(tags.size()) + 4;
  glint::test::Bytes values;
  file.u16(uint32_t(tags.size()));
  for (const Tag& t : tags) {
    const uint32_t size = t.type == 3 ? 2 : t.type == 5 ? 8 : 4;
    const uint32_t count =
        t.count ? t.count
                : (t.type == 5 ? uint32_t(t.values.size() / 2) : uint32_t(t.values.size()));
    file.u16(t.tag).u16(t.type).u32(count);
    glint::test::Bytes v;
    for (uint32_t x : t.values) t.type == 3 ? v.u16(x) : v.u32(x);
    if (size * count <= 4) {
      while (v.data.size() < 4) v.u8(0);
      file.raw(v.data.substr(0, 4));
    } else {
      file.u32(values_at + uint32_t(values.data.size()));
      values.raw(v.data);
    }
  }
  file.u32(next);
  file.raw(values.data);
  if (!pixels_first) file.raw(pixels);
  return file.data;
}

// Where the pixels of build_tiff(tags, pixels) start when they come last.
inline uint32_t pixels_offset(const std::vector<Tag>& tags) {
  uint32_t values = 0;
  for (const Tag& t : tags) {
    const uint32_t size = t.type == 3 ? 2 : t.type == 5 ? 8 : 4;
    const uint32_t count =
        t.count ? t.count
                : (t.type == 5 ? uint32_t(t.values.size() / 2) : uint32_t(t.values.size()));
    if (size * count > 4) values += (t.type == 3 ? 2 : 4) * uint32_t(t.values.size());
  }
  return 8 + 2 + 12 * uint32_t(tags.size()) + 4 + values;
}

}  // namespace tiff_test
