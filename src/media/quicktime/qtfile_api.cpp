// The exported QuickTime operations (orxutil/qtfile.h) over our own movie
// reader, and the reader's process-wide state.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "media/quicktime/qt_reader.h"
#include "media/quicktime/qt_service.h"
#include "orxutil/qtfile.h"
#include "platform/paths.h"

namespace media::qt {

namespace {

std::atomic<int> g_state{int(ServiceState::not_started)};

// The name as given, or with .mov when it has no extension and the
// movie exists under that name.
std::string movie_path(const char* name) {
  std::string path = glint::platform::host_path(name);
  if (!HasExtension(name)) {
    const std::string with = path + ".mov";
    if (FILE* f = std::fopen(with.c_str(), "rb")) {
      std::fclose(f);
      return with;
    }
  }
  return path;
}

QtFile* reader_of(const void* movie) { return static_cast<QtFile*>(const_cast<void*>(movie)); }

}  // namespace

ServiceState service_state() { return ServiceState(g_state.load()); }

bool start_service() {
  int expected = int(ServiceState::not_started);
  g_state.compare_exchange_strong(expected, int(ServiceState::running));
  return g_state.load() == int(ServiceState::running);
}

void stop_service() {
  int expected = int(ServiceState::running);
  g_state.compare_exchange_strong(expected, int(ServiceState::not_started));
}

}  // namespace media::qt

using namespace media::qt;

extern "C" {

ORX_API QTFile* QTFileOpen(const char* name, int32_t, int32_t) {
  try {
    if (!name || !start_service()) return nullptr;
    QtError error{};
    QtFile* reader = qt_open(movie_path(name), QuickTimeLimits{}, error);
    const VideoInfo* video = qt_video(reader);
    if (!video || video->frame_count == 0) {
      qt_close(reader);
      return nullptr;
    }
    auto* q = new (std::nothrow) QTFile{};
    if (!q) {
      qt_close(reader);
      return nullptr;
    }
    q->width = video->width;
    q->height = video->height;
    q->pitch = video->width * 4;
    q->bits = 32;
    q->frame_count = video->frame_count;
    fit_rate(video->rate_numerator, video->rate_denominator, UINT32_MAX, q->rate_numerator,
             q->rate_denominator);
    const SoundInfo* sound = qt_sound(reader);
    q->has_sound = sound && sound->supported ? 1 : 0;
    q->has_alpha = video->has_alpha ? 1 : 0;
    q->movie = reader;
    // The picture before the first frame: what the reader holds (black).
    const uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    qt_read_frame(reader, video->frame_count, pixels, bytes);
    q->pixels = const_cast<uint8_t*>(pixels);
    return q;
  } catch (...) {
    return nullptr;
  }
}

ORX_API QTFile* QTFileGoto(QTFile* source, uint32_t index) {
  if (source) source->frame_index = index;
  return source;
}

ORX_API int32_t QTFileGet(QTFile* source) {
  if (!source || !source->movie) return 0;
  try {
    QtFile* reader = reader_of(source->movie);
    if (source->frame_index < source->frame_count) {
      const uint8_t* pixels = nullptr;
      uint32_t bytes = 0;
      qt_read_frame(reader, source->frame_index, pixels, bytes);
      source->last_frame_bytes = bytes;
      ++source->frame_index;
    }
  } catch (...) {
    // A frame that cannot be had keeps the picture as it was.
  }
  return 0;
}

ORX_API void QTFileClose(QTFile* source) {
  if (!source) return;
  qt_close(reader_of(source->movie));
  delete source;
}

ORX_API QTSFile* QTSFileOpen(const char* name, int32_t track) {
  try {
    // Only the first sound track is read.
    if (!name || track < 0 || track > 1 || !start_service()) return nullptr;
    QtError error{};
    QtFile* reader =
        qt_open(movie_path(name), QuickTimeLimits{}, error, /*allow_undecodable=*/true);
    const SoundInfo* sound = qt_sound(reader);
    if (!sound || !sound->supported) {
      qt_close(reader);
      return nullptr;
    }
    auto* s = new (std::nothrow) QTSFile{};
    if (!s) {
      qt_close(reader);
      return nullptr;
    }
    s->sample_rate = sound->sample_rate;
    s->channels = sound->channels;
    s->bits = sound->bits;
    s->frame_bytes = uint32_t(sound->channels) * sound->bits / 8;
    s->total_bytes = sound->total_bytes - sound->total_bytes % s->frame_bytes;
    s->remaining = s->total_bytes;
    const uint64_t ms = s->total_bytes / s->frame_bytes * 1000 / s->sample_rate;
    s->duration_ms = uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
    s->movie = reader;
    return s;
  } catch (...) {
    return nullptr;
  }
}

ORX_API uint32_t QTSFileGoto(QTSFile* sound, uint32_t ms) {
  if (!sound || !sound->movie) return 0;
  const uint64_t frames = sound->total_bytes / sound->frame_bytes;
  const uint64_t at = std::min<uint64_t>(uint64_t(ms) * sound->sample_rate / 1000, frames);
  sound->position = at * sound->frame_bytes;
  sound->remaining = sound->total_bytes - sound->position;
  sound->current_ms = ms;
  return uint32_t(std::min<uint64_t>(at, UINT32_MAX));
}

ORX_API uint32_t QTSFileGet(QTSFile* sound, uint8_t* destination, uint32_t bytes) {
  if (!sound || !sound->movie || !destination) return 0;
  const uint32_t want = uint32_t(std::min<uint64_t>(bytes, sound->remaining));
  if (want == 0) return 0;
  size_t got = 0;
  try {
    got = qt_read_sound(reader_of(sound->movie), sound->position, destination, want);
  } catch (...) {
    got = 0;
  }
  if (got == 0) {
    // Silence, so that the caller always makes progress.
    got = std::min<uint32_t>(want, 16);
    std::memset(destination, sound->bits == 8 ? 0x80 : 0, got);
  }
  sound->position += got;
  sound->remaining -= got;
  return uint32_t(got);
}

ORX_API void QTSFileClose(QTSFile* sound) {
  if (!sound) return;
  qt_close(reader_of(sound->movie));
  delete sound;
}

ORX_API void ORXQTShutdown(void) { stop_service(); }

}  // extern "C"

