// orx decode INPUT DIR [switches]: every frame the media input delivers as
// DIR/frame00001.ppm, ... (binary P6, 8-bit RGB), and for Glinter files
// every sound track as DIR/track0.wav, ...; a sound-only input (WAV, raw
// PCM with /Y, a list of sounds) as DIR/sound.wav through the sound input,
// with the sound input's switches. All files are staged and put in
// place at the end: a decode that fails leaves DIR as it was (and removes it
// when it made it).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "frame_damage.h"
#include "media_open.h"
#include "orxutil/dorn.h"
#include "orxutil/glint.h"
#include "orxutil/orxutil.h"
#include "output_file.h"
#include "output_name_guard.h"
#include "sound_capture.h"
#include "sound_damage.h"
#include "sound_input.h"

namespace orx {

// One row of 0x00RRGGBB words as red, green, blue bytes; the vector form
// writes whole groups of 16 pixels and returns how many it did.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("ssse3"))) inline uint32_t ppm_row_ssse3(const uint8_t* row, uint32_t width,
                                                               char* out) {
  // Each word's bytes in memory are blue, green, red, 0: take them the other
  // way round, twelve bytes from four pixels, the top four bytes zero.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(row + 4 * size_t(x));
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(o + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(o + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return x;
}

inline bool have_ssse3() {
  static const bool present = __builtin_cpu_supports("ssse3") != 0;
  return present;
}
#endif

inline void ppm_row_32bit(const uint8_t* row, uint32_t width, char* out) {
  uint32_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_ssse3()) x = ppm_row_ssse3(row, width, out);
  out += 3 * size_t(x);
#endif
  for (; x < width; ++x, out += 3) {
    uint32_t v;
    std::memcpy(&v, row + 4 * size_t(x), 4);
    out[0] = char(v >> 16);
    out[1] = char(v >> 8);
    out[2] = char(v);
  }
}

// Writes the current output frame (32-bit, or 8-bit with its palette) to
// `fd` as a PPM file. Rows are converted into a small buffer and written as
// it fills: a big frame is not copied whole once more before it is written.
inline bool write_frame_ppm(int fd, const GFile* gfile) {
  const uint32_t w = gfile->canvas_width, h = gfile->canvas_height;
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  if (!write_all(fd, header.data(), header.size())) return false;
  const size_t row_bytes = size_t(w) * 3;
  if (row_bytes == 0) return true;
  const size_t rows_per_write = std::max<size_t>(1, (size_t(1) << 18) / row_bytes);
  std::vector<char> buffer(row_bytes * std::min<size_t>(rows_per_write, h));
  size_t filled = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = gfile->output + size_t(y) * gfile->output_pitch;
    char* out = buffer.data() + filled;
    if (gfile->output_32bit) {
      ppm_row_32bit(row, w, out);
    } else {
      for (uint32_t x = 0; x < w; ++x, out += 3)
        std::memcpy(out, gfile->output_palette + 3 * row[x], 3);
    }
    filled += row_bytes;
    if (filled == buffer.size() || y + 1 == h) {
      if (!write_all(fd, buffer.data(), filled)) return false;
      filled = 0;
    }
  }
  return true;
}

// The files of one decode, staged until all are written.
struct DecodeOutput {
  const char* input;
  std::string directory;
  std::vector<StagedFile> staged;
  int status = 0;         // 0 so far so good, 1 a write failed, 2 an output would replace the input
  OutputNameGuard guard;  // started once the directory is there
};

// Stages DIR/file_name, its contents written by `write_contents(fd)`.
template <typename WriteContents>
bool stage_output_with(DecodeOutput& out, const std::string& file_name,
                       WriteContents&& write_contents) {
  const std::string path = out.directory + "/" + file_name;
  if (!output_name_differs(out.guard, file_name, path)) {
    out.status = 2;
    return false;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "orx: cannot write %s: it is a directory\n", path.c_str());
    out.status = 1;
    return false;
  }
  StagedFile staged;
  if (!stage_file_with(path, staged, write_contents)) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    out.status = 1;
    return false;
  }
  out.staged.push_back(staged);
  return true;
}

