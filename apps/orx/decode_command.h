// orx decode INPUT DIR [switches]: every frame the media input delivers as
// DIR/frame00001.ppm, ... (binary P6, 8-bit RGB), and for Glinter files
// every sound track as DIR/track0.wav, ... .
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_open.h"
#include "orxutil/glint.h"
#include "output_file.h"
#include "sound_capture.h"

namespace orx {

// Writes the current output frame (32-bit or 8-bit with its palette).
inline bool write_frame_ppm(const std::string& path, const GFile* gfile) {
  const uint32_t w = gfile->canvas_width, h = gfile->canvas_height;
  std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const size_t header = data.size();
  data.resize(header + size_t(w) * h * 3);
  char* out = data.data() + header;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = gfile->output + size_t(y) * gfile->output_pitch;
    for (uint32_t x = 0; x < w; ++x, out += 3) {
      if (gfile->output_32bit) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        out[0] = char(v >> 16);
        out[1] = char(v >> 8);
        out[2] = char(v);
      } else {
        std::memcpy(out, gfile->output_palette + 3 * row[x], 3);
      }
    }
  }
  return write_file_safely(path, data);
}

// Plays the animation's tracks into memory and writes them as WAV files.
inline bool write_glinter_tracks(const char* name, const std::string& directory,
                                 std::vector<std::string>& written, std::string& failed) {
  GlintInstallSoundTable(capture_table());
  Glint* glint = GlintOpen(name, GLINT_TRACK_MASK | GLINT_NO_SKIP, -1);
  if (!glint) return true;
  std::vector<uint8_t> picture(size_t(glint->width) * glint->height, 0);
  GlintSetOutput(glint, 0, 0, int32_t(glint->width), glint->height, picture.data(), 0);
  for (uint32_t f = 0; f < glint->frame_count; ++f) {
    GlintDecodeFrame(glint);
    if (glint->read_failed) break;
    if (f + 1 < glint->frame_count) GlintAdvanceFrame(glint);
  }
  GlintClose(glint);  // drains the rings
  for (auto& captured : captured_tracks()) {
    const std::string path = directory + "/track" + std::to_string(captured->number) + ".wav";
    if (!write_wav(path, captured->sound)) {
      failed = path;
      return false;
    }
    written.push_back(path);
  }
  return true;
}

inline int decode_command(const char* name, const char* directory, int argc, char** argv) {
  MediaSwitches switches;
  int failed = 0;
  GFile* gfile = open_input(name, argc, argv, switches, failed);
  if (!gfile) return failed;
  struct stat info {};
  bool created = false;
  if (stat(directory, &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "orx: %s: not a directory\n", directory);
      GFileClose(gfile);
      return 1;
    }
  } else if (mkdir(directory, 0777) == 0) {
    created = true;
  } else {
    std::fprintf(stderr, "orx: cannot create directory %s: %s\n", directory, std::strerror(errno));
    GFileClose(gfile);
    return 1;
  }
  std::vector<std::string> written;
  int status = 0;
  for (uint32_t n = 1; gfile->frames_delivered < gfile->output_frame_count; ++n) {
    if (!GFileGet(gfile, switches.median, switches.blur, switches.contrast, switches.brightness,
                  switches.gamma, switches.black_level)) {
      end_progress_line();
      const std::string& reason = status_log().error;
      std::fprintf(stderr, "orx: %s: %s\n", name,
                   reason.empty() ? "frame could not be delivered" : reason.c_str());
      status = 1;
      break;
    }
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "/frame%05u.ppm", n);
    const std::string path = directory + std::string(file_name);
    if (!write_frame_ppm(path, gfile)) {
      end_progress_line();
      std::fprintf(stderr, "orx: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      status = 1;
      break;
    }
    written.push_back(path);
  }
  const bool glinter = gfile->kind == GFILE_KIND_GLINTER && gfile->has_sound;
  GFileClose(gfile);
  if (status == 0 && glinter) {
    std::string failed;
    if (!write_glinter_tracks(name, directory, written, failed)) {
      std::fprintf(stderr, "orx: cannot write %s\n", failed.c_str());
      status = 1;
    }
  }
  end_progress_line();
  if (status != 0) {
    // Nothing half done stays behind.
    for (const std::string& path : written) std::remove(path.c_str());
    if (created) rmdir(directory);
  }
  return status;
}

}  // namespace orx
