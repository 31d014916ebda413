// The frame decoder of Dorn video: the video data of one frame (all that
// follows its audio packets) rebuilt into a plane set, block by block, from
// the reference planes and new data. The container (src/dorn/) owns the
// planes and calls this for every frame it decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorn {

// A plane set as the container allocates it: a luminance buffer of
// `pitch` x `rows` bytes (width and height raised to multiples of 16), the
// two chrominance planes after it (pitch / 2 each, rows / 2 rows), and an
// alpha buffer like the luminance one when the file has alpha (else null).
struct PlaneSet {
  uint8_t* luma = nullptr;
  uint8_t* chroma_u = nullptr;  // luma + pitch * rows
  uint8_t* chroma_v = nullptr;  // chroma_u + (pitch / 2) * (rows / 2)
  uint8_t* alpha = nullptr;
};

// Decoder switches set from the file's revision and flags.
inline constexpr uint32_t kSwitchOldLayout =
    0x8000;  // no luminance size word; sign-magnitude colours
inline constexpr uint32_t kSwitchOldCopy = 0x10000;       // passed to the YUV copy
inline constexpr uint32_t kSwitchNoChroma = 0x20000;      // no chrominance planes in the stream
inline constexpr uint32_t kSwitchDecodeAlpha = 0x100000;  // decode the alpha plane
inline constexpr uint32_t kVideoFlagAlpha = 0x100000;     // the file's video flags: alpha present

struct FrameGeometry {
  uint32_t width = 0, height = 0;  // the frame's
  uint32_t pitch = 0;              // P: the luminance buffers' width (a multiple of 16)
  uint32_t rows = 0;               // R: the luminance buffers' height (a multiple of 16)
  uint32_t switches = 0;           // kSwitch*
  uint32_t video_flags = 0;        // the file's
};

struct VideoDecoder;  // bundle buffers and tables, made once per open file

// The largest frame the decoder accepts.
struct VideoLimits {
  uint32_t max_width = 8192;
  uint32_t max_height = 8192;
};

// Sides not 0 and within the limits, pitch and rows multiples of 16 that
// hold the frame.
bool video_geometry_valid(const FrameGeometry& geometry, const VideoLimits& limits = {});

// Null when the geometry is refused (sides 0 or above the container's
// limits) or the memory is not there.
VideoDecoder* video_decoder_create(const FrameGeometry& geometry, const VideoLimits& limits = {});
void video_decoder_destroy(VideoDecoder* decoder);

enum class FrameStatus {
  decoded,
  // The data broke a rule (a block reaching outside the reference plane, a
  // bundle length past its capacity, a run past the block, a read past the
  // data, ...): the planes may hold part of the frame; the container keeps
  // showing what it had and warns once.
  rejected,
};

// Decodes one frame's video data into `current` from `reference` (the same
// set when every frame of the file is a key frame). `block_map` holds
// (rows / 16) x (pitch / 16) bytes, cleared by the caller before the call.
FrameStatus video_decode_frame(VideoDecoder* decoder, std::span<const uint8_t> data,
                               const PlaneSet& current, const PlaneSet& reference,
                               std::span<uint8_t> block_map);

}  // namespace dorn