// Plays the animation's tracks into memory and stages them as WAV files;
// a track whose rate nothing plays is damage, left out.
inline bool stage_glinter_tracks(DecodeOutput& out, FrameDamage& damage) {
  GlintInstallSoundTable(capture_table());
  Glint* glint = GlintOpen(out.input, GLINT_TRACK_MASK | GLINT_NO_SKIP, -1);
  if (!glint) return true;
  std::vector<uint8_t> picture(size_t(glint->width) * glint->height, 0);
  GlintSetOutput(glint, 0, 0, int32_t(glint->width), glint->height, picture.data(), 0);
  for (uint32_t f = 0; f < glint->frame_count; ++f) {
    GlintDecodeFrame(glint);
    if (glint->read_failed) break;
    if (f + 1 < glint->frame_count) GlintAdvanceFrame(glint);
  }
  const bool go_on = note_track_damage(out.input, glint, damage);
  GlintClose(glint);  // drains the rings
  if (!go_on) {
    out.status = 1;
    return false;
  }
  for (auto& captured : captured_tracks())
    if (!stage_output_with(out, "track" + std::to_string(captured->number) + ".wav",
                           [&](int fd) { return write_captured_wav(fd, *captured); }))
      return false;
  return true;
}

// Every Dorn track with sound as DIR/trackN.wav, N its number as orx info
// shows it; a track the sound input cannot open is skipped.
inline bool stage_dorn_tracks(DecodeOutput& out) {
  DornOpenOptions options;
  DornDefaultOptions(&options);
  options.path = out.input;
  options.track_count = 0;
  options.whole_file = 0;
  Dorn* dorn = DornOpen(&options);
  if (!dorn) return true;
  const uint32_t tracks = dorn->track_count;
  DornClose(dorn);
  for (uint32_t t = 0; t < tracks; ++t) {
    SFile* sound = SFileOpen(out.input, 0, 0, 0, 0, 0, int32_t(t + 1), 0, 0, 0, nullptr);
    if (!sound) continue;
    const bool staged = stage_output_with(out, "track" + std::to_string(t) + ".wav",
                                          [&](int fd) { return write_sound_wav(fd, sound); });
    SFileClose(sound);
    if (!staged) return false;
  }
  return true;
}

// Creates the directory unless it is there. `created` tells whether it was.
inline bool make_output_directory(const char* directory, bool& created) {
  struct stat info {};
  created = false;
  if (stat(directory, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    std::fprintf(stderr, "orx: cannot write into %s: not a directory\n", directory);
    return false;
  }
  if (mkdir(directory, 0777) == 0) {
    created = true;
    return true;
  }
  std::fprintf(stderr, "orx: cannot create directory %s: %s\n", directory, std::strerror(errno));
  return false;
}

inline void decode_frames(GFile* gfile, const MediaSwitches& switches, DecodeOutput& out,
                          FrameDamage& damage) {
  for (uint32_t n = 1; gfile->frames_delivered < gfile->output_frame_count; ++n) {
    if (!GFileGet(gfile, switches.median, switches.blur, switches.contrast, switches.brightness,
                  switches.gamma, switches.black_level)) {
      if (status_log().cancelled) {
        out.status = 130;
        return;
      }
      end_progress_line();
      const std::string& reason = status_log().error;
      std::fprintf(stderr, "orx: %s: %s\n", out.input,
                   reason.empty() ? "frame could not be delivered" : reason.c_str());
      out.status = 1;
      return;
    }
    if (!note_damage(gfile, n, out.input, damage)) {
      out.status = 1;
      return;
    }
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "frame%05u.ppm", n);
    if (!stage_output_with(out, file_name, [&](int fd) { return write_frame_ppm(fd, gfile); })) {
      end_progress_line();
      return;
    }
    if (status_line("frame " + std::to_string(n) + " of " +
                    std::to_string(gfile->output_frame_count))) {
      out.status = 130;
      return;
    }
  }
}

