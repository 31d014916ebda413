// Ctrl-C as a close request: while a status display is open, SIGINT only
// counts (without restarting reads, so a question on the terminal ends).
// SIGTERM and SIGHUP (a `timeout`, a `kill`, a closed terminal, a cancelled
// job) are a cancel nobody can confirm: they too only count, and from then
// on every close request is a confirmed one, so the tool cleans up exactly
// as after a cancel instead of dying where it stands.
#pragma once

#include <cstdint>

namespace glint::platform::interrupt {

void install();  // nests: the old handler returns with the last restore
void restore();
// Interrupts not yet taken; taking them resets the count.
uint32_t take();
// Whether SIGTERM or SIGHUP arrived while a display was open (never reset).
bool terminating();

}  // namespace glint::platform::interrupt
