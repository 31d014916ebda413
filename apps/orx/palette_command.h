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

#include "command_line.h"
#include "media_open.h"
#include "orxutil/orxutil.h"
#include "output_file.h"

namespace orx {

// Each of the 256 entries becomes one line; entry k's red, green and blue sit at bytes 3k, 3k+1
// and 3k+2, so entry 2 reads bytes 6, 7 and 8.
inline std::string palette_text(const uint8_t* palette) {
  std::string text;
  for (int k = 0; k < 256; ++k) {
    // The longest line, "255 255 255\n", takes 12 characters plus the terminator, so 16 bytes
    // always suffice.
    char line[16];
    std::snprintf(line, sizeof line, "%u %u %u\n", palette[3 * k], palette[3 * k + 1],
                  palette[3 * k + 2]);
    text += line;
  }
  return text;
}

inline void palette_usage(FILE* out) {
  std::fputs(
      "usage: orx palette INPUT OUT.pal [--text] [--force] [--refine]\n"
      "                   [--system-colours free|reserve] [/switches]\n"
      "  The 256-colour palette chosen for the frames (the first /U frames): 768\n"
      "  bytes of red, green, blue.\n"
      "  --text            256 lines 'red green blue' instead\n"
      "  --force, -y       replace an existing OUT.pal without asking (else asked on\n"
      "                    the terminal, refused without one)\n"
      "  /switches         the media input's (orx help lists them)\n",
      out);
}

// Exit statuses: 2 for a usage error or input and output naming the same file, 1 for a failure to
// open, choose or write, 130 when interrupted, 0 when the palette is written.
inline int palette_command(int argc, char** argv) {
  std::vector<char*> names, rest;
  std::string error;
  const OptionWords words{{"--bits", "--system-colours"}, {"--refine", "--text", "--force", "-y"}};
  if (!split_command_line(argc, argv, words, 2, names, rest, "palette", error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  if (names.size() != 2) {
    std::fprintf(stderr, "orx: palette takes INPUT and OUT.pal (%s)\n",
                 names_given(names.size()).c_str());
    palette_usage(stderr);
    return 2;
  }
  const char* input = names[0];
  const char* output = names[1];
  if (!HasExtension(output)) {
    std::fprintf(stderr, "orx: %s: no extension; palette writes a .pal file\n", output);
    return 2;
  }
  bool text = false, force = false;
  std::vector<char*> switches_words;
  // Words other than --text and the force words are handed to the media switch parser.
  for (char* word : rest) {
    if (!std::strcmp(word, "--text"))
      text = true;
    else if (is_force_word(word))
      force = true;
    else
      switches_words.push_back(word);
  }
  MediaSwitches switches;
  if (!read_switches(int(switches_words.size()), switches_words.data(), switches, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  // Checked before the media is opened, so the output can never replace the input.
  if (!CheckForDup(input, output)) return 2;
  if (!output_place_ok(output) || !may_replace(output, force)) return 1;
  // The palette is chosen for 8-bit frames: /Z1 unless another 8-bit mode is asked for.
  if ((switches.flags & GFILE_8BIT_MASK) == 0) switches.flags |= 1;
  StatusScope status("palette", input);
  GFile* gfile = open_media(input, switches);
  if (!gfile) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", open_failure(input).c_str());
    return 1;
  }
  // Zeroed so that any entry GFileBestPalette leaves unset is written as black.
  uint8_t palette[768] = {};
  const int32_t frames = GFileBestPalette(
      gfile, palette, nullptr, 0, 0, 0, 0, 0, 0, 0, switches.median, switches.blur,
      switches.contrast, switches.brightness, switches.gamma, switches.black_level);
  GFileClose(gfile);
  // The progress line is ended before any message, so the message starts on its own line.
  end_progress_line();
  // Cancellation is tested before the frame count, so an interrupted run reports 130 rather than a
  // choice failure.
  if (status_log().cancelled) {
    std::fprintf(stderr, "orx: interrupted; %s not written\n", output);
    return 130;
  }
  // A count of 0 means no palette was chosen; the status log's error, when there is one, says why.
  if (frames == 0) {
    const std::string& reason = status_log().error;
    std::fprintf(stderr, "orx: %s: %s\n", input,
                 reason.empty() ? "no palette was chosen" : reason.c_str());
    return 1;
  }
  // The binary form is exactly 768 bytes; the text form is 256 lines.
  const std::string data =
      text ? palette_text(palette) : std::string(reinterpret_cast<const char*>(palette), 768);
  // errno is read straight after the failed write, before any other call can change it.
  if (!write_file_safely(output, data)) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace orx
