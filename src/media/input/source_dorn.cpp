// Dorn animations as a frame source: 32-bit frames converted from the
// decoded planes, doubled as the file says.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "orxutil/dorn.h"

namespace media {

namespace {

struct DornSource : SourceData {
  Dorn* dorn = nullptr;
  int fd = -1;                   // a player program's descriptor, closed with the source
  std::vector<uint8_t> picture;  // width x height x 4
  bool decoded_once = false;
  bool alpha = false;
  ~DornSource() override {
    DornClose(dorn);
    if (fd >= 0) close(fd);
  }
};

bool read_dorn(GFile& gfile, GFileState& state, bool skipping) {
  auto& source = static_cast<DornSource&>(*state.source);
  Dorn* dorn = source.dorn;
  // The first read decodes the frame the animation stands on.
  if (source.decoded_once) DornNextFrame(dorn);
  source.decoded_once = true;
  const uint32_t rejected = dorn->frames_rejected;
  DornDecodeFrame(dorn);
  gfile.frame_bytes = dorn->frame_bytes;
  if (!skipping)
    DornCopyToBuffer(dorn, source.picture.data(), int32_t(4 * dorn->width), dorn->width,
                     dorn->height, 0, 0, source.alpha ? DORN_COPY_ALPHA : 0);
  state.view = FrameView{source.picture.data(), ptrdiff_t(dorn->width) * 4, 32, nullptr,
                         int32_t(dorn->width),  int32_t(dorn->height)};
  // A file without a frame decoder yet is no fault: its frames stay black.
  return !dorn->read_failed && dorn->frames_rejected == rejected;
}

void reset_dorn(GFile&, GFileState& state) {
  auto& source = static_cast<DornSource&>(*state.source);
  DornGotoFrame(source.dorn, 1, 0);
  source.decoded_once = false;
}

void describe_dorn(const GFile&, const GFileState&, GFileDescription& out) {
  set_text(out.coding, "Dorn");
}

constexpr SourceOps kDornOps{read_dorn, reset_dorn, describe_dorn};

Probe accept_dorn(GFile& gfile, GFileState& state, DornOpenOptions& options,
                  const std::string& candidate, int fd) {
  options.want_alpha = gfile.alpha_wanted;
  options.track_count = 0;  // the sound input opens tracks itself
  options.limits.max_side = kMaxSide;
  options.limits.max_area = kMaxArea;
  auto source = std::make_unique<DornSource>();
  source->fd = fd;
  source->dorn = DornOpen(&options);
  Dorn* dorn = source->dorn;
  if (!dorn) return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_DORN, "Dorn");
  gfile.source_width = dorn->width;
  gfile.source_height = dorn->height;
  gfile.source_frame_count = dorn->frame_count;
  gfile.source_bits = 32;
  // The media input keeps its rates as signed 32-bit fractions.
  int32_t num = int32_t(std::min<uint32_t>(dorn->rate_num, INT32_MAX));
  int32_t den = int32_t(std::min<uint32_t>(dorn->rate_den, INT32_MAX));
  GCDNums(&num, &den);
  gfile.source_rate_num = uint32_t(num);
  gfile.source_rate_den = uint32_t(den);
  for (uint32_t t = 0; t < dorn->track_count; ++t) {
    const uint32_t format = DornTrackFormat(dorn, t);
    if ((format & (DORN_AUDIO_DCT | DORN_AUDIO_DFT)) && (format & DORN_AUDIO_RATE_MASK))
      gfile.has_sound = 1;
  }
  source->alpha = dorn->has_alpha && gfile.alpha_wanted;
  if (source->alpha) gfile.has_alpha = 1;
  source->picture.assign(size_t(dorn->width) * dorn->height * 4, 0);
  state.source = std::move(source);
  state.ops = &kDornOps;
  return Probe::accepted;
}

Probe open_dorn(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  DornOpenOptions options;
  DornDefaultOptions(&options);
  options.path = candidate.c_str();
  return accept_dorn(gfile, state, options, candidate, -1);
}

}  // namespace

Probe open_dorn_at(GFile& gfile, GFileState& state, const std::string& candidate, int fd) {
  DornOpenOptions options;
  DornDefaultOptions(&options);
  options.fd = fd;
  return accept_dorn(gfile, state, options, candidate, fd);
}

const Reader kDornReader{"Dorn", ".drn", open_dorn};

}  // namespace media
