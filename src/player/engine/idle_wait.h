// How every wait of the player passes time (delays, frame waits, fades,
// input waits): a step gives the sound output its service call and
// dispatches the window's messages, then sleeps on the platform's message
// wait until a message comes, the wait's deadline passes or the sound
// output's next service is due. Nothing spins, so an idle wait uses no
// processor while frames, fade steps and the sound stay on time.
#pragma once

#include <cstdint>

#include "player/engine/player.h"

namespace glint::player {

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// Sleeps until a message may be waiting, `deadline_micros` (on
// platform::micros()) passes or the sound output's next service is due,
// whichever is first; at most a second, so callers look at their other
// conditions now and then. Returns at once when the deadline has passed.
void sleep_until_due(uint64_t deadline_micros);

// One step of a wait: the engine's service (sound output, then messages),
// then sleep_until_due.
void idle_wait(Player& player, uint64_t deadline_micros);

// The deadline `milliseconds` from now.
uint64_t deadline_in_ms(uint32_t milliseconds);

}  // namespace glint::player
