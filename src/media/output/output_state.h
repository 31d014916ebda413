// The private side of an OGFile: the public record first, then what only
// the media output reads.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "image/gif/gif_writer.h"
#include "media/avi/avi_writer.h"
#include "media/output/output_kinds.h"
#include "orxutil/ogfile.h"

namespace media::output {

// Output file names: a single file is the name itself; a series is the
// prefix, the number with `digits` digits, and the extension.
struct NamePattern {
  std::string prefix;
  std::string extension;  // with its dot, as given
  int digits = 0;         // 0: a single file
};

// One animated GIF, written as the frames come: the file is opened with
// the first frame and put in place at close.
struct AnimatedGif {
  image::GifAnimation* file = nullptr;
  std::vector<uint8_t> indices;  // the frame being written, width x height
  uint8_t palette[768] = {};     // its palette, red, green, blue
  uint64_t shown = 0;            // hundredths of a second given out so far
  AnimatedGif() = default;
  AnimatedGif(const AnimatedGif&) = delete;
  AnimatedGif& operator=(const AnimatedGif&) = delete;
  ~AnimatedGif() { image::gif_animation_abandon(file); }  // unless finished
};

struct OutputState {
  OGFile pub;
  const OutputKind* output_kind;  // the table's record of pub.kind
  // Everything below is owned through pointers, so the record keeps a
  // standard layout and can be recovered from the public part.
  NamePattern* pattern;
  OGFileOptions options;
  std::vector<uint8_t>* bitmap;       // AVI frame: header, colours, pixels
  std::vector<uint8_t>* frame;        // FLIC frame (width raised to 4)
  std::vector<std::string>* written;  // files of a series, for abandoning
  AnimatedGif* animation;             // one animated GIF
  uint32_t block_align;               // sound
  uint32_t bytes_per_second;
  bool sound_refused;
};
static_assert(std::is_standard_layout_v<OutputState>);

inline OutputState& state_of(OGFile* ogfile) { return *reinterpret_cast<OutputState*>(ogfile); }

// Frees the record and everything it owns (the writers must be closed).
void release(OutputState* state);
// Adds the frame in the image record to the animated GIF; false when it
// cannot be written.
bool put_animation_frame(OutputState& state);
// A written file's size (0 when it cannot be read).
uint64_t file_size(const std::string& name);

// Reports through the record's callback (nothing when there is none).
void report(const OGFile& ogfile, const char* text, uint32_t kind);

std::string extension_of(const std::string& name);  // with the dot; empty when none
NamePattern make_pattern(const std::string& name, const std::string& extension,
                         uint32_t frame_count, bool series);
std::string file_name(const NamePattern& pattern, uint32_t index);
// The pattern as the record shows it: '%' doubled, then "%0Ni".
std::string pattern_text(const NamePattern& pattern);
// Name and extension of a path (no directory).
std::string name_and_extension(const std::string& path);

}  // namespace media::output
