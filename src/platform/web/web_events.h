// DOM events of the page turned into the Windows-style messages of the
// video service (private to the web back-end).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace glint::platform {

// Takes the oldest event the page queued and appends its messages (none
// for an event that means nothing to the player); false when no event waits.
bool take_web_event(std::vector<Message>& out);

// Where the mouse was last seen over the window's canvas, in client
// coordinates; false when it is outside.
bool web_pointer(WindowHandle window, int32_t width, int32_t height, int32_t* x, int32_t* y);

}  // namespace glint::platform
