// OGFileClose and OGFileAbandon.
#include <sys/stat.h>
#include <unistd.h>

#include "image/gif/gif_writer.h"
#include "media/flic/flic_writer.h"
#include "media/output/output_state.h"
#include "platform/paths.h"

namespace media::output {

// Frees the image record, every heap member and the state itself; a null state is ignored, so
// failure paths in OGFileCreateWith can call it at any stage. Members a kind never allocated are
// null, and deleting null does nothing.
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

// Reads the size through stat on the host path; a file that cannot be stat'ed counts as 0 bytes,
// so it adds nothing to series totals.
uint64_t file_size(const std::string& name) {
  struct stat info {};
  if (stat(glint::platform::host_path(name).c_str(), &info) != 0) return 0;
  return uint64_t(info.st_size);
}

namespace {

// The animated GIF's file is in place: false when no frame came or its
// end could not be written.
bool finish_animation(OutputState& state) {
  AnimatedGif& a = *state.animation;
  // A null file means no frame ever opened the animation.
  if (!a.file) return false;
  image::GifAnimation* file = a.file;
  // The pointer is cleared before finishing, so a second call finds no open file and returns
  // false.
  a.file = nullptr;
  if (image::gif_animation_finish(file) != ORX_IMAGE_OK) return false;
  // The animation is the pattern's name at index 0; OGFileClose sizes the file from the front of
  // this list.
  state.written->push_back(file_name(*state.pattern, 0));
  return true;
}

// Unlinks every file the series recorded and empties the list; unlink failures are ignored.
void remove_written(OutputState& state) {
  if (!state.written) return;
  for (const std::string& name : *state.written) unlink(glint::platform::host_path(name).c_str());
  state.written->clear();
}

}  // namespace

}  // namespace media::output

using namespace media::output;

extern "C" {

// Returns the byte size of the finished output, or 0 when the output had an error or could not be
// finished. The state is released on every path, so the handle must not be used afterwards.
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
        // A non-positive size from the commit is taken as failure and returns 0.
        const int64_t size = media::avi::avi_commit(writer);
        result = size > 0 ? uint64_t(size) : 0;
      }
    } else if (state->animation) {
      if (!o.error && finish_animation(*state)) {
        result = file_size(state->written->front());
      } else {
        // Marks the error: an animation that got no frame, or whose end failed, yields 0.
        o.error = 1;
      }
    } else {
      // A series whose writes failed leaves none of its files behind.
      if (o.error) remove_written(*state);
      // The total of the series was summed frame by frame as each file was written.
      result = o.error ? 0 : o.bytes_written;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while closing still falls through to the release below.
    result = 0;
  }
  release(state);
  return result;
}

// Drops the output without finishing it. FLIC and AVI go through their writers' abandon calls, and
// a series deletes the files it already wrote. The state is then released like in OGFileClose.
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
