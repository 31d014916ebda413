// Connects the display to the script engine's hooks: the message pump
// between lines, the auto-pause focus test, and closing the window.
#pragma once

#include "player/engine/player.h"

namespace glint::player::display {

void install_display_hooks(PlayerHooks& hooks);

// The service of every wait and of the time between lines: the sound output
// moves data to its device, then the window's messages are dispatched.
// Returns 1 when a WM_QUIT took the window.
int service_sound_and_messages();

}  // namespace glint::player::display
