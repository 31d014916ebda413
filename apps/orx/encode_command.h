// orx encode IN OUT.gnt [options]: a raw frame file (RAWB) into a Glinter
// animation, with sound from any input of the sound input.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "media_open.h"
#include "orxutil/glint.h"
#include "orxutil/orxutil.h"
#include "raw_frames.h"
#include "sound_encode.h"

namespace orx {

// Filled by parse_encode_options, then read by check_encode_output and encode_files. The flags
// start at version 4; --gnt2 clears that bit and --gnt4 sets it again, so the last of the two
// words wins.
struct EncodeOptions {
  uint32_t flags = GLINT_ENCODE_VERSION4;
  // Kept apart from period because 0 is an accepted --period value; without --period, encode_files
  // takes the period from the raw input instead.
  bool period_given = false;
  int32_t period = 0;
  std::string audio;       // the sound input for track 0
  bool raw_audio = false;  // store it uncompressed
  std::string sound_line;  // the slash switches of the sound
  SoundSwitches sound;
  bool force = false;        // replace an existing output without asking
  std::vector<char*> names;  // IN and OUT, wherever they stood
};

inline void encode_usage(FILE* out) {
  std::fputs(
      "usage: orx encode IN.raw OUT.gnt [options]\n"
      "  IN is a raw frame file (RAWB).\n"
      "options:\n"
      "  --gnt2            write version 2 (no double-size or half-height blocks)\n"
      "  --gnt4            write version 4 (default)\n"
      "  --period MS       frame period in milliseconds (default: the input's)\n"
      "  --ring            add a ring frame for seamless looping\n"
      "  --interlaced      show the pictures on every other line\n"
      "  --doubled         show every line of the pictures twice\n"
      "  --audio FILE      add sound as track 0: a WAV file (8- or 16-bit mono or\n"
      "                    stereo PCM), a raw PCM file (with /Y), a Glinter file's\n"
      "                    track, a list file or a numbered sequence of these;\n"
      "                    delta coded with Huffman trees (lossless at /L0), or\n"
      "                    from /L100 on 16-bit sound of 16000 Hz or more in the\n"
      "                    lossy transform coding\n"
      "  --raw-audio       store the --audio sound as uncompressed PCM instead\n"
      "  --audio-level N   the compression level, as /L<n> below\n"
      "  --lead-in MS      silence before the sound\n"
      "  --length MS       the whole track, lead-in included (default: the sound's)\n"
      "  --loop            a sound shorter than --length plays again to fill it\n"
      "  --force, -y       replace an existing OUT without asking (else asked on the\n"
      "                    terminal, refused without one)\n"
      "sound switches (after the file names, with --audio):\n"
      "  /L<n>             compression level: n mod 100 is the loss, 0 lossless,\n"
      "                    up to 99; from 100 the transform coding for 16-bit\n"
      "                    sound of 16000 Hz or more, each channel on its own\n"
      "                    below 200, the channels interleaved from 200 (default\n"
      "                    104: transform coded where it applies, else lossless)\n"
      "  /P                after --length, start the sound (and lead-in) over\n"
      "  /R<n> /B<n> /C<n> sample rate, bits (8, 16) and channels (1, 2) stored\n"
      "                    (default: the sound's own)\n"
      "  /S<n> /E<n>       start and end in milliseconds (-n: frame n of a Glinter\n"
      "                    input)\n"
      "  /T<n>             the Glinter track to take (1-7; default the first)\n"
      "  /Y<n> /D<n> /K<n> a raw PCM file: n = 1 8-bit mono, 2 8-bit stereo, 3 16-bit\n"
      "                    mono, 4 16-bit stereo; /D sample rate (default 11025);\n"
      "                    /K bytes to skip at its start\n",
      out);
}

// Returns false with a message for an unknown or incomplete option or a
// combination that cannot be.
inline bool parse_encode_options(int argc, char** argv, EncodeOptions& options,
                                 std::string& error) {
  // Options that take a value read it from the next word and step past it with ++i. The
  // combination checks wait until every word has been read, so the order of the words does not
  // matter to them.
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(a, "--gnt2")) {
      options.flags &= ~GLINT_ENCODE_VERSION4;
    } else if (!std::strcmp(a, "--gnt4")) {
      options.flags |= GLINT_ENCODE_VERSION4;
    } else if (!std::strcmp(a, "--ring")) {
      options.flags |= GLINT_ENCODE_RING;
    } else if (!std::strcmp(a, "--interlaced")) {
      options.flags |= GLINT_ENCODE_INTERLACED;
    } else if (!std::strcmp(a, "--doubled")) {
      options.flags |= GLINT_ENCODE_DOUBLED;
    } else if (!std::strcmp(a, "--audio")) {
      if (!has_value) {
        error = "--audio needs a file name";
        return false;
      }
      options.audio = argv[++i];
    } else if (!std::strcmp(a, "--audio-level")) {
      char* end = nullptr;
      errno = 0;
      // When no word follows, value is -1 and argv[i + 1] is never read. The test rejects an empty
      // word, trailing characters such as "12x", overflow (errno) and anything outside 0 to 999.
      const long value = has_value ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (!has_value || !*argv[i + 1] || *end || errno || value < 0 || value > 999) {
        error = "--audio-level needs a level from 0 to 999";
        return false;
      }
      ++i;
      // The level becomes a slash switch: "--audio-level 104" appends " /L104", which
      // read_sound_switches reads later just as it would read /L104 typed after the names.
      options.sound_line += " /L" + std::to_string(value);
    } else if (!std::strcmp(a, "--raw-audio")) {
      options.raw_audio = true;
    } else if (!std::strcmp(a, "--loop")) {
      options.sound.loop = 1;
    } else if (!std::strcmp(a, "--lead-in") || !std::strcmp(a, "--length")) {
      char* end = nullptr;
      errno = 0;
      const long value = has_value ? std::strtol(argv[i + 1], &end, 10) : -1;
      // 86400000 milliseconds is 24 hours, the upper bound for both the lead-in and the length.
      if (!has_value || !*argv[i + 1] || *end || errno || value < 0 || value > 86400000) {
        error = std::string(a) + " needs a number of milliseconds";
        return false;
      }
      ++i;
      (!std::strcmp(a, "--lead-in") ? options.sound.lead_in_ms : options.sound.length_ms) =
          int32_t(value);
    } else if (a[0] == '/' && options.names.size() >= 2) {
      options.sound_line += ' ';
      options.sound_line += a;
    } else if (is_force_word(a)) {
      options.force = true;
    } else if (is_file_name_word(a, options.names.size(), 2)) {
      options.names.push_back(argv[i]);
    } else if (!std::strcmp(a, "--period")) {
      if (!has_value) {
        error = "--period needs a number";
        return false;
      }
      char* end = nullptr;
      errno = 0;
      // has_value was checked above, so ++i always lands on an existing word, which then goes into
      // the error message as given.
      long value = std::strtol(argv[++i], &end, 10);
      if (!*argv[i] || *end || errno || value < 0 || value > 1000000) {
        error = std::string("--period needs a number of milliseconds from 0 to 1000000, not '") +
                argv[i] + "'";
        return false;
      }
      options.period_given = true;
      options.period = int32_t(value);
    } else {
      error = std::string("unknown option '") + a + "' (orx encode --help lists them)";
      return false;
    }
  }
  // Checked only after every word is read, because the two flags may be given in either order.
  if ((options.flags & GLINT_ENCODE_INTERLACED) && (options.flags & GLINT_ENCODE_DOUBLED)) {
    error = "--interlaced and --doubled cannot be combined";
    return false;
  }
  if (options.raw_audio && options.audio.empty()) {
    error = "--raw-audio needs --audio FILE.wav";
    return false;
  }
  // A zero --lead-in or --length counts as not given here, so "--lead-in 0" alone is accepted
  // without --audio.
  const bool shaped = options.sound.loop || options.sound.lead_in_ms || options.sound.length_ms;
  if ((shaped || !options.sound_line.empty()) && options.audio.empty()) {
    error = "sound switches need --audio FILE";
    return false;
  }
  // Copied here so that --raw-audio reaches the sound settings even when there are no slash
  // switches and read_sound_switches is never called.
  options.sound.uncompressed = options.raw_audio;
  return options.sound_line.empty() ||
         read_sound_switches(options.sound_line, options.sound, error);
}

