#include "player/engine/idle_wait.h"

#include <algorithm>

#include "glinter/sound_hook.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace glint::player {
namespace {

// The longest single sleep.
constexpr uint64_t kLongestSleepMicros = 1'000'000;
// A sound service already due still lets the wait sleep this long: the
// caller has just serviced, and the device needs a moment to move on.
constexpr uint64_t kShortestSleepMicros = 1'000;

}  // namespace

void sleep_until_due(uint64_t deadline_micros) {
  const uint64_t now = platform::micros();
  if (deadline_micros <= now) return;
  const uint64_t sound = std::max(glinter::sound_service_due(), now + kShortestSleepMicros);
  const uint64_t until = std::min({deadline_micros, sound, now + kLongestSleepMicros});
  // Whole milliseconds, rounded up: a wait never wakes before its time.
  platform::wait_message(uint32_t((until - now + 999) / 1000));
}

void idle_wait(Player& player, uint64_t deadline_micros) {
  service_between_lines(player);
  sleep_until_due(deadline_micros);
}

uint64_t deadline_in_ms(uint32_t milliseconds) {
  return platform::micros() + uint64_t(milliseconds) * 1000;
}

}  // namespace glint::player
