// The output table: one record per output kind, as the reader table has
// one per input kind. OGFileCreate's checks, the file names of a series,
// the public query (OGFileOutputDescribe) and orx's choices all read it;
// adding an output kind is one record here and its writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace media::output {

struct OutputState;

// A set of depths: bit n stands for n bits per pixel (1, 8, 16, 24).
constexpr uint32_t depth_bit(uint32_t bits) { return bits < 32 ? uint32_t(1) << bits : 0; }
inline constexpr uint32_t kDepth1 = depth_bit(1), kDepth8 = depth_bit(8), kDepth16 = depth_bit(16),
                          kDepth24 = depth_bit(24);
inline constexpr uint32_t kAnyDepth = kDepth1 | kDepth8 | kDepth16 | kDepth24;

// One OGFILE_COMPRESS_* a kind writes, and the depths it writes it for.
struct CompressionRule {
  uint32_t compression = 0;  // 0 ends the list
  uint32_t depths = 0;
};

// Writes the frame in the state's image record as the file `path`; an
// ORX_IMAGE_* code.
using StillWriter = int (*)(OutputState& state, const char* path);

struct OutputKind {
  int kind;          // OGFILE_KIND_*
  const char* name;  // as messages and help show it
  // Lower case without dots, '/' between: "tif/tiff".
  const char* extensions;
  // The depths the files hold. 8 bits hold palette indices, so only 8-bit
  // frames are written at 8 bits; true-colour frames are written at 24, so
  // a kind without 24 takes 8-bit frames only (its extensions do not name
  // it for true colour). The default depth is 24 for true colour, else 8
  // where the kind holds it and 24 where not.
  uint32_t depths;
  // Frames are written at this depth whatever is asked (0: as asked).
  uint32_t fixed_depth;
  CompressionRule compressions[7];  // beyond OGFILE_COMPRESS_DEFAULT, which every kind takes
  // Several frames are a numbered series of files written by `write_still`
  // (false: one file from the kind's own writer).
  bool series;
  bool animates;       // several frames may be one animated file instead (OGFileOptions.animate)
  bool keeps_palette;  // 8-bit frames are stored as indices with their palette
  // A name without extension names this kind (for 8-bit frames) and gets
  // this extension; null when such names are not this kind.
  const char* bare_name_extension;
  StillWriter write_still;  // series kinds
  bool interlaces = false;  // the writer takes OGFileOptions.interlace
  bool deflate_levels = false;  // the writer takes OGFileOptions.deflate_level
};

std::span<const OutputKind> output_kinds();
// The record of OGFILE_KIND_* `kind`; null when there is none.
const OutputKind* find_kind(int kind);
// The kind an extension (with its dot, any case; empty for none) names for
// frames of that depth; null when none does.
const OutputKind* kind_for(const std::string& extension, bool true_colour);

uint32_t default_depth(const OutputKind& kind, bool true_colour);
// Whether frames of that depth can be written at `bits` (before
// fixed_depth, which takes any).
bool depth_allowed(const OutputKind& kind, uint32_t bits, bool true_colour);
// Whether the kind writes OGFILE_COMPRESS_* `compression` at `bits`.
bool compression_allowed(const OutputKind& kind, uint32_t bits, uint32_t compression);
// The compressions written at `bits`, as bits 1 << OGFILE_COMPRESS_*.
uint32_t compressions_at(const OutputKind& kind, uint32_t bits);

// The still writers' glue (output_stills.cpp).
int write_bmp(OutputState& state, const char* path);
int write_jpeg(OutputState& state, const char* path);
int write_tga(OutputState& state, const char* path);
int write_tiff(OutputState& state, const char* path);
int write_pcx(OutputState& state, const char* path);
int write_gif(OutputState& state, const char* path);
int write_png(OutputState& state, const char* path);

}  // namespace media::output
