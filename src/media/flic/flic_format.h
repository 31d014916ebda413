// FLIC layout shared by the reader and the writer: header offsets, chunk
// types, the header check with its limits, and the chunk coders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace media::flic {

inline constexpr uint32_t kHeaderBytes = 128;
inline constexpr uint32_t kFrameHeaderBytes = 16;
inline constexpr uint32_t kChunkHeaderBytes = 6;
inline constexpr uint16_t kMagicFli = 0xAF11;
inline constexpr uint16_t kMagicFlc = 0xAF12;
inline constexpr uint16_t kFrameType = 0xF1FA;

enum Chunk : uint16_t {
  chunk_palette_256 = 4,
  chunk_word_delta = 7,
  chunk_palette_64 = 11,
  chunk_byte_delta = 12,
  chunk_black = 13,
  chunk_byte_run = 15,
  chunk_literal = 16,
};

// Header field offsets.
enum Field : uint32_t {
  field_file_size = 0,
  field_magic = 4,
  field_frames = 6,
  field_width = 8,
  field_height = 10,
  field_depth = 12,
  field_flags = 14,
  field_speed = 16,
  field_precise_period = 26,
  field_aspect_x = 38,
  field_aspect_y = 40,
  field_first_frame = 80,
  field_second_frame = 84,
};

struct FlicLimits {
  uint32_t max_side = 32768;
  uint64_t max_area = uint64_t(1) << 28;
  uint64_t max_frame_bytes = uint64_t(1) << 30;  // data of one frame, read at once
};

enum class HeaderError {
  none,
  short_header,  // fewer than 128 bytes
  bad_magic,     // neither FLI nor FLC
  no_frames,     // frame count 0
  no_width,
  no_height,
  too_large,        // a side or the area beyond the limits
  bad_first_frame,  // FLC first-frame offset inside the header or past the end
};

struct Header {
  uint32_t file_size = 0;
  uint32_t frames = 0, width = 0, height = 0;
  int32_t period = 0;  // negative, in 10-microsecond units
  uint32_t first_frame = 0;
};

// Checks the 128 header bytes of a file of `actual_size` bytes.
HeaderError parse_header(std::span<const uint8_t, kHeaderBytes> bytes, uint64_t actual_size,
                         const FlicLimits& limits, Header& header);

// The picture a chunk draws into: `width` x `height` pixels, rows `pitch`
// bytes apart. Every write is clipped to it.
struct Canvas {
  uint8_t* pixels;
  uint32_t pitch, width, height;
};

// Decodes the chunks of one frame's data. Returns true when a palette chunk
// was among them. Chunks or packets that run past the data stop there.
bool decode_frame(std::span<const uint8_t> data, uint32_t chunk_count, const Canvas& canvas,
                  uint8_t palette[768]);

// Coders: each appends the chunk data for `frame` (and `old`, the previous
// frame, for the deltas) to `out` and returns false when the coded size
// would reach `budget` bytes (the caller then takes another chunk type).
bool encode_byte_run(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                     uint64_t budget, std::vector<uint8_t>& out);
bool encode_byte_delta(std::span<const uint8_t> frame, std::span<const uint8_t> old, uint32_t width,
                       uint32_t height, uint64_t budget, std::vector<uint8_t>& out);
bool encode_word_delta(std::span<const uint8_t> frame, std::span<const uint8_t> old, uint32_t width,
                       uint32_t height, uint64_t budget, std::vector<uint8_t>& out);
// The palette chunk data that turns `last` into `next`; every entry counts
// as changed when `all` is set.
void encode_palette(const uint8_t next[768], const uint8_t last[768], bool all,
                    std::vector<uint8_t>& out);

}  // namespace media::flic
