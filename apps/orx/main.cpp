// orx: the media library from a shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert_command.h"
#include "decode_command.h"
#include "encode_command.h"
#include "info_command.h"
#include "orxutil/orxutil.h"
#include "orxutil/version.h"
#include "palette_command.h"
#include "run_limits.h"
#include "run_threads.h"

// Printed for help on standard output with status 0, followed by the run limits' own usage text
// from limits_usage.
static void usage(FILE* out) {
  std::fputs(
      "usage: orx COMMAND [ARGUMENTS]\n"
      "\n"
      "commands:\n"
      "  info INPUT [/switches]        kind, width, height, frames, rate and sound, then\n"
      "                                what the kind adds (one 'key: value' line each)\n"
      "  decode INPUT DIR [/switches]  every frame as DIR/frame00001.ppm, ...; a Glinter\n"
      "                                file's sound tracks as DIR/track0.wav, ...; a\n"
      "                                sound-only INPUT as DIR/sound.wav; damaged\n"
      "                                frames are written and named, exit status 3\n"
      "                                (--strict: a damaged frame fails the decode)\n"
      "  encode IN OUT.gnt [options]   a raw frame file (RAWB) into an animation;\n"
      "                                --audio SOUND adds sound (compressed, or\n"
      "                                uncompressed with --raw-audio)\n"
      "                                (orx encode --help lists the options)\n"
      "  convert INPUT OUTPUT [options] [/switches]\n"
      "                                any input into an AVI, FLIC, Glinter animation\n"
      "                                (.gnt) or still images, by OUTPUT's extension\n"
      "                                (orx convert --help lists the options)\n"
      "  palette INPUT OUT.pal [--text] [--force] [/switches]\n"
      "                                the 256-colour palette chosen for the frames (the\n"
      "                                first /U frames): 768 bytes of red, green, blue,\n"
      "                                or 256 lines 'red green blue' with --text\n"
      "  help                          this text (COMMAND --help: one command's)\n"
      "  --version                     the version of orx and its library\n"
      "\n"
      "INPUT: a Glinter animation (.gnt), a self-contained player program (.exe), a\n"
      "FLIC animation (.flc, .fli), a Dorn file (.drn), an AVI or QuickTime movie,\n"
      "a raw frame file (RAWB), a BMP, PCX, TGA, PNG, GIF, TIFF, JPEG or RLA still\n"
      "image, a WAV or raw PCM sound (decode, convert), a list file (.lst:\n"
      "one input a line, /S first frame, /E last frame, /L times to play), or a numbered\n"
      "sequence ('shot???.tga' counts from 1 until a number is missing;\n"
      "'shot???.tga*5-9' names shot005.tga to shot009.tga, '*9-5' backwards). Without\n"
      "an extension each reader tries its own (.gnt, .bmp, ...).\n"
      "\n"
      "switches of the media input (after the file names):\n"
      "  /S<n> /E<n>     first and last source frame (1-based)\n"
      "  /F<r> /A<r>     read rate and output rate: frames per second (30, 30000;1001),\n"
      "                  or a negative period (-40: 40 ms, -2000: 2000 x 10 us)\n"
      "  /(<v> /)<v>     output width and height: pixels, -0.5 half, -2 double, -1 keep\n"
      "                  the aspect ratio from the other side\n"
      "  /W<n> /H<n>     canvas width and height (default: the output size)\n"
      "  /X<n> /Y<n>     canvas position on the scaled picture (may be negative)\n"
      "  /Z<n>           output and filter: n mod 8 = 0 32-bit frames, 1-7 8-bit frames\n"
      "                  (palette-change mode n - 1); +100 triangle filter, +200 box\n"
      "                  filter (default cubic); +1000 keep alpha\n"
      "  /;<n>           deinterlace: 1 keep the first field, 2 the second, +8 blend\n"
      "  /~<n>           3 x 3 median filter when not 0\n"
      "  /:<n>           blur: low 16 bits horizontal, high 16 bits vertical, 1/256 %\n"
      "  /{<n>           contrast stretch 0-128\n"
      "  /[<n>           brightness in percent (default 100)\n"
      "  /]<v>           gamma (default 1)\n"
      "  /}<n>           black level: darker pixels become black\n"
      "  /Q<n> /I<n>     palette size and first entry (8-bit output)\n"
      "  /U<n>           frames per palette (8-bit output)\n"
      "  /R, --refine    8-bit output: refine each chosen palette at 8 bits per\n"
      "                  component (a better picture; off by default)\n"
      "  --bits 8        8-bit frames (as /Z1); --bits 32 true colour\n"
      "  --system-colours free|reserve\n"
      "                  8-bit output: chosen palettes keep the 20 system colours in\n"
      "                  entries 0-9 and 246-255 (reserve, the default) or choose all\n"
      "                  256 entries from the pictures (free)\n"
      "  /$<n> /D<n> /T<n> /&<text>  read and ignored (numbers and text for tools)\n"
      "\n"
      "SOUND (sound-only inputs of decode, --audio of encode): a WAV file (8- or\n"
      "16-bit mono or stereo PCM), a raw PCM file, the sound track of a Glinter file\n"
      "or player program, a list file or numbered sequence of these. Its switches\n"
      "(after the file names; they replace the media input's for a sound-only\n"
      "INPUT):\n"
      "  /R<n> /B<n> /C<n> output sample rate, bits (8, 16), channels (1, 2); default\n"
      "                    the sound's own\n"
      "  /S<n> /E<n>       start and end in milliseconds (-n: frame n of an animation)\n"
      "  /T<n>             Glinter track 1-7 (default: the first with sound)\n"
      "  /Y<n>             a raw PCM file: 1 8-bit mono, 2 8-bit stereo, 3 16-bit mono,\n"
      "                    4 16-bit stereo; /D<n> its sample rate (default 11025),\n"
      "                    /K<n> the bytes before its first sample\n"
      "\n"
      "An existing output file is replaced only after a yes on the terminal, or with\n"
      "--force (-y) on decode, encode, convert and palette; without a terminal it is kept.\n"
      "Exit status: 0 done, 1 the input or output failed, 2 a usage error, 3 done with\n"
      "damaged frames (decode, convert: each named on standard error), 130 interrupted.\n",
      out);
  std::fputs(orx::limits_usage(), out);
}

