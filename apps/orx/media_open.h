// Opening an input through the media input: the slash switches given after
// the file names, the status callback (errors kept for the one-line
// message, progress on a terminal), and the adjustments for GFileGet.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "orxutil/gfile.h"
#include "orxutil/glint.h"
#include "orxutil/status.h"
#include "run_limits.h"
#include "signal_hold.h"

namespace orx {

struct MediaSwitches {
  uint32_t flags = 0;
  int32_t read_num = 0, read_den = 0, out_num = 0, out_den = 0;
  int32_t median = 0, blur = 0, contrast = 0, brightness = 100;
  float gamma = 1.0f;
  int32_t black_level = 0;
  int32_t width = 0, height = 0, place_x = 0, place_y = 0, canvas_w = 0, canvas_h = 0;
  int32_t first = 0, last = 0, frames_per_palette = 0x10000, palette_first = 0, palette_size = 256;
  int32_t dollar = 0, d = 0, t = 0;
  int32_t system_colour_mode = 0;  // 2: every palette entry is the picture's
  char text[256] = {};
};

struct StatusLog {
  std::string error;       // the last error text
  std::string warning;     // the last warning text
  bool cancelled = false;  // the user confirmed a cancel
};

inline StatusLog& status_log() {
  static StatusLog log;
  return log;
}

// The library's status display for one command: a line redrawn in place on
// a terminal (a log of changed lines otherwise), Ctrl-C asking whether to
// cancel. Closed when the command ends.
struct StatusScope {
  StatusScope(const char* command, const std::string& what) {
    StatusOpen((std::string("orx ") + command).c_str(), what.c_str(), nullptr);
    release_termination_signals();
  }
  ~StatusScope() {
    hold_termination_signals();  // first: closing gives them their default action back
    StatusClose(0);
  }
  StatusScope(const StatusScope&) = delete;
  StatusScope& operator=(const StatusScope&) = delete;
};

// Errors are kept for the one-line message; warnings are shown at once;
// progress goes to the status line. A confirmed cancel answers 1, which
// asks the library to stop.
inline uint8_t status_callback(const char* text, uint32_t kind) {
  StatusLog& log = status_log();
  if (kind == GFILE_STATUS_ERROR) {
    log.error = text ? text : "";
    return 0;
  }
  if (kind == GFILE_STATUS_WARNING) {
    log.warning = text ? text : "";
    StatusMessage((std::string("warning: ") + log.warning).c_str(), 0);
    return 0;
  }
  if (kind == GFILE_STATUS_DECLINED) return 0;
  if (StatusSet(text ? text : "") != 0) log.cancelled = true;
  // A confirmed cancel has closed the display: the clean-up that follows
  // is not to be cut short.
  if (log.cancelled) hold_termination_signals();
  return log.cancelled ? 1 : 0;
}

// Shows a line of the tool's own; true when the user has cancelled.
inline bool status_line(const std::string& text) {
  if (StatusSet(text.c_str()) != 0) status_log().cancelled = true;
  if (status_log().cancelled) hold_termination_signals();
  return status_log().cancelled;
}

// Ends the status display before a message of the tool's own, so the
// message does not land on the progress line. What follows only reports
// and cleans up, so termination signals wait for the exit.
inline void end_progress_line() {
  hold_termination_signals();  // first: closing gives them their default action back
  StatusClose(0);
}

// Reads the slash switches out of the words after the file names, and
// three words of this tool: "--bits 8" (8-bit frames, as /Z1; "--bits 32"
// keeps true colour), "--refine" (the refined palette, as /R) and
// "--system-colours free|reserve" (whether chosen palettes keep the 20
// system colours in entries 0-9 and 246-255; reserved by default). False
// with a message when a word is not a switch, or a switch is not known.
inline bool read_switches(int argc, char** argv, MediaSwitches& s, std::string& error) {
  std::string line;
  bool eight_bits = false, refine = false;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--refine")) {
      refine = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--system-colours")) {
      const char* value = i + 1 < argc ? argv[++i] : "";
      if (std::strcmp(value, "free") && std::strcmp(value, "reserve")) {
        error = std::string("--system-colours takes free or reserve, not '") + value + "'";
        return false;
      }
      s.system_colour_mode = std::strcmp(value, "free") ? 0 : 2;
      continue;
    }
    if (!std::strcmp(argv[i], "--bits")) {
      const char* value = i + 1 < argc ? argv[++i] : "";
      if (std::strcmp(value, "8") && std::strcmp(value, "32")) {
        error = std::string("--bits takes 8 or 32, not '") + value + "'";
        return false;
      }
      eight_bits = !std::strcmp(value, "8");
      continue;
    }
    if (argv[i][0] != '/') {
      error = std::string("unexpected argument '") + argv[i] + "' (switches start with /)";
      return false;
    }
    line += ' ';
    line += argv[i];
  }
  std::string buffer = line;
  buffer.push_back('\0');
  GFileCommandLine(buffer.data(), &s.flags, &s.read_num, &s.read_den, &s.out_num, &s.out_den,
                   &s.median, &s.blur, &s.contrast, &s.brightness, &s.gamma, &s.black_level,
                   &s.width, &s.height, &s.place_x, &s.place_y, &s.canvas_w, &s.canvas_h, &s.first,
                   &s.last, &s.frames_per_palette, &s.palette_first, &s.palette_size, &s.dollar,
                   &s.d, &s.t, s.text);
  if (eight_bits && (s.flags & GFILE_8BIT_MASK) == 0) s.flags |= 1;
  if (refine) s.flags |= GFILE_REFINE_PALETTE;
  // What the media input did not take is not one of its switches.
  std::string rest = buffer.c_str();
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  if (!rest.empty()) {
    error = "unknown switch '" + rest + "' (orx help lists the switches)";
    return false;
  }
  return true;
}

