// RLA still images: a 740-byte big-endian header, a table of scanline
// offsets, and per scanline run-length coded channels. Decoded into 32-bit
// pixels (red 16-23, green 8-15, blue 0-7, matte as alpha 24-31), with grey
// panels for the depth, UV and normal auxiliary planes beside the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace media {

enum class RlaError {
  none,
  cannot_read,  // file missing or unreadable
  not_rla,      // header wrong: channels, bits, matte, revision
  bad_size,     // window empty or a side above 4096
  bad_offsets,  // scanline offset table runs past the end of the file
};

struct RlaReader;  // private

struct RlaInfo {
  int32_t width = 0, height = 0;  // the picture
  int32_t frame_width = 0;        // width x (panels + 1)
  int panels = 0;
  bool has_matte = false;
};

// Opens and checks the header and the offset table. Null with `error` set
// on failure.
std::unique_ptr<RlaReader, void (*)(RlaReader*)> rla_open(const std::string& path,
                                                          RlaInfo& info, RlaError& error);

// Decodes the image into `out` (frame_width x height 32-bit pixels, rows
// top first, frame_width * 4 bytes apart). Damaged scanlines stop where
// their data runs out; the rest of the frame keeps what it held. Returns
// false when any scanline was damaged.
bool rla_decode(RlaReader& reader, std::span<uint32_t> out);

}  // namespace media
