// orx palette INPUT OUT.pal [--text] [--refine] [/switches]: the palette the media
// input chooses for the first run of frames (every frame unless /U says
// fewer), as 768 bytes of red, green, blue, or with --text as 256 lines of
// "red green blue".
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_open.h"
#include "orxutil/orxutil.h"
#include "output_file.h"

namespace orx {

inline std::string palette_text(const uint8_t* palette) {
  std::string text;
  for (int k = 0; k < 256; ++k) {
    char line[16];
    std::snprintf(line, sizeof line, "%u %u %u\n", palette[3 * k], palette[3 * k + 1],
                  palette[3 * k + 2]);
    text += line;
  }
  return text;
}

inline int palette_command(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: orx palette INPUT OUT.pal [--text] [--refine] [/switches]\n", stderr);
    return 2;
  }
  const char* input = argv[0];
  const char* output = argv[1];
  bool text = false;
  std::vector<char*> switches_words;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--text"))
      text = true;
    else
      switches_words.push_back(argv[i]);
  }
  MediaSwitches switches;
  std::string error;
  if (!read_switches(int(switches_words.size()), switches_words.data(), switches, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  // The palette is chosen for 8-bit frames: /Z1 unless another 8-bit mode is asked for.
  if ((switches.flags & GFILE_8BIT_MASK) == 0) switches.flags |= 1;
  StatusScope status("palette", input);
  GFile* gfile = open_media(input, switches);
  if (!gfile) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", open_failure(input).c_str());
    return 1;
  }
  uint8_t palette[768] = {};
  const int32_t frames = GFileBestPalette(
      gfile, palette, nullptr, 0, 0, 0, 0, 0, 0, 0, switches.median, switches.blur,
      switches.contrast, switches.brightness, switches.gamma, switches.black_level);
  GFileClose(gfile);
  end_progress_line();
  if (status_log().cancelled) {
    std::fprintf(stderr, "orx: interrupted; %s not written\n", output);
    return 130;
  }
  if (frames == 0) {
    const std::string& reason = status_log().error;
    std::fprintf(stderr, "orx: %s: %s\n", input,
                 reason.empty() ? "no palette was chosen" : reason.c_str());
    return 1;
  }
  if (!CheckForDup(input, output)) return 1;
  const std::string data =
      text ? palette_text(palette) : std::string(reinterpret_cast<const char*>(palette), 768);
  if (!write_file_safely(output, data)) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace orx
