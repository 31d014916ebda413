// Ctrl-C as a close request: while a status display is open, SIGINT only
// counts (without restarting reads, so a question on the terminal ends).
#pragma once

#include <cstdint>

namespace glint::platform::interrupt {

void install();  // nests: the old handler returns with the last restore
void restore();
// Interrupts not yet taken; taking them resets the count.
uint32_t take();

}  // namespace glint::platform::interrupt
