// Termination signals (SIGINT, SIGTERM, SIGHUP) held back where dying would
// leave something behind. While the status display is open its handlers
// turn them into a cancel; outside it they keep their default action, which
// is right before any output exists but wrong in two places:
// - once the display has closed the run only reports and cleans up: its
//   files are in place, or a cancel is removing what it staged. A signal
//   there waits for the exit, so a killed orx never leaves a staged file
//   and its exit status says whether the outputs are complete (0) or not;
// - while a file briefly has a hidden name (replacing an existing file, or
//   staging where files without a name are not possible).
#pragma once

#include <signal.h>

namespace orx {

inline sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// From now until the exit (or the next display): signals stay pending.
inline void hold_termination_signals() {
  const sigset_t set = termination_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// A display opens: its handlers take the signals again (one that arrived
// while they were held is delivered now, as a cancel).
inline void release_termination_signals() {
  const sigset_t set = termination_signals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Holds the signals for one scope and then restores the mask as it was.
struct TerminationSignalsHeld {
  sigset_t previous;
  TerminationSignalsHeld() {
    const sigset_t set = termination_signals();
    sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;
};

}  // namespace orx
