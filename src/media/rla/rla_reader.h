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
  too_large,    // the file is larger than the reader's limit
};

// Limits a caller may tighten (tests, fuzzing) or widen.
struct RlaLimits {
  int32_t max_side = 4096;                      // picture width and height
  uint64_t max_file_bytes = uint64_t{1} << 30;  // the whole file is read into memory
};

// Auxiliary channels, bit k for letter k of "ZEOUNRCBIGTVWM".
enum RlaAux : uint32_t {
  rla_aux_depth = 1u << 0,   // Z
  rla_aux_uv = 1u << 3,      // U
  rla_aux_normal = 1u << 4,  // N
};

struct RlaReader;  // private

struct RlaInfo {
  int32_t width = 0, height = 0;  // the picture
  int32_t frame_width = 0;        // width x (panels + 1)
  int panels = 0;
  bool has_matte = false;
  uint32_t aux_channels = 0;  // RlaAux bits of the channels the file carries
};

// Opens and checks the header and the offset table. Null with `error` set
// on failure.
std::unique_ptr<RlaReader, void (*)(RlaReader*)> rla_open(const std::string& path, RlaInfo& info,
                                                          RlaError& error);
std::unique_ptr<RlaReader, void (*)(RlaReader*)> rla_open(const std::string& path, RlaInfo& info,
                                                          RlaError& error, const RlaLimits& limits);

// Decodes the image into `out` (frame_width x height 32-bit pixels, rows
// top first, frame_width * 4 bytes apart). Damaged scanlines stop where
// their data runs out; the rest of the frame keeps what it held. Returns
// false when any scanline was damaged (or `out` is too small: then nothing
// is written).
//
// Scanline layout: red, green, blue, then each matte channel (the first
// becomes alpha; without one, alpha is 255), then one block per auxiliary
// channel in letter order. Every block is a 16-bit big-endian byte count
// and run-length data. An auxiliary block decodes to width samples, each
// sample's bytes big-endian and kept together: Z a 32-bit float depth, U
// two 32-bit floats (u, v), N a packed 32-bit normal; the other channels
// are skipped by their byte counts. Panels to the right of the picture:
// with N, its three fields; otherwise Z, then u and v, as far as present.
bool rla_decode(RlaReader& reader, std::span<uint32_t> out);

}  // namespace media