// `orx` alone: what to type next.
static void short_usage(FILE* out) {
  // Printed to standard error with status 2 when no command, or an unknown one, is given.
  std::fputs(
      "usage: orx COMMAND [ARGUMENTS]\n"
      "commands: info, decode, encode, convert, palette, help\n"
      "  orx convert photo.jpg photo.png    a picture or movie into another kind\n"
      "  orx help                           every command and switch\n"
      "  orx COMMAND --help                 one command's options\n",
      out);
}

// Accepts the bare word help as well as whatever is_help_word recognises. Only argv[1] goes
// through here; words after a command are checked with has_help_word.
static bool is_help(const char* word) {
  return !std::strcmp(word, "help") || orx::is_help_word(word);
}

// Every command: its name, its --help text and how it runs on the words
// after its name.
struct Command {
  // Compared with argv[1] by strcmp, so the match must be exact.
  const char* name;
  void (*usage)(FILE*);
  // Gets only the words after the command name. The run limits are taken out, and for convert and
  // decode the thread words too, and a null closes the list.
  int (*run)(int argc, char** argv);
};

// Searched in order by main. help and --version are answered before the search, so they have no
// entry here.
static const Command kCommands[] = {
    {"info", orx::info_usage, orx::info_command_line},
    {"decode", orx::decode_usage, orx::decode_command_line},
    {"encode", orx::encode_usage, orx::encode_command},
    {"convert", orx::convert_usage, orx::convert_command},
    {"palette", orx::palette_usage, orx::palette_command},
};

// setenv with 0 as its third argument keeps a GLINT_PLATFORM the user already set; only an unset
// variable becomes headless.
int main(int argc, char** argv) {
  // A shell tool: the library's message boxes (such as CheckForDup's) go to
  // the terminal, not to windows, unless a platform is asked for.
  setenv("GLINT_PLATFORM", "headless", 0);
  if (argc < 2) {
    short_usage(stderr);
    return 2;
  }
  // A help word as the first word prints the full usage and succeeds before --version or any
  // command is looked at.
  if (is_help(argv[1])) {
    usage(stdout);
    return 0;
  }
  const char* command = argv[1];
  if (!std::strcmp(command, "--version")) {
    std::printf("orx (Glinter tools) %s\n", ORXUTIL_VERSION_STRING);
    return 0;
  }
  // The first entry whose name equals the word runs. If none matches, control falls out to the
  // unknown-command message.
  for (const Command& c : kCommands) {
    if (std::strcmp(command, c.name)) continue;
    // --help anywhere among the words answers before anything is read.
    if (orx::has_help_word(argc - 2, argv + 2)) {
      // Checked on the raw words before limits or threads are taken out, so --help answers even
      // beside a malformed limit word.
      c.usage(stdout);
      return 0;
    }
    // The limits apply to every command: taken out before its own words.
    std::vector<char*> words(argv + 2, argv + argc);
    std::string error;
    // take_limits edits the copy in place, removing the limit words. Its error is a usage error,
    // status 2, reported before the command sees anything.
    if (!orx::take_limits(words, error)) {
      std::fprintf(stderr, "orx: %s\n", error.c_str());
      return 2;
    }
    // Convert and decode may read frames ahead on a second thread.
    const bool threaded = !std::strcmp(c.name, "convert") || !std::strcmp(c.name, "decode");
    if (threaded && !orx::take_threads(words, error)) {
      std::fprintf(stderr, "orx: %s\n", error.c_str());
      return 2;
    }
    // The null keeps argv's rule that argv[argc] is null, and the count leaves it out. For
    // example, orx info a.gnt /S2 becomes {a.gnt, /S2, null} and run(2, ...), and the command's
    // result is the exit status.
    words.push_back(nullptr);
    return c.run(int(words.size()) - 1, words.data());
  }
  // This list of commands is written out by hand, apart from kCommands, so a new command has to be
  // added in both places.
  std::fprintf(stderr,
               "orx: unknown command '%s' (commands: info, decode, encode, convert, palette, help, "
               "--version)\n",
               command);
  short_usage(stderr);
  return 2;
}
