// orx convert INPUT OUTPUT [options] [/switches]: any media input into any
// media output, the kind chosen by OUTPUT's extension; .gnt runs the
// Glinter encoder over the frames.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "frame_damage.h"
#include "media_open.h"
#include "orxutil/glint.h"
#include "orxutil/ogfile.h"
#include "orxutil/orxutil.h"
#include "output_file.h"
#include "output_rules.h"
#include "sound_damage.h"
#include "sound_encode.h"
#include "sound_input.h"

namespace orx {

struct ConvertOptions {
  int bits = 0;  // 0: as the input and the output allow
  bool refine = false;
  bool force = false;
  bool dither_given = false;
  int32_t audio_level = 104;  // .gnt: the sound's compression level
  OGFileOptions output{};
  std::vector<char*> switches;  // for the media input
  std::vector<char*> names;     // INPUT and OUTPUT, wherever they stood
};

// The library's description of output kind `kind` (an OGFILE_KIND_*);
// false when it has none.
inline bool output_info(int kind, OGFileOutputInfo& info) {
  for (uint32_t i = 0;; ++i) {
    info = OGFileOutputInfo{};
    info.size = sizeof info;
    if (!OGFileOutputDescribe(i, &info)) return false;
    if (info.kind == kind) return true;
  }
}

inline const char* const kCompressionNames[] = {
    "none", "rle", "lzw", "packbits", "g3", "g4", "deflate"};  // OGFILE_COMPRESS_NONE on

// One line per output kind, from the library's table: its extensions, the
// depths it holds and its compressions (with the depths each is for when
// that is not all of them).
inline void list_outputs(FILE* out) {
  static const uint32_t depths[] = {1, 8, 16, 24};
  OGFileOutputInfo info{};
  for (uint32_t i = 0;
       info = OGFileOutputInfo{}, info.size = sizeof info, OGFileOutputDescribe(i, &info); ++i) {
    std::string extensions = ".";
    for (const char* p = info.extensions; *p; ++p)
      extensions += *p == '/' ? std::string("/.") : std::string(1, *p);
    std::string bits, held;
    for (uint32_t d : depths) {
      if (!(info.depths & OGFILE_DEPTH(d))) continue;
      bits += (bits.empty() ? "" : " ") + std::to_string(d);
      held += (held.empty() ? "" : "/") + std::to_string(d);
    }
    std::string compressions;
    for (uint32_t c = OGFILE_COMPRESS_NONE; c <= OGFILE_COMPRESS_DEFLATE; ++c) {
      if (!(info.compressions & OGFILE_COMPRESSION(c))) continue;
      std::string only;
      for (uint32_t d : depths) {
        if (!(info.depths & OGFILE_DEPTH(d))) continue;
        if (OGFileOutputCompressions(info.kind, d) & OGFILE_COMPRESSION(c))
          only += (only.empty() ? "" : "/") + std::to_string(d);
      }
      if (only == held) only.clear();
      compressions += (compressions.empty() ? "" : ", ") + std::string(kCompressionNames[c - 1]) +
                      (only.empty() ? "" : " (" + only + "-bit)");
    }
    if (!info.series) compressions += "; one file";
    // Compressions past the 80th column go on under the first.
    char start[64];
    std::snprintf(start, sizeof start, "  %-10s %-5s %-10s ", extensions.c_str(), info.name,
                  bits.c_str());
    std::string line = start;
    const size_t column = line.size();
    size_t from = 0;
    while (from < compressions.size()) {
      size_t cut = compressions.size();
      if (column + cut - from > 80) {
        const size_t comma = compressions.rfind(", ", from + 80 - column);
        if (comma != std::string::npos && comma > from) cut = comma + 1;
      }
      line += compressions.substr(from, cut - from);
      from = cut;
      while (from < compressions.size() && compressions[from] == ' ') ++from;
      if (from < compressions.size()) line += "\n" + std::string(column, ' ');
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

inline void convert_usage(FILE* out) {
  std::fputs(
      "usage: orx convert INPUT OUTPUT [options] [/switches]\n"
      "  OUTPUT's extension picks the kind (below), .wav (the sound alone) or .gnt: a\n"
      "  Glinter animation (8-bit frames through the best palette). One frame is\n"
      "  written under exactly OUTPUT's name; several frames as a numbered series\n"
      "  (out.bmp with 250 frames: out000.bmp to out249.bmp), except for kinds that\n"
      "  write one file, .gnt and --animate. Kinds without 24 bits take 8-bit frames:\n"
      "  true-colour input goes through the best palette.\n"
      "outputs:     kind  bits       compressions\n",
      out);
  list_outputs(out);
  std::fputs(
      "options:\n"
      "  --bits N          1 (black and white), 8 (palette; true-colour input through the\n"
      "                    best palette), 16 (grey) or 24 where the kind holds it\n"
      "  --dither KIND     --bits 1: none (each pixel black or white by its grey level;\n"
      "                    the default, as before), ordered (an 8 x 8 dot pattern) or\n"
      "                    diffuse (error diffusion: photos keep their shades)\n"
      "  --refine          8-bit: refine each palette at 8 bits per component\n"
      "  --system-colours free|reserve  8-bit: choose all 256 entries, or keep the 20\n"
      "                    system colours (the default)\n"
      "  --interlace       PNG: Adam7 (refused for the other outputs)\n"
      "  --quality N       JPEG quality 1-100 (default: the profile's JPEGLevel, 100)\n"
      "  --compress KIND   none, rle, lzw, packbits, g3, g4 or deflate, as the kind\n"
      "                    writes them (above; default: the first listed); one that\n"
      "                    exists at one depth only selects it. PNG: a digit is the\n"
      "                    deflate level, 0 (stored, fastest) to 9 (smallest; 6 default)\n"
      "  --predictor 2     TIFF lzw and deflate: store each sample as the difference\n"
      "                    from its left neighbour (photos compress better); 1: none\n"
      "  --codec KIND      AVI video: none (default), rle8 (8-bit frames), mjpeg\n"
      "  --animate         GIF: one animated file; --loop N repeats (0: for ever)\n"
      "  --audio-level N   .gnt: the sound's compression level, as orx encode's\n"
      "                    (default 104)\n"
      "  --force, -y       replace existing files without asking\n"
      "  --strict          the first damaged frame fails the conversion (exit status 1,\n"
      "                    nothing written); without it damaged frames are written,\n"
      "                    named on standard error, and the exit status is 3\n"
      "  --threads N       1: everything on one thread; 2 (the default, ORX_THREADS):\n"
      "                    the next frame is decoded beside this one (same output)\n"
      "  --max-pixels N, --max-memory N, --max-output N\n"
      "                    limits on the input and on uncompressed outputs (orx help)\n"
      "  /switches         the media input's (orx help lists them)\n"
      "An existing output is replaced only after a yes on the terminal, or with --force.\n"
      "Exit status: 0 done, 3 done with damaged frames, 1 the input or output failed,\n"
      "2 a usage error, 130 interrupted.\n",
      out);
}

inline bool parse_convert_options(int argc, char** argv, ConvertOptions& o, std::string& error) {
  o.output.size = sizeof o.output;
  auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--bits")) {
      const char* v = value(i);
      char* end = nullptr;
      const long bits = v && *v ? std::strtol(v, &end, 10) : -1;
      if (bits < 1 || bits > 64 || *end) {
        error = std::string("--bits takes 1, 8, 16 or 24, not '") + (v ? v : "") + "'";
        return false;
      }
      o.bits = int(bits);
    } else if (!std::strcmp(a, "--refine") || !std::strcmp(a, "/R")) {
      o.refine = true;
    } else if (!std::strcmp(a, "--interlace")) {
      o.output.interlace = 1;
    } else if (!std::strcmp(a, "--animate")) {
      o.output.animate = 1;
    } else if (!std::strcmp(a, "--force") || !std::strcmp(a, "-y")) {
      o.force = true;
    } else if (!std::strcmp(a, "--strict")) {
      frame_damage().strict = true;
    } else if (!std::strcmp(a, "--quality") || !std::strcmp(a, "--loop")) {
      const char* v = value(i);
      char* end = nullptr;
      const long n = v ? std::strtol(v, &end, 10) : -1;
      const bool quality = a[2] == 'q';
      if (!v || *end || n < (quality ? 1 : 0) || n > (quality ? 100 : 65535)) {
        error = std::string(a) + (quality ? " takes 1 to 100" : " takes 0 to 65535");
        return false;
      }
      (quality ? o.output.jpeg_quality : o.output.loop_count) = int32_t(n);
    } else if (!std::strcmp(a, "--audio-level")) {
      const char* v = value(i);
      char* end = nullptr;
      errno = 0;
      const long n = v && *v ? std::strtol(v, &end, 10) : -1;
      if (!v || !*v || *end || errno || n < 0 || n > 999) {
        error = "--audio-level takes a level from 0 to 999";
        return false;
      }
      o.audio_level = int32_t(n);
    } else if (!std::strcmp(a, "--compress") && i + 1 < argc && argv[i + 1][0] >= '0' &&
               argv[i + 1][0] <= '9' && !argv[i + 1][1]) {
      // A digit: deflate at that level (0 stored, 9 smallest).
      o.output.compression = OGFILE_COMPRESS_DEFLATE;
      o.output.deflate_level = uint32_t(argv[++i][0] - '0') + 1;
    } else if (!std::strcmp(a, "--dither")) {
      const char* v = value(i);
      static const char* const kinds[] = {"none", "ordered", "diffuse"};  // OGFILE_DITHER_*
      o.dither_given = false;
      for (uint32_t k = 0; v && k < std::size(kinds); ++k)
        if (!std::strcmp(v, kinds[k])) o.output.dither = k, o.dither_given = true;
      if (!o.dither_given) {
        error = std::string("--dither takes none, ordered or diffuse, not '") + (v ? v : "") + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--compress")) {
      const char* v = value(i);
      o.output.compression = 0;
      o.output.deflate_level = 0;
      for (uint32_t k = 0; v && k < std::size(kCompressionNames); ++k)
        if (!std::strcmp(v, kCompressionNames[k])) o.output.compression = k + 1;
      if (!o.output.compression) {
        error = std::string(
                    "--compress takes none, rle, lzw, packbits, g3, g4, deflate or a deflate "
                    "level 0-9, not '") +
                (v ? v : "") + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--predictor")) {
      const char* v = value(i);
      if (!v || (std::strcmp(v, "1") && std::strcmp(v, "2"))) {
        error = std::string("--predictor takes 1 (none) or 2 (horizontal differencing), not '") +
                (v ? v : "") + "'";
        return false;
      }
      o.output.predictor = uint32_t(*v - '0');
    } else if (!std::strcmp(a, "--codec")) {
      const char* v = value(i);
      if (v && !std::strcmp(v, "none"))
        o.output.avi_codec = 0;
      else if (v && !std::strcmp(v, "rle8"))
        o.output.avi_codec = 1;
      else if (v && !std::strcmp(v, "mjpeg"))
        o.output.avi_codec = 2;
      else {
        error = std::string("--codec takes none, rle8 or mjpeg, not '") + (v ? v : "") + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--system-colours") && i + 1 < argc) {
      o.switches.push_back(argv[i]);
      o.switches.push_back(argv[++i]);
    } else if (a[0] == '/' && o.names.size() >= 2) {
      o.switches.push_back(argv[i]);
    } else if (is_file_name_word(a, o.names.size(), 2)) {
      o.names.push_back(argv[i]);
    } else {
      error = std::string("unknown option '") + a + "' (orx convert --help lists them)";
      return false;
    }
  }
  return true;
}

inline std::string upper_extension(const char* name) {
  const char* dot = HasExtension(name);
  std::string e = dot ? dot : "";
  for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

// Frames done of the total, frames per second and the time left, on the
// status line (which the display redraws at most ten times a second). The
// rate is measured from the first frame delivered on: opening the input and
// the palette pass that the first frame waits for are a stage of their
// own, and counting them made "time left" many times too long.
struct Progress {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point first_frame{};
  uint32_t first_done = 0;
  // False when the user has cancelled.
  bool update(uint32_t done, uint32_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (first_done == 0) {
      first_done = done;
      first_frame = now;
    }
    const double seconds = std::chrono::duration<double>(now - first_frame).count();
    const double fps = seconds > 0 ? (done - first_done) / seconds : 0;
    const double left = fps > 0 ? (total - done) / fps : 0;
    char line[96];
    if (fps > 0)
      std::snprintf(line, sizeof line, "frame %u/%u  %.1f frames/s  %.0f s left", done, total, fps,
                    left);
    else
      std::snprintf(line, sizeof line, "frame %u/%u", done, total);
    return !status_line(line);
  }
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Opens the input with the frames the output needs: 8-bit where the output
// takes only palettes (or --bits 8 asks for them), and 8-bit also when the
// input is palettised and the output can keep it so.
inline GFile* open_for_output(const char* input, int output_kind, bool gnt, ConvertOptions& o,
                              MediaSwitches& switches, int& status) {
  std::vector<char*> words = o.switches;
  std::string bits_word = "--bits", eight = "8";
  std::string refine_word = "--refine";
  if (o.refine) words.push_back(refine_word.data());
  // What the output holds, from the library (a .gnt holds 8-bit pictures).
  OGFileOutputInfo info{};
  const bool known = !gnt && output_info(output_kind, info);
  const bool palette_only = gnt || (known && !(info.depths & OGFILE_DEPTH(24)));
  const bool eight_bits = o.bits == 8 || (palette_only && o.bits != 1);
  if (eight_bits) {
    words.push_back(bits_word.data());
    words.push_back(eight.data());
  }
  GFile* gfile = open_input(input, int(words.size()), words.data(), switches, status);
  if (!gfile) return nullptr;
  const bool keeps_palette = known && info.keeps_palette;
  const bool reopen_8bit = !eight_bits && o.bits == 0 && keeps_palette && gfile->source_bits <= 8 &&
                           (switches.flags & GFILE_8BIT_MASK) == 0;
  // The Glinter encoder codes pictures in 4 x 4 blocks: the canvas grows to
  // multiples of 4 unless the switches set it.
  const bool pad = gnt && (gfile->canvas_width % 4 || gfile->canvas_height % 4) &&
                   switches.canvas_w == 0 && switches.canvas_h == 0;
  if (!reopen_8bit && !pad) return gfile;
  std::vector<char*> again = words;
  std::string w_switch = "/W" + std::to_string((gfile->canvas_width + 3) & ~3u);
  std::string h_switch = "/H" + std::to_string((gfile->canvas_height + 3) & ~3u);
  if (reopen_8bit) {
    again.push_back(bits_word.data());
    again.push_back(eight.data());
  }
  if (pad) {
    again.push_back(w_switch.data());
    again.push_back(h_switch.data());
  }
  GFileClose(gfile);
  switches = MediaSwitches{};
  return open_input(input, int(again.size()), again.data(), switches, status);
}

// The next frame; a damaged one is noted (and fails the run under --strict).
inline bool get_frame(GFile* gfile, const MediaSwitches& s, const char* input) {
  if (GFileGet(gfile, s.median, s.blur, s.contrast, s.brightness, s.gamma, s.black_level))
    return note_damage(gfile, gfile->frames_delivered, input, frame_damage());
  if (status_log().cancelled) return false;
  end_progress_line();
  const std::string& reason = status_log().error;
  std::fprintf(stderr, "orx: %s: %s\n", input,
               reason.empty() ? "frame could not be delivered" : reason.c_str());
  return false;
}

// Whether the sound input finds sound in `input` (a Glinter track, a WAV,
// a list or sequence of them).
inline bool input_has_sound(const char* input) {
  std::string error;
  SFile* sound = open_sound_input(input, 0, nullptr, error);
  if (!sound) return false;
  SFileClose(sound);
  return true;
}

// Frames beyond the pictures' that the input's sound needs: the last frame
// carries at most a second of sound past its own share (what the player's
// ring holds), so a longer tail gets frames that keep the last picture on.
inline uint32_t frames_for_sound_tail(const char* input, uint32_t frames, int32_t period) {
  std::string error;
  SFile* sound = open_sound_input(input, 0, nullptr, error);
  if (!sound) return 0;
  const uint64_t byte_rate = uint64_t(sound->source_rate) * sound->source_frame_bytes;
  const uint64_t bytes = sound->bytes_total;
  SFileClose(sound);
  const uint64_t period_10us = period < 0 ? uint64_t(-int64_t(period)) : uint64_t(period) * 100;
  if (byte_rate == 0 || period_10us == 0) return 0;
  const unsigned __int128 sound_10us = (unsigned __int128)bytes * 100000 / byte_rate;
  const unsigned __int128 pictures_10us = (unsigned __int128)frames * period_10us;
  if (sound_10us <= pictures_10us + 100000) return 0;
  const unsigned __int128 extra = (sound_10us - pictures_10us + period_10us - 1) / period_10us;
  return uint32_t(std::min<unsigned __int128>(extra, UINT32_MAX - frames));
}

inline int convert_to_glinter(GFile* gfile, const MediaSwitches& s, const char* input,
                              const char* output, int32_t audio_level, Progress& progress,
                              uint32_t& frames_written) {
  struct EncoderCloser {
    GlintEncoder* e;
    ~EncoderCloser() { GlintEncoderClose(e); }
  } encoder{GlintEncoderOpen(gfile->canvas_width, gfile->canvas_height, gfile->output_period,
                             GLINT_ENCODE_VERSION4)};
  if (!encoder.e) {
    std::fprintf(stderr, "orx: cannot encode %u x %u pictures into %s\n", gfile->canvas_width,
                 gfile->canvas_height, output);
    return 1;
  }
  std::vector<uint8_t> picture(size_t(gfile->canvas_width) * gfile->canvas_height);
  const uint32_t total = gfile->output_frame_count;
  for (uint32_t n = 0; n < total; ++n) {
    if (!get_frame(gfile, s, input)) return status_log().cancelled ? 130 : 1;
    for (uint32_t y = 0; y < gfile->canvas_height; ++y)
      std::memcpy(picture.data() + size_t(y) * gfile->canvas_width,
                  gfile->output + size_t(y) * gfile->output_pitch, gfile->canvas_width);
    if (!GlintEncoderAddFrame(encoder.e, picture.data(),
                              n == 0 || gfile->palette_changed ? gfile->output_palette : nullptr)) {
      end_progress_line();
      std::fprintf(stderr, "orx: %s at frame %u\n", GlintEncoderError(encoder.e), n + 1);
      return 1;
    }
    if (!progress.update(n + 1, total)) return 130;
  }
  frames_written = total;
  // The input's sound, compressed, as track 0 (inputs without sound have none).
  if (input_has_sound(input)) {
    if (status_line("sound")) return 130;
    const uint32_t extra = frames_for_sound_tail(input, total, gfile->output_period);
    for (uint32_t k = 0; k < extra; ++k) {
      if (!GlintEncoderAddFrame(encoder.e, picture.data(), nullptr)) {
        end_progress_line();
        std::fprintf(stderr, "orx: %s at frame %u\n", GlintEncoderError(encoder.e), total + k + 1);
        return 1;
      }
    }
    frames_written = total + extra;
    SoundSwitches sound;
    sound.level = audio_level;
    std::string error;
    if (!add_sound_track(encoder.e, frames_written, gfile->output_period, input, sound, output,
                         error)) {
      if (status_log().cancelled) return 130;
      end_progress_line();
      std::fprintf(stderr, "orx: warning: %s: the sound is left out\n", error.c_str());
    }
  }
  // The display stays open while the file is written, so an interrupt or a
  // termination signal there is held until the file is in place (the
  // writer leaves no name behind if the process dies anyway).
  if (status_line(std::string("writing ") + output)) return 130;
  if (!GlintEncoderWrite(encoder.e, output)) {
    end_progress_line();
    std::fprintf(stderr, "orx: %s\n", GlintEncoderError(encoder.e));
    return 1;
  }
  end_progress_line();
  return 0;
}

// The input's sound into an AVI output: after each frame, what the output
// asks for (the frames' share plus its lead).
struct SoundFeed {
  SFile* sfile = nullptr;
  std::vector<uint8_t> buffer;
  ~SoundFeed() {
    if (sfile) SFileClose(sfile);
  }
  void feed(OGFile* ogfile) {
    if (!sfile) return;
    uint32_t want = OGFilePutSoundAmount(ogfile, sfile->output_rate, sfile->output_bits,
                                         sfile->output_channels);
    while (want > 0) {
      buffer.resize(std::min<uint32_t>(want, 1u << 20));
      const uint32_t got = SFileGet(sfile, buffer.data(), uint32_t(buffer.size()));
      if (got == 0) return;  // the sound has ended
      OGFilePutSound(ogfile, buffer.data(), got);
      want -= std::min(want, got);
    }
  }
  // After the last frame: the rest of the sound, however long it outlasts
  // the pictures (players keep the last picture on while it plays).
  void feed_rest(OGFile* ogfile) {
    if (!sfile || !ogfile->avi_sound_stream) return;
    buffer.resize(1u << 20);
    while (!ogfile->error) {
      const uint32_t got = SFileGet(sfile, buffer.data(), uint32_t(buffer.size()));
      if (got == 0) return;
      OGFilePutSound(ogfile, buffer.data(), got);
    }
  }
};

// The name of the file frame `n` goes to: OUTPUT itself, or a member of
// the numbered series ("frames019.png").
inline std::string output_member_name(const char* output, const GFile* gfile, uint32_t n) {
  char name[4096];
  if (OGFileOutputName(output, gfile->output_frame_count,
                       gfile->output_32bit ? 0 : OGFILE_FORMAT_8BIT, n, name, sizeof name))
    return name;
  return output;
}

// The system's reason for a failed write when it gave one, else the
// library's.
inline std::string write_reason(int saved_errno) {
  if (saved_errno) return std::strerror(saved_errno);
  const std::string& reason = status_log().error;
  return reason.empty() ? "the output could not be written" : reason;
}

inline int convert_to_media(GFile* gfile, const MediaSwitches& s, const char* input,
                            const char* output, const ConvertOptions& options, Progress& progress,
                            uint64_t& size) {
  const uint32_t bytes_per_pixel = gfile->output_32bit ? 4 : 1;
  OGFile* ogfile =
      OGFileCreateWith(nullptr, output, gfile->output_frame_count, gfile->output_rate_num,
                       gfile->output_rate_den, gfile->canvas_width, gfile->canvas_height,
                       gfile->output_pitch / bytes_per_pixel, status_callback, OGFILE_OVERWRITE,
                       gfile->output_32bit ? 0 : OGFILE_FORMAT_8BIT, &options.output);
  if (!ogfile) {
    end_progress_line();
    const std::string& reason = status_log().error;
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output,
                 reason.empty() ? "cannot be created" : reason.c_str());
    return 1;
  }
  // An AVI takes the input's sound along, paced with the frames.
  SoundFeed sound;
  if (ogfile->kind == OGFILE_KIND_AVI) {
    std::string error;  // no sound is no error: the AVI has pictures only
    sound.sfile = open_sound_input(input, 0, nullptr, error);
  }
  const uint32_t total = gfile->output_frame_count;
  for (uint32_t n = 0; n < total; ++n) {
    if (!get_frame(gfile, s, input)) {
      OGFileAbandon(ogfile);
      return status_log().cancelled ? 130 : 1;
    }
    errno = 0;
    OGFilePut(ogfile, gfile->output, gfile->output_palette);
    sound.feed(ogfile);
    if (ogfile->error) {
      const int reason = errno;
      end_progress_line();
      std::fprintf(stderr, "orx: cannot write %s: %s\n",
                   output_member_name(output, gfile, n).c_str(), write_reason(reason).c_str());
      OGFileAbandon(ogfile);
      return 1;
    }
    if (!progress.update(n + 1, total)) {
      OGFileAbandon(ogfile);
      return 130;
    }
  }
  if (sound.sfile && status_line("sound")) {
    OGFileAbandon(ogfile);
    return 130;
  }
  sound.feed_rest(ogfile);
  if (ogfile->error) {
    const int reason = errno;
    end_progress_line();
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output, write_reason(reason).c_str());
    OGFileAbandon(ogfile);
    return 1;
  }
  // Closed (and put in place) while the display still holds signals.
  if (status_line(std::string("writing ") + output)) {
    OGFileAbandon(ogfile);
    return 130;
  }
  errno = 0;
  size = OGFileClose(ogfile);
  end_progress_line();
  if (size == 0) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output, write_reason(errno).c_str());
    return 1;
  }
  return 0;
}

// The sound alone: any input of the sound input (a WAV, raw PCM described
// by /Y and /D, a Glinter track, a list or sequence) as a PCM WAV file; the
// slash switches are the sound input's.
inline int convert_to_wav(const char* input, const char* output, const ConvertOptions& options) {
  if (!CheckForDup(input, output)) return 2;
  if (!may_replace(output, options.force)) return 1;
  std::string error;
  std::vector<char*> words = options.switches;
  SFile* sound = open_sound_input(input, int(words.size()), words.data(), error);
  if (!sound) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 1;
  }
  const uint32_t rate = sound->output_rate, bits = sound->output_bits,
                 channels = sound->output_channels;
  uint64_t bytes = 0;
  const bool written = write_file_safely_with(
      output, [&](int fd) { return write_sound_wav(fd, sound, bytes); });
  SFileClose(sound);
  if (!written) {
    std::fprintf(stderr, "orx: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  std::printf("%s: %u Hz, %u bits, %u channel%s, %llu bytes\n", output, rate, bits, channels,
              channels == 1 ? "" : "s", static_cast<unsigned long long>(bytes));
  return 0;
}

// Reads the command line and checks the choices against the output kind.
// 0 when the conversion may start, else the exit status (the message said).
inline int read_convert_command(int argc, char** argv, ConvertOptions& options, OutputRule& rule) {
  std::string error;
  if (!parse_convert_options(argc, argv, options, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  if (options.names.size() != 2) {
    std::fprintf(stderr, "orx: convert takes INPUT and OUTPUT (%s)\n",
                 names_given(options.names.size()).c_str());
    convert_usage(stderr);
    return 2;
  }
  const char* output = options.names[1];
  const char* dot = HasExtension(output);
  if (!dot || !output_rule_for(dot, rule)) {
    std::fprintf(stderr, "orx: %s: %s; the output's extension picks the kind: %s\n", output,
                 dot ? "not an output kind orx writes" : "no extension",
                 output_extensions_text().c_str());
    return 2;
  }
  if (options.output.deflate_level && !rule.deflate_levels) {
    std::fprintf(stderr, "orx: --compress %u: %s output takes no deflate level (PNG does)\n",
                 options.output.deflate_level - 1, rule.name.c_str());
    return 2;
  }
  if (!apply_output_rule(rule, options.bits, options.output.compression, options.output.avi_codec,
                         options.output.interlace != 0, error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  if (options.dither_given && options.bits != 1) {
    std::fprintf(stderr, "orx: --dither: only black and white output (--bits 1) is dithered\n");
    return 2;
  }
  const uint32_t compression = options.output.compression;
  if (options.output.predictor == 2 &&
      (rule.kind != OGFILE_KIND_TIFF ||
       (compression != OGFILE_COMPRESS_LZW && compression != OGFILE_COMPRESS_DEFLATE) ||
       options.bits == 1)) {
    std::fprintf(stderr,
                 "orx: --predictor 2: only TIFF with --compress lzw or deflate at 8, 16 or 24 "
                 "bits uses it\n");
    return 2;
  }
  if (options.output.animate && !rule.animates) {
    std::fprintf(stderr, "orx: --animate: %s output is not animated this way\n", rule.name.c_str());
    return 2;
  }
  if (options.bits) options.output.output_bits = uint32_t(options.bits == 8 ? 0 : options.bits);
  return 0;
}

inline int convert_command(int argc, char** argv) {
  ConvertOptions options;
  OutputRule rule;
  if (const int refused = read_convert_command(argc, argv, options, rule)) return refused;
  const char* input = options.names[0];
  const char* output = options.names[1];
  const bool gnt = rule.kind == kGlinterKind;
  if (rule.kind == kWaveKind) return convert_to_wav(input, output, options);
  // The kind the output takes for 8-bit frames (kinds that hold only true
  // colour take those as colours, and the name then names them for true
  // colour alone).
  char first[4096];
  int output_kind = rule.kind;
  if (!gnt) {
    output_kind = OGFileOutputKind(output, OGFILE_FORMAT_8BIT);
    if (output_kind < 0) output_kind = OGFileOutputKind(output, 0);
  }
  if (!CheckForDup(input, output)) return 2;
  if (!output_place_ok(output)) return 1;
  MediaSwitches switches;
  int status = 0;
  GFile* gfile = open_for_output(input, output_kind, gnt, options, switches, status);
  if (!gfile) return status;
  struct Closer {
    GFile* g;
    ~Closer() { GFileClose(g); }
  } closer{gfile};
  // The first file the output writes (the output itself, or file 0 of a series).
  std::string target = output;
  if (!gnt &&
      OGFileOutputName(output, gfile->output_frame_count,
                       gfile->output_32bit ? 0 : OGFILE_FORMAT_8BIT, 0, first, sizeof first))
    target = first;
  if (options.output.animate) target = output;
  if (const std::string excess =
          gnt ? "" : convert_output_excess(gfile, output_kind, options.output);
      !excess.empty()) {
    std::fprintf(stderr, "orx: %s: %s\n", output, excess.c_str());
    return 1;
  }
  if (!may_replace(target, options.force)) return 1;
  // Kinds that carry the sound along: sound nothing plays stays out.
  if ((gnt || rule.kind == OGFILE_KIND_AVI) && !note_sound_damage(gfile, input, frame_damage())) {
    print_damage(frame_damage());
    return 1;
  }
  StatusScope display("convert", std::string(input) + " -> " + output);
  Progress progress;
  uint64_t size = 0;
  uint32_t frames = gfile->output_frame_count;  // a .gnt may hold more for its sound
  try {
    status = gnt ? convert_to_glinter(gfile, switches, input, output, options.audio_level, progress,
                                      frames)
                 : convert_to_media(gfile, switches, input, output, options, progress, size);
  } catch (const std::bad_alloc&) {
    end_progress_line();
    std::fprintf(stderr, "orx: out of memory while converting %s\n", input);
    status = 1;
  }
  end_progress_line();
  print_damage(frame_damage());
  if (status == 130) std::fprintf(stderr, "orx: interrupted; %s left as it was\n", output);
  if (status != 0) return status;
  if (gnt) {
    struct stat info {};
    if (stat(output, &info) == 0) size = uint64_t(info.st_size);
  }
  // A FLIC's rows are padded to a multiple of 4 pixels: the file's width.
  const uint32_t width =
      rule.kind == OGFILE_KIND_FLIC ? (gfile->canvas_width + 3) & ~3u : gfile->canvas_width;
  std::printf("%s: %u frame%s, %u x %u, %.3f frames/s, %llu bytes, %.1f s\n", output, frames,
              frames == 1 ? "" : "s", width,
              gfile->canvas_height, double(gfile->output_rate_num) / gfile->output_rate_den,
              static_cast<unsigned long long>(size), progress.elapsed());
  // Done, but the outputs hold damaged frames (named above).
  return frame_damage().lines.empty() ? 0 : 3;
}

}  // namespace orx
