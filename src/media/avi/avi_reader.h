// Our own AVI reader: the first video stream and the first sound stream of
// a RIFF AVI file, indexed from the OpenDML super and standard indexes,
// from `idx1` (offsets from `movi` or from the file's start) or, when
// neither is usable, by walking the `movi` lists. Every size, count and
// offset is checked against the file and its parent chunk before use.
//
// Frames come out decoded: 1-, 4- and 8-bit pictures (uncompressed, RLE4,
// RLE8, Video 1 8-bit) as 8-bit indices with a palette that follows the
// file's palette changes; 16-bit (5-5-5, uncompressed or Video 1), 24- and
// 32-bit pictures as stored; raw YUV (I420, YV12, YUY2, UYVY, Y800) and
// Motion JPEG as 24-bit pixels.
//
// The sound side, for the sound input: avi_sound gives the first sound
// stream's format, avi_read_sound its bytes at any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/yuv/yuv_frame.h"

namespace media::avi {

struct AviLimits {
  uint32_t max_side = 32768;
  uint64_t max_area = uint64_t(1) << 28;
  uint32_t max_chunk = 1u << 30;             // bytes of one frame read at once
  uint64_t max_entries = uint64_t(1) << 24;  // index entries kept per stream
  uint32_t max_format = 1 << 20;             // bytes of a stream format
};

enum class AviError : uint8_t {
  none,
  cannot_open,      // the file cannot be read
  not_avi,          // no RIFF 'AVI ' header
  no_header,        // no `hdrl` list or no stream in it
  bad_video,        // the video format is damaged or past the limits
  no_decompressor,  // a video coding we cannot decode
};

enum class VideoCoding : uint8_t { rgb, rle8, rle4, video1, mjpeg, yuv };

struct VideoInfo {
  uint32_t width = 0, height = 0;
  bool top_down = false;      // uncompressed frames stored top row first
  uint16_t stored_bits = 0;   // bits per pixel in the file
  uint16_t decoded_bits = 0;  // 8, 16 (5-5-5), 24 or 32
  VideoCoding coding = VideoCoding::rgb;
  yuv::Layout yuv_layout = yuv::Layout::i420;  // for VideoCoding::yuv
  uint32_t compression = 0;      // the bitmap header's field (a code or a four-character code)
  uint32_t rate = 0, scale = 0;  // the stream header's frames per second: rate / scale
  uint32_t start = 0;
  uint32_t frame_count = 0;  // frames found in the index or the scan
};

struct PcmInfo {
  uint16_t format_tag = 0;  // 1 PCM, 0xFFFE extensible
  bool pcm = false;         // tag 1, or extensible with the PCM sub-format
  uint16_t channels = 0, bits = 0, block_align = 0;
  uint32_t sample_rate = 0;
  uint64_t total_bytes = 0;  // of all the stream's chunks
};

struct AviFile;

// Opens and indexes the file. Null with `error` set on failure; a file
// whose video coding we cannot decode opens only with `allow_undecodable`
// (the sound input wants its sound all the same). For that coding
// `unsupported`, when given, gets a message naming it ("AVI video format
// 'NV12' is not supported").
AviFile* avi_open(const std::string& path, const AviLimits& limits, AviError& error,
                  bool allow_undecodable = false, std::string* unsupported = nullptr);
void avi_close(AviFile* file);

const VideoInfo* avi_video(const AviFile* file);  // null without a video stream
const PcmInfo* avi_sound(const AviFile* file);    // null without a sound stream
// True when the file is read through the OpenDML indexes (files past 1 GB).
bool avi_extended(const AviFile* file);
uint64_t avi_file_size(const AviFile* file);

struct DecodedFrame {
  const uint8_t* first = nullptr;  // the top row
  ptrdiff_t stride = 0;            // from one row to the one below (negative: stored bottom-up)
  int bits = 8;
  const uint8_t* palette = nullptr;  // 768 bytes red, green, blue, for 8 bits
  bool palette_changed = false;      // since the previous call
  uint32_t stored_bytes = 0;         // the frame's size in the file
  // A raw YUV frame whose data ends early: the rows it has (from the top);
  // -1 when the frame is whole or the coding does not tell.
  int64_t rows_held = -1;
};

// Decodes frame `index` (0-based), decoding from the key frame before it
// when it is not the next one. False when the frame is damaged or cannot
// be read: `out` then shows what was decoded.
bool avi_read_frame(AviFile* file, uint32_t index, DecodedFrame& out);

// Copies up to `bytes` of the sound stream from byte `offset` on. Returns
// the bytes copied: fewer at the end of the stream, 0 past it or when the
// file cannot be read.
size_t avi_read_sound(AviFile* file, uint64_t offset, uint8_t* dst, size_t bytes);

}  // namespace media::avi