// A sound-only input: DIR/sound.wav, staged like the frames.
inline int decode_sound(SFile* sound, const char* name, const char* directory) {
  bool created = false;
  if (!make_output_directory(directory, created)) {
    SFileClose(sound);
    return 1;
  }
  DecodeOutput out{name, directory, {}, 0, {}};
  output_name_guard_start(out.guard, name, directory);
  try {
    stage_output_with(out, "sound.wav", [&](int fd) { return write_sound_wav(fd, sound); });
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orx: out of memory while decoding %s\n", name);
    out.status = 1;
  }
  SFileClose(sound);
  if (out.status == 0 && !commit_staged(out.staged)) {
    std::fprintf(stderr, "orx: cannot put the files in place in %s: %s\n", directory,
                 std::strerror(errno));
    out.status = 1;
  }
  if (out.status != 0) {
    discard_staged(out.staged);
    if (created) rmdir(directory);
  }
  return out.status;
}

// Takes the decode's own words (--strict) out of the switches.
inline std::vector<char*> decode_words(int argc, char** argv, FrameDamage& damage) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--strict"))
      damage.strict = true;
    else
      rest.push_back(argv[i]);
  }
  return rest;
}

// Exit status 0 only when every frame decoded cleanly: 3 when the decode
// finished with damaged frames (written, and named on standard error).
inline int decode_command(const char* name, const char* directory, int given_argc,
                          char** given_argv) {
  FrameDamage damage;
  std::vector<char*> words = decode_words(given_argc, given_argv, damage);
  const int argc = int(words.size());
  char** argv = words.data();
  StatusScope status("decode", std::string(name) + " -> " + directory);
  MediaSwitches switches;
  std::string error;
  GFile* gfile = nullptr;
  const bool media_switches = read_switches(argc, argv, switches, error);
  if (media_switches) gfile = open_media(name, switches);
  if (gfile && gfile->kind == GFILE_KIND_SOUND_ONLY) {
    // Its pictures are only placeholders: the sound alone, with the sound
    // input's switches.
    GFileClose(gfile);
    gfile = nullptr;
  }
  if (!gfile) {
    // Not pictures: perhaps sound only, read with the sound input's switches.
    const std::string media_failure = media_switches ? open_failure(name) : error;
    const StatusLog media_log = status_log();
    std::string sound_error;
    if (SFile* sound = open_sound_input(name, argc, argv, sound_error))
      return decode_sound(sound, name, directory);
    status_log() = media_log;
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", media_failure.c_str());
    return media_switches ? 1 : 2;
  }
  if (const std::string excess = decode_output_excess(gfile, name); !excess.empty()) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", excess.c_str());
    GFileClose(gfile);
    return 1;
  }
  bool created = false;
  if (!make_output_directory(directory, created)) {
    GFileClose(gfile);
    return 1;
  }
  DecodeOutput out{name, directory, {}, 0, {}};
  output_name_guard_start(out.guard, name, directory);
  try {
    decode_frames(gfile, switches, out, damage);
    const bool glinter = gfile->kind == GFILE_KIND_GLINTER && gfile->has_sound;
    const bool dorn = gfile->kind == GFILE_KIND_DORN && gfile->has_sound;
    if (out.status == 0 && glinter) stage_glinter_tracks(out, damage);
    if (out.status == 0 && dorn) stage_dorn_tracks(out);
    // Other inputs with sound (AVI, lists): their sound as DIR/sound.wav.
    if (out.status == 0 && !glinter && !dorn && gfile->has_sound) {
      std::string sound_error;
      if (SFile* sound = open_sound_input(name, 0, nullptr, sound_error)) {
        stage_output_with(out, "sound.wav", [&](int fd) { return write_sound_wav(fd, sound); });
        SFileClose(sound);
      }
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orx: out of memory while decoding %s\n", name);
    out.status = 1;
  }
  GFileClose(gfile);
  // The files are put in place while the display still holds interrupts and
  // termination signals, and only when no cancel came first.
  if (out.status == 0 && status_line("putting the files in place")) out.status = 130;
  const bool committed = out.status == 0 && commit_staged(out.staged);
  end_progress_line();
  print_damage(damage);
  if (out.status == 0 && !committed) {
    std::fprintf(stderr, "orx: cannot put the files in place in %s: %s\n", directory,
                 std::strerror(errno));
    out.status = 1;
  }
  if (out.status == 130) std::fprintf(stderr, "orx: interrupted; %s left as it was\n", directory);
  if (out.status != 0) {
    // Nothing half done stays behind.
    discard_staged(out.staged);
    if (created) rmdir(directory);
  }
  if (out.status == 0 && !damage.lines.empty()) return 3;
  return out.status;
}

