// Messages of the media input through the caller's status callback.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "media/input/gfile_state.h"

namespace media {

// Formats the message into a 1024-byte buffer and hands it with its kind to the caller's status
// callback, returning the callback's answer. With no callback, nothing is formatted and the result
// is 0. Longer messages are cut to 1023 characters.
uint8_t report(const GFileState& state, uint32_t kind, const char* format, ...) {
  if (!state.status) return 0;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return state.status(text, kind);
}

void note_frame_damage(GFileState& state, uint32_t code, const char* format, ...) {
  // Only the first damage is kept: once a code is set, later calls change neither code nor reason,
  // and GFILE_DAMAGE_NONE records nothing.
  if (state.damage != GFILE_DAMAGE_NONE || code == GFILE_DAMAGE_NONE) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  state.damage = code;
  state.damage_reason = text;
}

void report_fault(const GFileState& state, FaultKind kind, const char* file_name) {
  // One flag per fault kind, shared across all states and threads, so each kind's warning is shown
  // once per process; exchange returns the earlier value.
  static std::atomic<bool> shown[8];
  static constexpr const char* kTail =
      " (possibly corrupted)!!\n\nThe ORX Video Tools will attempt to work around the crash.";
  const char* head = "Crashed while reading this file";
  switch (kind) {
    case FaultKind::glinter_skip:
    case FaultKind::glinter_decode: head = "Crashed while reading this Glinter file"; break;
    case FaultKind::dorn_skip:
    case FaultKind::dorn_decode: head = "Crashed while reading this Dorn file"; break;
    case FaultKind::rla: head = "Crashed while reading this RLA file"; break;
    case FaultKind::avi: head = "Windows crashed while reading this AVI file"; break;
    case FaultKind::quicktime: head = "QuickTime crashed while reading this file"; break;
    // A still keeps the generic heading.
    case FaultKind::still: break;
  }
  // The file is named first: a run over many files says which one it was.
  if (!shown[int(kind)].exchange(true))
    report(state, GFILE_STATUS_WARNING, "%s: %s%s", file_name, head, kTail);
  // Every kind but glinter_decode also reports progress, even after its warning was already shown.
  if (kind != FaultKind::glinter_decode)
    report(state, GFILE_STATUS_PROGRESS, "Crash while reading input file...");
}

}  // namespace media
