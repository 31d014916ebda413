// Shared by the FLIC tests: every frame of a file through our reader, and
// the same file through Pillow (the system Python's), frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orxutil/flic.h"
#include "support/temp_dir.h"

namespace flic_test {

struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<std::string> frames;    // width x height bytes each, rows top first
  std::vector<std::string> palettes;  // 768 bytes each, after the frame
};

// `extra` frames past the frame count are read too (wrapping round).
inline Decoded read_all(const std::string& path, uint32_t extra = 0) {
  Decoded out;
  ORXFlic* flic = ORXFlicOpen(path.c_str());
  if (!flic) return out;
  out.width = flic->width;
  out.height = flic->height;
  std::vector<uint8_t> buffer(size_t(flic->buffer_width) * flic->buffer_height, 0xEE);
  for (uint32_t k = 0; k < flic->frame_count + extra; ++k) {
    if (ORXFlicGetNext(flic, buffer.data()) == 0) break;
    std::string picture;
    for (uint32_t y = 0; y < flic->height; ++y)
      picture.append(reinterpret_cast<const char*>(buffer.data()) + size_t(y) * flic->buffer_width,
                     flic->width);
    out.frames.push_back(picture);
    out.palettes.emplace_back(reinterpret_cast<const char*>(flic->palette), 768);
  }
  ORXFlicClose(flic);
  return out;
}

inline bool have_pillow() {
  static const bool found = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
  return found;
}

// Pillow's reading: the palette it takes from the first frame (it does not
// follow later palette chunks), then every frame's pixels. Empty when
// Pillow refuses the file.
struct PillowRead {
  std::string palette;
  std::vector<std::string> frames;
};

inline PillowRead pillow_read(const glint::test::TempDir& dir, const std::string& path) {
  static const char* kScript =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "out = open(sys.argv[2], 'wb')\n"
      "pal = bytes(im.getpalette()[:768])\n"
      "out.write(pal + bytes(768 - len(pal)))\n"
      "for k in range(im.n_frames):\n"
      "    im.seek(k)\n"
      "    out.write(im.tobytes())\n";
  dir.write("pillow_read.py", kScript);
  const std::string result = dir.file("pillow.out");
  std::remove(result.c_str());
  const std::string command = "/usr/bin/python3 " + dir.file("pillow_read.py") + " '" + path +
                              "' '" + result + "' 2>" + dir.file("pillow.err");
  PillowRead read;
  if (std::system(command.c_str()) != 0) return read;
  const std::string bytes = dir.read("pillow.out");
  if (bytes.size() < 768) return read;
  read.palette = bytes.substr(0, 768);
  ORXFlic* flic = ORXFlicOpen(path.c_str());
  if (!flic) return read;
  const size_t area = size_t(flic->width) * flic->height;
  ORXFlicClose(flic);
  for (size_t at = 768; at + area <= bytes.size(); at += area)
    read.frames.push_back(bytes.substr(at, area));
  return read;
}

// Our reader and Pillow agree on every frame and on the first palette
// (Pillow starts from a grey ramp where ours starts from black: files whose
// first frame sets fewer than 256 entries compare pixels only).
inline void expect_pillow_agrees(const glint::test::TempDir& dir, const std::string& path,
                                 bool compare_palette = true) {
  if (!have_pillow()) return;
  const Decoded ours = read_all(path);
  const PillowRead theirs = pillow_read(dir, path);
  ASSERT_FALSE(ours.frames.empty()) << path;
  ASSERT_EQ(theirs.frames.size(), ours.frames.size()) << path << ": " << dir.read("pillow.err");
  if (compare_palette) {
    EXPECT_EQ(theirs.palette, ours.palettes[0]) << path;
  }
  for (size_t k = 0; k < ours.frames.size(); ++k)
    EXPECT_EQ(theirs.frames[k], ours.frames[k]) << path << " frame " << k;
}

}  // namespace flic_test