// Refuses an output that would replace an input, is a directory, or lies in
// a directory that cannot take it, before any work is done.
inline bool check_encode_output(const char* input, const EncodeOptions& options, const char* output,
                                int& status) {
  // Status 2 means the output would replace IN or the --audio file; status 1 covers every later
  // refusal. The caller returns whichever status was set when this returns false.
  status = 2;
  if (!CheckForDup(input, output)) return false;
  if (!options.audio.empty() && !CheckForDup(options.audio.c_str(), output)) return false;
  status = 1;
  return output_place_ok(output) && may_replace(output, options.force);
}

// Reads the frames into the encoder one at a time; the encoder shares a
// picture or palette that repeats the previous one.
inline bool add_raw_frames(GlintEncoder* encoder, RawFrames& raw, std::string& error) {
  // status_line is checked before each frame is read, so a cancel stops the loop between frames
  // and nothing has been written yet.
  for (uint32_t f = 0; f < raw.count; ++f) {
    if (status_line("frame " + std::to_string(f + 1) + " of " + std::to_string(raw.count))) {
      error = "interrupted; nothing written";
      return false;
    }
    if (!raw_frames_next(raw, error)) return false;
    // The first frame always passes its palette. Later frames pass nullptr unless the raw file
    // gives each frame its own palette.
    if (!GlintEncoderAddFrame(encoder, raw.picture.data(),
                              raw.palette_given || f == 0 ? raw.palette.data() : nullptr)) {
      error = std::string(GlintEncoderError(encoder)) + " at frame " + std::to_string(f + 1);
      return false;
    }
  }
  return true;
}