inline GFile* open_media(const char* name, const MediaSwitches& s) {
  status_log() = StatusLog{};
  return GFileOpen(name, s.flags, s.read_num, s.read_den, s.out_num, s.out_den, s.width, s.height,
                   s.place_x, s.place_y, s.canvas_w, s.canvas_h, s.first, s.last,
                   s.frames_per_palette, s.palette_first, s.palette_size, 0, s.system_colour_mode,
                   0, nullptr, nullptr, status_callback);
}

// Why an open failed, as the one-line message (the name included). A file
// that says it is a Glinter animation but does not open is damaged: the
// decoder names what is wrong with it.
inline std::string open_failure(const char* name) {
  const std::string file = name;
  // The system's own words for why the file cannot be read.
  if (access(name, F_OK) != 0 || access(name, R_OK) != 0) return file + ": " + std::strerror(errno);
  char magic[4] = {};
  if (FILE* f = std::fopen(name, "rb")) {
    const size_t n = std::fread(magic, 1, 4, f);
    std::fclose(f);
    if (n == 4 && (!std::memcmp(magic, "GNT2", 4) || !std::memcmp(magic, "GNT4", 4))) {
      if (Glint* glint = GlintOpen(name, 0, 0)) {
        GlintClose(glint);
      } else {
        return file + " is damaged: " + GlintOpenError();
      }
    }
  }
  const std::string& error = status_log().error;
  if (error.rfind("Error opening: ", 0) == 0) return file + ": not a file this tool can read";
  // A file a reader recognised but cannot decode: the library names it.
  if (error.rfind(file + ": ", 0) == 0) return error + limit_hint(error);
  return file + ": " + (error.empty() ? "cannot be opened" : error + limit_hint(error));
}

// Reads the switches and opens the input; on failure prints the one-line
// message and sets `status` (2 usage, 1 the input) and returns null.
inline GFile* open_input(const char* name, int argc, char** argv, MediaSwitches& switches,
                         int& status) {
  std::string error;
  if (!read_switches(argc, argv, switches, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    status = 2;
    return nullptr;
  }
  GFile* gfile = open_media(name, switches);
  if (!gfile) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", open_failure(name).c_str());
    status = 1;
  }
  return gfile;
}

}  // namespace orx