// The leading fields are read directly by callers: their order and widths
// are fixed.
static_assert(offsetof(QTFile, width) == 0 && offsetof(QTFile, height) == 4 &&
              offsetof(QTFile, pitch) == 8 && offsetof(QTFile, bits) == 12 &&
              offsetof(QTFile, frame_count) == 16 && offsetof(QTFile, rate_numerator) == 20 &&
              offsetof(QTFile, rate_denominator) == 24 &&
              offsetof(QTFile, last_frame_bytes) == 28 && offsetof(QTFile, has_sound) == 32 &&
              offsetof(QTFile, has_alpha) == 36 && offsetof(QTFile, movie) >= 40);
static_assert(offsetof(QTSFile, sample_rate) == 0 && offsetof(QTSFile, channels) == 4 &&
              offsetof(QTSFile, bits) == 8 && offsetof(QTSFile, total_bytes) >= 12 &&
              offsetof(QTSFile, frame_bytes) > offsetof(QTSFile, total_bytes) &&
              offsetof(QTSFile, buffer) > offsetof(QTSFile, frame_bytes) &&
              offsetof(QTSFile, position) > offsetof(QTSFile, buffer) &&
              offsetof(QTSFile, remaining) > offsetof(QTSFile, position) &&
              offsetof(QTSFile, duration_ms) > offsetof(QTSFile, remaining) &&
              offsetof(QTSFile, current_ms) > offsetof(QTSFile, duration_ms) &&
              offsetof(QTSFile, movie) > offsetof(QTSFile, current_ms));
