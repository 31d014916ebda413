// RLA still images as a frame source: one 32-bit frame with alpha, widened
// by the panels of the auxiliary planes.
#include <vector>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "media/rla/rla_reader.h"
#include "platform/paths.h"

namespace media {

namespace {

// Per-file state for one RLA picture: the open reader, the header info it filled, and the decoded
// 32-bit pixels that read_rla hands out as the only frame.
struct RlaSource : SourceData {
  // Null until open_rla stores the handle returned by rla_open, and that handle is released
  // through the stored function pointer.
  std::unique_ptr<RlaReader, void (*)(RlaReader*)> reader{nullptr, nullptr};
  RlaInfo info;
  // Sized frame_width * height and zero-filled at open, so any part the decoder never writes stays
  // zero.
  std::vector<uint32_t> pixels;
  // Set before decoding, so a failed decode is not retried on later reads; the same pixels are
  // shown again.
  bool decoded = false;
};

bool read_rla(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<RlaSource&>(*state.source);
  // The single frame stands for the whole file, so its byte count is the file size, capped at
  // UINT32_MAX.
  gfile.frame_bytes = uint32_t(std::min<uint64_t>(gfile.file_size, UINT32_MAX));
  bool ok = true;
  if (!source.decoded) {
    source.decoded = true;
    ok = rla_decode(*source.reader, source.pixels);
  }
  // A damaged scanline leaves the rest of the picture as it was; the frame
  // goes on after the fault is reported.
  state.view = FrameView{reinterpret_cast<const uint8_t*>(source.pixels.data()),
                         ptrdiff_t(source.info.frame_width) * 4, 32, nullptr,
                         source.info.frame_width, source.info.height};
  // False only when the one decode reported a fault; the view is set either way.
  return ok;
}

// Nothing to rewind: the one frame's pixels stay decoded.
void reset_rla(GFile&, GFileState&) {}

void describe_rla(const GFile&, const GFileState&, GFileDescription& out) {
  set_text(out.coding, "RLA RLE");
  out.bits = 8;
  set_text(out.colour, "RGB");
}

constexpr SourceOps kRlaOps{read_rla, reset_rla, describe_rla};

Probe open_rla(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  auto source = std::make_unique<RlaSource>();
  RlaError error = RlaError::none;
  source->reader = rla_open(glint::platform::host_path(candidate), source->info, error);
  if (!source->reader) return Probe::refused;
  const RlaInfo& info = source->info;
  // Rejects empty pictures and widths above kMaxSide before any pixel buffer is sized from them.
  if (info.frame_width <= 0 || info.height <= 0 || uint32_t(info.frame_width) > kMaxSide)
    return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_RLA, "RLA still image");
  gfile.source_width = uint32_t(info.frame_width);
  gfile.source_height = uint32_t(info.height);
  gfile.source_frame_count = 1;
  // Still images are given a rate of 15 frames per second, one frame long.
  gfile.source_rate_num = 15;
  gfile.source_rate_den = 1;
  gfile.source_bits = 32;
  gfile.has_alpha = 1;
  // Allocated at open so the view in read_rla always has a buffer of the full size to point at.
  source->pixels.assign(size_t(info.frame_width) * size_t(info.height), 0);
  state.source = std::move(source);
  state.ops = &kRlaOps;
  return Probe::accepted;
}

}  // namespace

const Reader kRlaReader{"RLA", ".rla", open_rla};

}  // namespace media
