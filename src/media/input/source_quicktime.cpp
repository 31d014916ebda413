// QuickTime movies as a frame source, through our own reader: frames at a
// fixed step of the video track's media time, as 32-bit pixels.
#include <algorithm>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "media/quicktime/qt_reader.h"
#include "media/quicktime/qt_service.h"
#include "platform/paths.h"

namespace media {

namespace {

struct QtSource : SourceData {
  qt::QtFile* file = nullptr;
  uint32_t next = 0;
  ~QtSource() override { qt::qt_close(file); }
};

bool read_qt(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<QtSource&>(*state.source);
  const qt::VideoInfo& video = *qt::qt_video(source.file);
  const uint32_t index = std::min(source.next, video.frame_count - 1);
  ++source.next;
  const uint8_t* pixels = nullptr;
  uint32_t bytes = 0;
  const bool ok = qt::qt_read_frame(source.file, index, pixels, bytes);
  gfile.frame_bytes = bytes;
  state.view = FrameView{pixels,  ptrdiff_t(video.width) * 4, 32,
                         nullptr, int32_t(video.width),       int32_t(video.height)};
  return ok;
}

void reset_qt(GFile&, GFileState& state) { static_cast<QtSource&>(*state.source).next = 0; }

// The sample description's four-character code and depth.
void describe_qt(const GFile&, const GFileState& state, GFileDescription& out) {
  const auto& source = static_cast<const QtSource&>(*state.source);
  const qt::VideoInfo& video = *qt::qt_video(source.file);
  const std::string code = fourcc_text(__builtin_bswap32(video.coding));
  const std::string name = code == "raw" ? "raw" : code == "rle" ? "RLE" : code;
  set_text(out.coding, "QuickTime " + name);
  const char* sampling = fourcc_sampling(code);
  if (sampling[0]) {
    out.bits = 8;
    set_text(out.colour, "YCbCr");
    set_text(out.sampling, sampling);
  } else if (code == "jpeg") {
    out.bits = 8;
    set_text(out.colour, "YCbCr");
  } else {
    const uint32_t depth = video.depth > 32 ? video.depth - 32 : video.depth;  // 40: 8-bit grey
    out.bits = depth <= 8 ? depth : depth == 16 ? 5 : 8;
    set_text(out.colour, video.depth > 32 ? "grey"
                         : depth <= 8     ? "palette"
                         : depth == 32    ? "RGBA"
                                          : "RGB");
  }
}

constexpr SourceOps kQtOps{read_qt, reset_qt, describe_qt};

Probe open_qt(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  if (!qt::start_service()) return Probe::refused;
  auto source = std::make_unique<QtSource>();
  qt::QtError error = qt::QtError::none;
  qt::QuickTimeLimits limits;
  limits.max_side = kMaxSide;
  limits.max_area = kMaxArea;
  std::string unsupported;
  source->file =
      qt::qt_open(glint::platform::host_path(candidate), limits, error, false, &unsupported);
  if (!source->file) {
    // When no reader takes the file, the open names the coding.
    if (error == qt::QtError::no_decompressor && state.refusal.empty()) state.refusal = unsupported;
    return Probe::refused;
  }
  const qt::VideoInfo* video = qt::qt_video(source->file);
  if (!video || video->frame_count == 0) return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_QUICKTIME, "QuickTime");
  gfile.source_width = video->width;
  gfile.source_height = video->height;
  gfile.source_frame_count = video->frame_count;
  gfile.source_bits = 32;
  gfile.has_alpha = video->has_alpha ? 1 : 0;
  // The media input keeps its rates as signed 32-bit fractions.
  qt::fit_rate(video->rate_numerator, video->rate_denominator, INT32_MAX, gfile.source_rate_num,
               gfile.source_rate_den);
  const qt::SoundInfo* sound = qt::qt_sound(source->file);
  gfile.has_sound = sound && sound->supported ? 1 : 0;
  state.source = std::move(source);
  state.ops = &kQtOps;
  return Probe::accepted;
}

// With alpha wanted, movies (which may carry alpha) are tried before the
// PNG, AVI, TIFF and JPEG readers. A name without an extension whose .mov
// does not exist goes on with the PNG reader like any refusal.
Probe open_qt_alpha(GFile& gfile, GFileState& state, const OpenRequest& request,
                    const std::string& candidate) {
  if (!gfile.alpha_wanted) return Probe::refused;
  return open_qt(gfile, state, request, candidate);
}

}  // namespace

const Reader kQuickTimeReader{"QuickTime", ".mov", open_qt};
const Reader kQuickTimeAlphaReader{"QuickTime (alpha wanted)", ".mov", open_qt_alpha};

}  // namespace media