inline int encode_files(const char* input, const char* output, const EncodeOptions& options) {
  RawFrames raw;
  std::string error;
  if (!raw_frames_open(input, raw, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 1;
  }
  // An explicit --period, even 0, is used as it is; otherwise the raw file's period goes through
  // glinter_period.
  const int32_t period = options.period_given ? options.period : glinter_period(raw.period);
  // Closes the encoder on every return below, and also when bad_alloc unwinds through here to the
  // handler in encode_command.
  struct EncoderCloser {
    GlintEncoder* e;
    ~EncoderCloser() { GlintEncoderClose(e); }
  } encoder{GlintEncoderOpen(raw.width, raw.height, period, options.flags)};
  if (!encoder.e) {
    std::fprintf(stderr,
                 "orx: cannot encode %u x %u pictures (width and height must be multiples of 4)\n",
                 raw.width, raw.height);
    return 1;
  }
  // Frames go in before the sound, because add_sound_track needs raw.count and period to set the
  // track against the frames.
  if (!add_raw_frames(encoder.e, raw, error)) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    // A cancel during the frames also ends up here, so the exit status is 130 instead of 1.
    return status_log().cancelled ? 130 : 1;
  }
  if (!options.audio.empty() &&
      !add_sound_track(encoder.e, raw.count, period, options.audio, options.sound, output, error)) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return status_log().cancelled ? 130 : 1;
  }
  // The last point where a cancel can stop the encode; OUT has not been touched yet, so it is
  // reported as left as it was.
  if (status_line(std::string("writing ") + output)) {
    end_progress_line();
    std::fprintf(stderr, "orx: interrupted; %s left as it was\n", output);
    return 130;
  }
  if (!GlintEncoderWrite(encoder.e, output)) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", GlintEncoderError(encoder.e));
    return 1;
  }
  end_progress_line();
  return 0;
}

// Exit status 2 for option errors, a wrong number of names, an output that would replace an input,
// or a missing extension; 1 for other failures; 130 when interrupted; 0 on success.
inline int encode_command(int argc, char** argv) {
  EncodeOptions options;
  std::string error;
  if (!parse_encode_options(argc, argv, options, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  if (options.names.size() != 2) {
    std::fprintf(stderr, "orx: encode takes IN and OUT.gnt (%s)\n",
                 names_given(options.names.size()).c_str());
    encode_usage(stderr);
    return 2;
  }
  const char* input = options.names[0];
  const char* output = options.names[1];
  int status = 0;
  // Runs before the extension test, so an output that would replace an input is refused with
  // status 2 even when it has no extension.
  if (!check_encode_output(input, options, output, status)) return status;
  if (!HasExtension(output)) {
    std::fprintf(stderr, "orx: %s: no extension; encode writes a Glinter animation (.gnt)\n",
                 output);
    return 2;
  }
  // Stays alive for the rest of the command, so every status_line call inside encode_files reports
  // under it.
  StatusScope display("encode", std::string(input) + " -> " + output);
  // bad_alloc from anything in encode_files becomes exit status 1, after EncoderCloser has closed
  // the encoder during unwinding.
  try {
    return encode_files(input, output, options);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orx: out of memory while encoding %s\n", input);
    return 1;
  }
}

}  // namespace orx
