// Coding a .gnt file as the frames come, in memory that does not grow with
// the frame count. The four trees need the statistics of every frame, so a
// frame's coded values (and its palette chunk) go to a temporary spill file
// when it arrives; the file is assembled from the spill once the last frame
// is in: header and tables first with their sizes left open, the records
// after them, then the sizes patched in. Only the previous picture (and the
// first, for a ring frame) stays in memory, and the spill itself up to
// kSpillInMemory bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "glinter/encoder/glint_encoder.h"
#include "glinter/encoder/palette_encode.h"
#include "glinter/huff_coder.h"

namespace glint::glinter {

inline constexpr size_t kSpillInMemory = size_t(1) << 20;

struct GntStream {
  EncoderSettings settings;
  uint32_t frame_count = 0;    // frames added
  std::vector<uint8_t> previous;  // the last picture added
  std::vector<uint8_t> first;     // frame 0's picture, for the ring frame
  Palette last_palette{};         // as given, black until the first
  Palette first_palette{};
  Palette6 current{};  // the decoder's palette after the frames coded so far
  std::unique_ptr<HuffCoder> coder[4];
  // Per stored frame: palette chunk, then the values. In memory up to a
  // bound (a short animation needs no temporary file), then in a file.
  std::vector<uint8_t> spill_memory;
  size_t spill_read_at = 0;
  FILE* spill = nullptr;
  std::string failure;  // why a frame could not be kept: later calls fail with it
  bool finished = false;  // the ring frame is in the spill

  GntStream() = default;
  GntStream(const GntStream&) = delete;
  GntStream& operator=(const GntStream&) = delete;
  ~GntStream();
};

// Where the file goes: a growing byte vector or a seekable file.
struct GntSink {
  std::vector<uint8_t>* memory = nullptr;
  FILE* file = nullptr;
  uint64_t size = 0;
  bool failed = false;
};

// False (error set) when the settings are invalid or memory or the spill
// file cannot be had.
bool gnt_stream_start(GntStream& stream, const EncoderSettings& settings, std::string& error);

// Codes one picture (width x height) shown with `palette` (null: the
// previous frame's palette).
bool gnt_stream_add(GntStream& stream, std::span<const uint8_t> picture, const Palette* palette,
                    std::string& error);

// Writes the whole file with the tracks' sound into `sink`. Once only: a
// finish that fails after the checks leaves the stream spent.
bool gnt_stream_finish(GntStream& stream, const std::array<std::optional<EncoderTrack>, 7>& tracks,
                       GntSink& sink, std::string& error);

// The file at `name`, through a temporary file beside it renamed over it
// once whole (as write_file_atomically).
bool write_gnt_file(GntStream& stream, const std::array<std::optional<EncoderTrack>, 7>& tracks,
                    const std::string& name, std::string& error);

}  // namespace glint::glinter
