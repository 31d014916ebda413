/*
 * Runs palette fades on the shared screen. Each step builds a darker palette, and
 * apply_screen_palette copies its unlocked entries into the screen palette and hands that to the
 * display when one exists. wait_dispatching paces the steps. Every step's deadline counts from one
 * start time, so a slow step shortens the next wait instead of lengthening the whole fade. Each
 * fade raises the screen's palette change counter once, at its end.
 */
#include "player/display/fades.h"

#include <algorithm>

#include "platform/platform.h"
#include "player/display/display_hooks.h"
#include "player/display/display_palette.h"
#include "player/display/screen.h"
#include "player/engine/idle_wait.h"

namespace glint::player::display {
namespace {

constexpr int kFadeSteps = 16;

// The deadline in microseconds is start + step × step_ms × 1000, with a negative step_ms taken as
// 0. For example, step 3 at 20 ms gives start + 60000.
uint64_t step_deadline(uint64_t start, int step, int32_t step_ms) {
  return start + uint64_t(step) * uint64_t(std::max(step_ms, 0)) * 1000;
}

}  // namespace

Rgb768 fade_in_step(const Rgb768& target, int step) {
  // Step 1 subtracts 63 and step 16 subtracts 63 − 4×15 = 3; the subtraction is done in int, so
  // components below that amount clamp to 0.
  const int darker = 63 - 4 * (step - 1);
  Rgb768 dimmed;
  for (size_t i = 0; i < dimmed.size(); ++i) dimmed[i] = uint8_t(std::max(0, target[i] - darker));
  return dimmed;
}

void apply_screen_palette(const Rgb768& next, const PaletteLocks& locks) {
  Screen& s = screen();
  for (size_t i = 0; i < 256; ++i)
    if (!locks[i]) std::copy_n(&next[i * 3], 3, &s.palette[i * 3]);
  if (!s.display) return;
  display_set_palette(*s.display, s.palette.data(), 0);
  display_update_screen(*s.display);
}

void wait_dispatching(uint64_t deadline) {
  while (platform::micros() < deadline) {
    // A nonzero result from servicing returns before the deadline.
    if (service_sound_and_messages() != 0) return;
    sleep_until_due(deadline);
  }
}

uint32_t fade_in_palette(const Rgb768& target, const PaletteLocks& locks, int32_t step_ms) {
  const uint64_t start = platform::micros();
  for (int step = 1; step <= kFadeSteps; ++step) {
    apply_screen_palette(fade_in_step(target, step), locks);
    if (step_ms > 0) wait_dispatching(step_deadline(start, step, step_ms));
  }
  // Step 16 still took 3 from every component, so the target itself is applied once more.
  apply_screen_palette(target, locks);
  return ++screen().palette_changes;
}

void fade_out_palette(const PaletteLocks& locks, int32_t step_ms) {
  const uint64_t start = platform::micros();
  Rgb768 working = screen().palette;
  for (int step = 1; step <= kFadeSteps; ++step) {
    // Each step takes 4 with a floor of 0, so after 16 steps any component up to 64 is 0. Locked
    // entries darken in working too, but apply_screen_palette never copies them.
    for (uint8_t& c : working) c = c < 4 ? 0 : uint8_t(c - 4);
    apply_screen_palette(working, locks);
    if (step_ms > 0) wait_dispatching(step_deadline(start, step, step_ms));
  }
  ++screen().palette_changes;
}

}  // namespace glint::player::display
