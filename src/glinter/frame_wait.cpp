#include "glinter/frame_wait.h"

#include <algorithm>

#include "glinter/glint_record.h"
#include "glinter/sound_hook.h"

namespace glint::glinter {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;

uint64_t bytes_to_micros(uint64_t bytes, uint32_t byte_rate) {
  return byte_rate ? bytes * kMicrosPerSecond / byte_rate : 0;
}

// The frame timing by the sound, as GlintCheckWait reads it: due when the
// position plus 8 bytes reaches the frame's begin mark. -1: the clock decides.
int64_t sound_due_in_micros(GlintState& state) {
  if (state.timing_track < 0) return -1;
  GlintTrack* timing = state.tracks[state.timing_track].track.get();
  const SoundSystem* sound = sound_system();
  if (!timing || !sound || !sound->position) return -1;
  if (state.sound.paused || state.sound.found_due) return 0;
  if (state.sound.ran_short) return -1;
  const uint64_t begin = state.sound.begin_q10 >> 10;
  const uint64_t at = sound->position(timing) + 8;
  return at >= begin ? 0 : int64_t(bytes_to_micros(begin - at, timing->byte_rate));
}

uint64_t clock_due_in_micros(const Timing& timing) {
  if (!timing.started || timing.released || !timing.clock_started) return 0;
  const uint64_t now =
      (timing.timer_ms + uint32_t(ORXTimerRead() - timing.last_timer)) * 100;  // 10 us units
  return timing.due > now ? (timing.due - now) * 10 : 0;
}

}  // namespace

uint64_t frame_due_in_micros(Glint* glint) {
  GlintState* state = state_of(glint);
  if (!state || glint->read_failed || state->timing.period_10us == 0) return 0;
  const int64_t by_sound = sound_due_in_micros(*state);
  if (by_sound >= 0) return uint64_t(by_sound);
  return clock_due_in_micros(state->timing);
}

uint64_t sound_left_micros(Glint* glint) {
  GlintState* state = state_of(glint);
  const SoundSystem* sound = sound_system();
  if (!state || !sound || !sound->position) return 0;
  uint64_t left = 0;
  for (TrackSlot& slot : state->tracks) {
    GlintTrack* track = slot.track.get();
    if (!track) continue;
    const uint64_t written = track->written.load(std::memory_order_acquire);
    const uint64_t played = std::min(written, sound->position(track));
    left = std::max(left, bytes_to_micros(written - played, track->byte_rate));
  }
  return left;
}

}  // namespace glint::glinter
