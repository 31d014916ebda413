// Raw frame files: "RAWB", frame count, width, height and period, then per
// frame 32-bit tags (0: a 768-byte palette follows; 1: the pixels follow and
// end the frame; anything else ends the frame with the picture kept).
#include <cstring>
#include <vector>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "orxutil/orxutil.h"

namespace media {

namespace {

constexpr uint64_t kHeaderBytes = 20;

struct RawSource : SourceData {
  ORXFile* file = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t stride = 0;
  uint64_t file_size = 0;
  std::vector<uint8_t> picture;  // rows `stride` bytes apart
  std::vector<uint8_t> row;
  bool ended = false;  // the data ran out: later frames keep the picture
  ~RawSource() override { ORXFileClose(file); }
};

bool read_raw(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<RawSource&>(*state.source);
  gfile.frame_bytes = source.width * source.height;
  state.view = FrameView{source.picture.data(), ptrdiff_t(source.stride), 8, gfile.input_palette,
                         int32_t(source.width), int32_t(source.height)};
  // Frames the header counts but the file does not hold repeat the last
  // picture: damage, said so.
  if (source.ended) {
    note_frame_damage(state, GFILE_DAMAGE_CUT, "the file ends before this frame");
    return true;
  }
  for (;;) {
    if (ORXFileGetPos(source.file) + 4 > source.file_size) {
      // A file that stops between frames ends the input here: no tag is
      // read from beyond the end (it would read as 0, a palette, for ever).
      source.ended = true;
      note_frame_damage(state, GFILE_DAMAGE_CUT, "the file ends before this frame");
      return true;
    }
    const uint32_t tag = ORXFileGet32(source.file);
    if (tag == 0) {
      uint8_t palette[768];
      if (ORXFileGet(source.file, palette, 768) != 768) {
        source.ended = true;
        note_frame_damage(state, GFILE_DAMAGE_CUT, "the file ends inside a palette");
        return true;
      }
      if (std::memcmp(palette, gfile.input_palette, 768) != 0) state.frame_palette_changed = true;
      std::memcpy(gfile.input_palette, palette, 768);
      continue;
    }
    if (tag != 1) return true;
    for (uint32_t y = 0; y < source.height; ++y) {
      if (ORXFileGet(source.file, source.picture.data() + uint64_t(y) * source.stride,
                     source.width) != source.width) {
        source.ended = true;  // the frame keeps the rows that were there
        note_frame_damage(state, GFILE_DAMAGE_CUT, "data ends at row %u of %u", y, source.height);
        return true;
      }
    }
    return true;
  }
}

void reset_raw(GFile&, GFileState& state) {
  auto& source = static_cast<RawSource&>(*state.source);
  ORXFileSetPos(source.file, kHeaderBytes);
  source.ended = false;
}

void describe_raw(const GFile&, const GFileState&, GFileDescription& out) {
  set_text(out.coding, "raw frames");
  out.bits = 8;
  set_text(out.colour, "palette");
}

constexpr SourceOps kRawOps{read_raw, reset_raw, describe_raw};

Probe open_raw(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  auto source = std::make_unique<RawSource>();
  source->file = ORXFileOpen(16384, candidate.c_str(), ORXFILE_READ);
  if (!source->file) return Probe::refused;
  char magic[4];
  if (ORXFileGet(source->file, magic, 4) != 4 || std::memcmp(magic, "RAWB", 4) != 0)
    return Probe::refused;
  source->file_size = ORXFileSize(source->file);
  if (source->file_size < kHeaderBytes) return Probe::refused;
  const uint32_t count = ORXFileGet32(source->file);
  source->width = ORXFileGet32(source->file);
  source->height = ORXFileGet32(source->file);
  const int32_t period = int32_t(ORXFileGet32(source->file));
  const uint64_t area = uint64_t(source->width) * source->height;
  // Sizes come from the file: each must be possible for a file this long.
  if (count == 0 || count > (source->file_size - kHeaderBytes) / 4) return Probe::refused;
  if (source->width == 0 || source->height == 0 || source->width > kMaxSide ||
      source->height > kMaxSide || area > kMaxArea || area > source->file_size - kHeaderBytes)
    return Probe::refused;
  // A positive period counts 10-microsecond units, 0 or less milliseconds;
  // a period of 0 gives no rate and is refused.
  if (!rate_from_period(-int64_t(period), gfile.source_rate_num, gfile.source_rate_den))
    return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_RAW, "");
  gfile.source_width = source->width;
  gfile.source_height = source->height;
  gfile.source_frame_count = count;
  gfile.source_bits = 8;
  source->stride = (source->width + 3) & ~3u;
  source->picture.assign(uint64_t(source->stride) * source->height, 0);
  state.source = std::move(source);
  state.ops = &kRawOps;
  state.reads_are_copies = true;
  return Probe::accepted;
}

}  // namespace

const Reader kRawReader{"raw frame file", ".raw", open_raw};

}  // namespace media