inline void decode_usage(FILE* out) {
  std::fputs(
      "usage: orx decode INPUT DIR [--force] [--strict] [--bits 8|32] [--refine]\n"
      "                  [--system-colours free|reserve] [/switches]\n"
      "  Every frame as DIR/frame00001.ppm, ... (binary PPM); a Glinter file's sound\n"
      "  tracks as DIR/track0.wav, ...; the sound of other inputs as DIR/sound.wav; a\n"
      "  sound-only INPUT as DIR/sound.wav alone (with the sound input's switches).\n"
      "  DIR is made when it is not there. A failed or interrupted decode leaves DIR\n"
      "  as it was.\n"
      "  --force, -y       replace files already in DIR without asking (else asked on\n"
      "                    the terminal, refused without one)\n"
      "  --strict          the first damaged frame fails the decode (exit status 1);\n"
      "                    without it damaged frames are written, named on standard\n"
      "                    error, and the exit status is 3\n"
      "  --threads N       1: everything on one thread; 2 (the default, ORX_THREADS):\n"
      "                    the next frame is decoded beside this one (same output)\n"
      "  --max-pixels N, --max-memory N, --max-output N\n"
      "                    limits on the input and on what the decode writes\n"
      "                    (orx help tells them)\n"
      "  /switches         the media input's (orx help lists them)\n",
      out);
}

// Whether DIR already holds a file this decode would write: the question
// is asked once, about the first of them.
// 0 when the decode may go on, else the exit status (2: a file is the
// input itself).
inline int may_replace_in(const char* input, const std::string& directory, bool force) {
  struct stat info {};
  for (const char* name : {"frame00001.ppm", "sound.wav", "track0.wav"}) {
    const std::string path = directory + "/" + name;
    if (stat(path.c_str(), &info) != 0) continue;
    if (!CheckForDup(input, path.c_str())) return 2;
    return may_replace(path, force) ? 0 : 1;
  }
  return 0;
}

inline int decode_command_line(int argc, char** argv) {
  std::vector<char*> names, rest;
  std::string error;
  const OptionWords words{{"--bits", "--system-colours"},
                          {"--refine", "--force", "-y", "--strict"}};
  if (!split_command_line(argc, argv, words, 2, names, rest, "decode", error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  if (names.size() != 2) {
    std::fprintf(stderr, "orx: decode takes INPUT and DIR (%s)\n",
                 names_given(names.size()).c_str());
    decode_usage(stderr);
    return 2;
  }
  bool force = false;
  std::vector<char*> switches;
  for (char* word : rest) {
    if (is_force_word(word))
      force = true;
    else
      switches.push_back(word);
  }
  if (const int refused = may_replace_in(names[0], names[1], force)) return refused;
  return decode_command(names[0], names[1], int(switches.size()), switches.data());
}

}  // namespace orx
