// FLIC animations as a frame source.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_limits.h"
#include "media/input/gfile_readers.h"
#include "orxutil/flic.h"
#include "orxutil/orxutil.h"

namespace media {

namespace {

struct FlicSource : SourceData {
  ORXFlic* flic = nullptr;
  std::vector<uint8_t> picture;  // buffer_width x buffer_height
  ~FlicSource() override { ORXFlicClose(flic); }
};

bool read_flic(GFile& gfile, GFileState& state, bool skipping) {
  auto& source = static_cast<FlicSource&>(*state.source);
  ORXFlic* flic = source.flic;
  const uint8_t result = ORXFlicGetNext(flic, source.picture.data());
  if (result == 2 || skipping || state.view.palette == nullptr) {
    if (std::memcmp(gfile.input_palette, flic->palette, 768) != 0)
      state.frame_palette_changed = true;
    std::memcpy(gfile.input_palette, flic->palette, 768);
  }
  gfile.frame_bytes = flic->last_data_size;
  state.view =
      FrameView{source.picture.data(), ptrdiff_t(flic->buffer_width), 8,
                gfile.input_palette,   int32_t(flic->width),          int32_t(flic->height)};
  return result != 0;
}

void reset_flic(GFile&, GFileState& state) {
  auto& source = static_cast<FlicSource&>(*state.source);
  ORXFlicGoto(source.flic, 0, source.picture.data());
}

void describe_flic(const GFile&, const GFileState&, GFileDescription& out) {
  set_text(out.coding, "FLIC delta");
  out.bits = 8;
  set_text(out.colour, "palette");
}

constexpr SourceOps kFlicOps{read_flic, reset_flic, describe_flic};

Probe open_flic(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  auto source = std::make_unique<FlicSource>();
  source->flic = ORXFlicOpen(candidate.c_str());
  if (!source->flic) return Probe::refused;
  const ORXFlic& flic = *source->flic;
  if (uint64_t(flic.width) * flic.height > kMaxArea) return Probe::refused;
  // The caller's limits, before the picture buffer is made: a header of a
  // few bytes can claim a frame of gigabytes.
  if (over_limits(state, flic.width, flic.height, uint64_t(flic.buffer_width) * flic.buffer_height))
    return Probe::refused;
  if (!set_opened_name(gfile, ORXFlicGetName(source->flic, nullptr))) return Probe::refused;
  set_kind(gfile, GFILE_KIND_FLIC, "Flic");
  gfile.source_width = flic.width;
  gfile.source_height = flic.height;
  // The header's count is bounded by what the file can hold: every frame
  // needs at least its 16-byte header after the 128-byte file header.
  const uint64_t file_size = orxfilesize(candidate.c_str());
  const uint64_t room = file_size > 128 ? (file_size - 128) / 16 : 0;
  gfile.source_frame_count =
      uint32_t(std::min<uint64_t>(flic.frame_count, std::max<uint64_t>(room, 1)));
  gfile.source_bits = 8;
  rate_from_period(flic.frame_period, gfile.source_rate_num, gfile.source_rate_den);
  source->picture.assign(size_t(flic.buffer_width) * flic.buffer_height, 0);
  state.source = std::move(source);
  state.ops = &kFlicOps;
  return Probe::accepted;
}

// Without an extension .flc is tried first, then .fli; a name with an
// extension is tried once, by the first entry.
Probe open_fli(GFile& gfile, GFileState& state, const OpenRequest& request,
               const std::string& candidate) {
  if (request.has_extension) return Probe::refused;
  return open_flic(gfile, state, request, candidate);
}

}  // namespace

const Reader kFlcReader{"FLIC", ".flc", open_flic};
const Reader kFliReader{"FLIC", ".fli", open_fli};

}  // namespace media
