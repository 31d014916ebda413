// The private state behind a GFile. The record handed to callers is the
// public GFile followed by a pointer to this state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/input/frame_view.h"
#include "media/input/picture_chain.h"
#include "media/palette/palette_refine.h"
#include "orxutil/gfile.h"

namespace media {

struct GFileState;
struct ReadAhead;  // read_ahead.cpp
struct ReadAheadDeleter {
  void operator()(ReadAhead* ahead) const;
};

// The source object of one input kind (an open animation, a raw file, an
// image loader's records, ...). Each reader derives its own.
struct SourceData {
  virtual ~SourceData() = default;
};

// What one reader does once it has accepted a file. read_frame decodes the
// next source frame into the working frame (state.view, the input palette,
// frame_bytes); `skipping` means the frame is only stepped over. It returns
// false when the decoder met damaged data (the frame keeps what was decoded)
// and may throw DecodeFault for the same. reset returns the source to its
// first frame.
struct SourceOps {
  bool (*read_frame)(GFile& gfile, GFileState& state, bool skipping);
  void (*reset)(GFile& gfile, GFileState& state);
  // What the reader knows of the pictures (GFileDescribe); null: nothing.
  void (*describe)(const GFile& gfile, const GFileState& state, GFileDescription& out) = nullptr;
};

// Raised by a reader that meets data it cannot go on with; caught at the
// GFileOpen and GFileGet boundaries, which take the fault path.
struct DecodeFault {
  const char* what = "damaged data";
};

// The fault messages, each shown once per process per kind.
enum class FaultKind {
  glinter_skip,
  glinter_decode,
  dorn_skip,
  dorn_decode,
  rla,
  avi,
  quicktime,
  still
};

struct ListState {
  struct ORXFileCloser {
    void operator()(void* file) const;
  };
  std::unique_ptr<void, ORXFileCloser> file;  // the list file (ORXFile), or none
  std::string given_name;                     // the name given to GFileOpen
  bool first_call = true;
  // repeats
  int32_t repeat = 0;
  std::string repeated;
  int32_t repeated_first = 1, repeated_last = 0;
  // sequences
  std::string pattern;
  int64_t number = 0, end = 0, reversal = 0;
};

struct ListEntry {
  std::string name;
  int32_t first = 1;  // 1-based first frame of the entry
  int32_t last = 0;   // 0: the whole file
};

struct GFileState {
  // Open arguments kept for entries, the palette child and resets.
  uint32_t flags = 0;
  int32_t read_num = 0, read_den = 0, out_num = 0, out_den = 0;
  GFileStatusCallback status = nullptr;
  std::string prefix = "Processing";
  std::string palette_file;
  int32_t frames_per_palette = 0x10000;
  int32_t palette_first = 0, palette_size = 256, alternation = 0;
  int32_t initial_first = 0, initial_size = 256;
  bool alternation_toggle = false;
  int32_t palette_mode = 0;  // palette-change mode (8-bit output)
  int32_t system_colour_mode = 0;
  int32_t dither_mode = 0;
  int deinterlace_mode = 0;

  // Frame range.
  uint32_t first_index = 0;  // first source frame used, 0-based
  bool skip_done = false;
  bool pending_frame = false;
  bool pending_palette_changed = false;  // the pending frame brought a new input palette
  uint32_t frames_until_palette = 0;
  bool palette_chosen = false;  // a computed palette has been chosen since open or reset

  // The source.
  std::unique_ptr<SourceData> source;
  const SourceOps* ops = nullptr;
  // The next source frame being read on a helper thread (which holds the
  // source meanwhile), or null.
  std::unique_ptr<ReadAhead, ReadAheadDeleter> ahead;
  // The reader's frames are stored uncompressed, so a read is one copy:
  // reading them ahead would only add a copy and two hand-overs.
  bool reads_are_copies = false;
  FrameView view;     // the current source frame, at its pixel (0, 0)
  FrameView working;  // the frame after the picture chain, at its first shown pixel
  bool frame_palette_changed = false;
  // Damage of the frame being delivered (GFILE_DAMAGE_*), the first reason
  // noted for it kept; cleared at the start of every GFileGet.
  uint32_t damage = 0;
  std::string damage_reason;
  // Why a reader that recognised the file cannot decode it (the feature it
  // lacks); the open's error names it instead of "Error opening".
  std::string refusal;

  // Pictures.
  PictureChain chain;
  std::vector<uint8_t> remap;  // 256 entries; empty until built
  bool remap_valid = false;
  bool own_output = false;  // the output buffer was allocated here
  // 8-bit output of true-colour frames: 2^18 entries, 256 + palette index
  // once known, below 256 not yet known. Empty until first needed.
  std::vector<uint16_t> colour_cache;
  // The same with GFILE_REFINE_PALETTE, keyed by the whole 8-bit colour.
  ExactColourCache exact_cache;
  GFile* palette_child = nullptr;  // reads ahead (or the palette file) to choose palettes
  // Open arguments the palette child is opened with again.
  int32_t open_first_frame = 0, open_last_frame = 0;
  int32_t open_canvas_width = 0, open_canvas_height = 0;
  int32_t open_width = 0, open_height = 0;

  // Lists and sequences.
  ListState list;
  GFile* entry = nullptr;  // the current list entry
};

struct GFileRecord {
  GFile pub;
  GFileState* state;
};

inline GFileState& state_of(GFile* gfile) { return *reinterpret_cast<GFileRecord*>(gfile)->state; }

// Reports through the status callback (when there is one). Returns the
// callback's answer (non-zero asks to cancel), 0 without a callback.
uint8_t report(const GFileState& state, uint32_t kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Notes damage of the frame being delivered; the first note of a frame is
// kept, as later ones follow from it.
void note_frame_damage(GFileState& state, uint32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The fault path: the kind's message once per process (kind 4), then
// "Crash while reading input file..." (kind 0) unless the fault was in a
// Glinter frame being decoded.
void report_fault(const GFileState& state, FaultKind kind, const char* file_name);

}  // namespace media
