// Our own QuickTime movie reader: the atom tree (32- and 64-bit sizes, a
// `moov` compressed with zlib in `cmov`), the first video track and the
// first sound track with their sample tables. Every size, count and offset
// is checked against the file and its parent atom before use.
//
// Frames are numbered at a fixed step of the video track's own media time
// (frame i shows the sample on screen at i x duration / frame count) and
// come out as 32-bit pixels (blue, green, red, alpha bytes), top row first:
// `raw ` and `rle ` (the animation codec) at 1, 2, 4, 8 bits (colour
// tables; also grey), 16, 24 and 32 bits, raw YUV (`2vuy`, `yuv2`, `yuvs`,
// `y420`: media/yuv/yuv_frame.h), and `png ` and
// `jpeg` through the still-image codecs. Sound comes out as the sound input expects it: 8-bit
// unsigned, 16-bit little-endian (`twos`, `sowt`, `raw `, `NONE`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace media::qt {

struct QuickTimeLimits {
  uint32_t max_side = 32768;
  uint64_t max_area = uint64_t(1) << 28;
  uint64_t max_samples = uint64_t(1) << 24;  // per table
  uint32_t max_moov = 64u << 20;             // bytes of the movie atom, compressed or not
  uint32_t max_sample = 1u << 30;            // bytes of one frame
};

enum class QtError : uint8_t {
  none,
  cannot_open,
  not_movie,        // no `moov` atom
  no_tracks,        // neither a video nor a sound track we can use
  bad_video,        // damaged or past the limits
  no_decompressor,  // a video coding we cannot decode
};

struct VideoInfo {
  uint32_t width = 0, height = 0;
  uint32_t coding = 0;  // the sample description's four-character code
  uint16_t depth = 0;
  bool has_alpha = false;
  uint32_t frame_count = 0;
  uint64_t rate_numerator = 0, rate_denominator = 0;  // time scale x frames / duration
};

struct SoundInfo {
  uint32_t coding = 0;
  bool supported = false;  // delivered by qt_read_sound
  uint16_t channels = 0, bits = 0;
  uint32_t sample_rate = 0;
  uint64_t total_bytes = 0;
};

struct QtFile;

// `unsupported`, when given, gets a message naming a video coding we
// cannot decode ("QuickTime video format 'avc1' at depth 24 is not
// supported").
QtFile* qt_open(const std::string& path, const QuickTimeLimits& limits, QtError& error,
                bool allow_undecodable = false, std::string* unsupported = nullptr);
void qt_close(QtFile* file);
const VideoInfo* qt_video(const QtFile* file);
const SoundInfo* qt_sound(const QtFile* file);

// Decodes frame `index` into 32-bit pixels; `pixels` points at the top row
// of width x 4-byte rows. False when the frame is damaged or cannot be read
// (the picture keeps what was decoded).
bool qt_read_frame(QtFile* file, uint32_t index, const uint8_t*& pixels, uint32_t& stored_bytes);

// Copies up to `bytes` of converted sound from byte `offset` on; returns the
// bytes copied (0 past the end or when the file cannot be read).
size_t qt_read_sound(QtFile* file, uint64_t offset, uint8_t* dst, size_t bytes);

// A video rate (VideoInfo's 64-bit terms) as a fraction of terms no larger
// than `most` (and at least 1), the nearest when it has no exact one.
void fit_rate(uint64_t num, uint64_t den, uint64_t most, uint32_t& out_num, uint32_t& out_den);

}  // namespace media::qt
