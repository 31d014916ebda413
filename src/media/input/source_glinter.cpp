// Glinter animations as a frame source, directly or inside a self-contained
// player program.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "media/input/gfile_describe.h"
#include "media/input/gfile_limits.h"
#include "media/input/gfile_readers.h"
#include "media/input/program_resources.h"
#include "orxutil/glint.h"
#include "platform/paths.h"

namespace media {

namespace {

struct GlinterSource : SourceData {
  Glint* glint = nullptr;
  int program_fd = -1;  // the program file holding the animation, or -1
  std::vector<uint8_t> picture;
  bool decoded_once = false;
  ~GlinterSource() override {
    GlintClose(glint);
    if (program_fd >= 0) close(program_fd);
  }
};

bool read_glinter(GFile& gfile, GFileState& state, bool skipping) {
  auto& source = static_cast<GlinterSource&>(*state.source);
  Glint* glint = source.glint;
  // The decoder steps on from the frame it decoded last; the first read
  // decodes the frame it stands on.
  if (source.decoded_once) GlintAdvanceFrame(glint);
  GlintDecodeFrame(glint);
  source.decoded_once = true;
  if (glint->palette_updated || skipping || state.view.palette == nullptr) {
    if (std::memcmp(gfile.input_palette, glint->palette, 768) != 0)
      state.frame_palette_changed = true;
    std::memcpy(gfile.input_palette, glint->palette, 768);
  }
  gfile.frame_bytes = glint->frame_bytes;
  state.view = FrameView{source.picture.data(), ptrdiff_t(glint->width), 8,
                         gfile.input_palette,   int32_t(glint->width),   int32_t(glint->height)};
  return !glint->read_failed;
}

void reset_glinter(GFile&, GFileState& state) {
  auto& source = static_cast<GlinterSource&>(*state.source);
  GlintGotoFrame(source.glint, 0);
  source.decoded_once = false;
}

void describe_glinter(const GFile&, const GFileState&, GFileDescription& out) {
  set_text(out.coding, "Glinter 4x4 blocks");
  out.bits = 8;
  set_text(out.colour, "palette");
}

constexpr SourceOps kGlinterOps{read_glinter, reset_glinter, describe_glinter};

// Takes over an opened animation: checks its sizes and fills the GFile.
Probe accept_glinter(GFile& gfile, GFileState& state, Glint* glint, int program_fd,
                     const std::string& name) {
  auto source = std::make_unique<GlinterSource>();
  source->glint = glint;
  source->program_fd = program_fd;
  const uint64_t area = uint64_t(glint->width) * glint->height;
  // An animation without frames or without a picture gives nothing to
  // deliver (and frame arithmetic would go below 0).
  if (glint->frame_count == 0 || glint->width == 0 || glint->height == 0 ||
      glint->width > kMaxSide || glint->height > kMaxSide || area > kMaxArea)
    return Probe::refused;
  if (over_limits(state, glint->width, glint->height, area)) return Probe::refused;
  if (!set_opened_name(gfile, name)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_GLINTER, "Glinter");
  gfile.source_width = glint->width;
  gfile.source_height = glint->height;
  gfile.source_frame_count = glint->frame_count;
  gfile.source_bits = 8;
  // Without timing in the file the animation is taken at 15 frames/s.
  if (!rate_from_period(int64_t(glint->frame_period), gfile.source_rate_num,
                        gfile.source_rate_den)) {
    gfile.source_rate_num = 15;
    gfile.source_rate_den = 1;
  }
  for (uint32_t format : glint->track_format)
    if (format & (GLINT_FORMAT_DATA | 0x04000000u) && (format & GLINT_FORMAT_RATE_MASK))
      gfile.has_sound = 1;
  source->picture.assign(size_t(area), 0);
  GlintSetOutput(glint, 0, 0, int32_t(glint->width), glint->height, source->picture.data(), 0);
  state.source = std::move(source);
  state.ops = &kGlinterOps;
  return Probe::accepted;
}

Probe open_glinter(GFile& gfile, GFileState& state, const OpenRequest&,
                   const std::string& candidate) {
  Glint* glint = GlintOpen(candidate.c_str(), 0, -1);
  if (!glint) return Probe::refused;
  return accept_glinter(gfile, state, glint, -1, candidate);
}

Probe open_program(GFile& gfile, GFileState& state, const OpenRequest& request,
                   const std::string& candidate) {
  if (request.extension != ".EXE") return Probe::refused;
  const std::string path = glint::platform::host_path(candidate);
  uint64_t offset = 0;
  if (find_animation_offset(path, offset) != ProgramResult::found) return Probe::refused;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Probe::refused;
  if (offset > uint64_t(INT64_MAX) || lseek(fd, off_t(offset), SEEK_SET) < 0) {
    close(fd);
    return Probe::refused;
  }
  Glint* glint = GlintOpen(reinterpret_cast<void*>(intptr_t(fd)), GLINT_FROM_HANDLE, -1);
  if (!glint) {
    // Not Glinter: perhaps the Dorn animation kind, from the same place.
    if (lseek(fd, off_t(offset), SEEK_SET) < 0) {
      close(fd);
      return Probe::refused;
    }
    return open_dorn_at(gfile, state, candidate, fd);
  }
  return accept_glinter(gfile, state, glint, fd, candidate);
}

}  // namespace

const Reader kGlinterReader{"Glinter", ".gnt", open_glinter};
const Reader kProgramReader{"self-contained player", nullptr, open_program};

}  // namespace media
