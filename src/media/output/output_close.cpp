// OGFileClose and OGFileAbandon.
#include <sys/stat.h>
#include <unistd.h>

#include "image/gif/gif_writer.h"
#include "media/flic/flic_writer.h"
#include "media/output/output_state.h"
#include "platform/paths.h"

namespace media::output {

void release(OutputState* state) {
  if (!state) return;
  freeimage(&state->pub.image);
  delete state->pattern;
  delete state->bitmap;
  delete state->frame;
  delete state->written;
  delete state->animation;
  delete state;
}

uint64_t file_size(const std::string& name) {
  struct stat info {};
  if (stat(glint::platform::host_path(name).c_str(), &info) != 0) return 0;
  return uint64_t(info.st_size);
}

namespace {

// The frames of an animated GIF as one file. Delays are in hundredths of a
// second: each frame ends at its exact time rounded down (30 frames/s gives
// 3, 3, 4, 3, 3, 4 ...), so the total matches the frames' length instead of
// drifting by the rounding of one delay repeated. A delay of 0 means "as
// fast as possible" to many readers: every delay is at least 1 (rates
// above 100 frames/s run long, as they always did).
bool write_animation(OutputState& state) {
  OGFile& o = state.pub;
  const AnimatedGif& a = *state.animation;
  const size_t area = size_t(o.width) * o.height;
  const size_t frames = area ? a.indices.size() / area : 0;
  if (frames == 0) return false;
  uint64_t shown = 0;  // hundredths of a second given out so far
  std::vector<image::GifFrame> list(frames);
  for (size_t i = 0; i < frames; ++i) {
    image::GifFrame& f = list[i];
    f.indices = a.indices.data() + i * area;
    f.width = int32_t(o.width);
    f.height = int32_t(o.height);
    f.stride = ptrdiff_t(o.width);
    f.palette_rgb =
        std::span<const uint8_t>(a.palettes.data() + i * 768, o.output_bits == 1 ? 6 : 768);
    const unsigned __int128 end =
        (unsigned __int128)(i + 1) * 100 * o.rate_denominator / o.rate_numerator;
    const uint64_t delay =
        end > shown ? uint64_t(std::min<unsigned __int128>(end - shown, 65535)) : 1;
    f.delay = uint16_t(std::max<uint64_t>(delay, 1));
    shown += f.delay;
  }
  const std::string name = file_name(*state.pattern, 0);
  if (image::write_animated_gif(name.c_str(), list, state.options.loop_count) != ORX_IMAGE_OK)
    return false;
  state.written->push_back(name);
  return true;
}

void remove_written(OutputState& state) {
  if (!state.written) return;
  for (const std::string& name : *state.written) unlink(glint::platform::host_path(name).c_str());
  state.written->clear();
}

}  // namespace

}  // namespace media::output

using namespace media::output;

extern "C" {

ORX_API uint64_t OGFileClose(OGFile* ogfile) {
  if (!ogfile) return 0;
  OutputState* state = &state_of(ogfile);
  OGFile& o = state->pub;
  uint64_t result = 0;
  try {
    if (o.kind == OGFILE_KIND_FLIC) {
      // A failed write keeps the file from being put in place.
      if (o.error)
        media::flic::abandon(o.flic);
      else
        result = ORXOFlicClose(o.flic);
    } else if (o.kind == OGFILE_KIND_AVI) {
      auto* writer = static_cast<media::avi::Writer*>(o.avi_file);
      if (o.error) {
        media::avi::avi_abandon(writer);
      } else {
        const int64_t size = media::avi::avi_commit(writer);
        result = size > 0 ? uint64_t(size) : 0;
      }
    } else if (state->animation) {
      if (!o.error && write_animation(*state)) {
        result = file_size(state->written->front());
      } else {
        o.error = 1;
      }
    } else {
      // A series whose writes failed leaves none of its files behind.
      if (o.error) remove_written(*state);
      result = o.error ? 0 : o.bytes_written;
    }
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  release(state);
  return result;
}

ORX_API void OGFileAbandon(OGFile* ogfile) {
  if (!ogfile) return;
  OutputState* state = &state_of(ogfile);
  OGFile& o = state->pub;
  if (o.kind == OGFILE_KIND_FLIC) {
    media::flic::abandon(o.flic);
  } else if (o.kind == OGFILE_KIND_AVI) {
    media::avi::avi_abandon(static_cast<media::avi::Writer*>(o.avi_file));
  } else {
    remove_written(*state);
  }
  release(state);
}

}  // extern "C"
