// The web back-end's sound output: one Web Audio stream per open. Queued
// bytes go into the page's queue for the stream (web_sound.js); an audio
// callback takes them at the stream's rate, resampled to the context's, and
// plays silence while starved. `played` is what the callback has taken.
#include <emscripten.h>

#include "platform/audio_drivers.h"
#include "platform/platform.h"

namespace glint::platform {
namespace {

// clang-format off
EM_JS(int, web_audio_running, (), { return Module.GlintWeb.audioRunning(); });
EM_JS(int, web_audio_open, (unsigned rate, unsigned channels, unsigned bits),
      { return Module.GlintWeb.audioOpen(rate, channels, bits); });
EM_JS(int, web_audio_queue, (int id, const uint8_t* bytes, double count),
      { return Module.GlintWeb.audioQueue(id, HEAPU8, bytes, count); });
EM_JS(double, web_audio_played, (int id), { return Module.GlintWeb.audioPlayed(id); });
EM_JS(void, web_audio_clear, (int id), { Module.GlintWeb.audioClear(id); });
EM_JS(void, web_audio_close, (int id), { Module.GlintWeb.audioClose(id); });
// clang-format on

// The page makes the audio context on the click that starts the player;
// browsers keep sound off until such a gesture.
bool available() { return web_audio_running() != 0; }

AudioHandle open(const AudioFormat& format, int /*stream*/) {
  if ((format.bits != 8 && format.bits != 16) || format.channels < 1 || format.channels > 2 ||
      format.rate < 1000 || format.rate > 384000)
    return 0;
  const int id = web_audio_open(format.rate, format.channels, format.bits);
  return id > 0 ? static_cast<AudioHandle>(id) : 0;
}

bool wait_started(AudioHandle handle, uint32_t timeout_ms) {
  if (!handle) return false;
  const uint64_t deadline = micros() + uint64_t{timeout_ms} * 1000;
  for (;;) {
    if (web_audio_running()) return true;
    if (micros() >= deadline) return false;
    sleep_ms(10);
  }
}

bool queue(AudioHandle handle, const uint8_t* bytes, uint64_t count) {
  if (!handle || (count && !bytes)) return false;
  // Pieces the page copies at once; a double holds any count exactly.
  constexpr uint64_t kPiece = uint64_t{1} << 24;
  while (count) {
    const uint64_t piece = count < kPiece ? count : kPiece;
    if (!web_audio_queue(static_cast<int>(handle), bytes, static_cast<double>(piece))) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

uint64_t played(AudioHandle handle) {
  const double bytes = web_audio_played(static_cast<int>(handle));
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

void clear(AudioHandle handle) { web_audio_clear(static_cast<int>(handle)); }
void close(AudioHandle handle) { web_audio_close(static_cast<int>(handle)); }

}  // namespace

const AudioDriver web_audio{available, open, wait_started, queue, played, clear, close};

}  // namespace glint::platform
