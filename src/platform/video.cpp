/*
 * Reaches the selected back-end's video table; waiting falls back to a plain sleep when the
 * back-end has no wait.
 */
#include "platform/video.h"

#include "platform/platform.h"

namespace glint::platform {

const VideoDriver& video() { return *backend().video; }

bool wait_message(uint32_t timeout_ms) {
  const VideoDriver& v = video();
  if (v.wait_message) return v.wait_message(timeout_ms);
  sleep_ms(timeout_ms);
  return false;
}

}  // namespace glint::platform
