// Sound through the sound input for orx: the slash switches of
// SFileCommandLine after the file names (rate, bits, channels, range,
// track, and /Y /D /K for raw PCM files), and the whole sound as a WAV file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "media_open.h"
#include "orxutil/sfile.h"
#include "wav_file.h"

namespace orx {

struct SoundOpen {
  int32_t rate = 0, bits = 0, channels = 0, start = 0, end = 0, track = 0;
  uint32_t raw_format = 0;
  uint64_t raw_offset = 0;
};

// Reads the sound input's switches out of the words; false with a message
// when a word is not one of them.
inline bool read_sound_input_switches(int argc, char** argv, SoundOpen& s, std::string& error) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] != '/') {
      error = std::string("unexpected argument '") + argv[i] + "' (switches start with /)";
      return false;
    }
    line += ' ';
    line += argv[i];
  }
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  SFileCommandLine(buffer.data(), &s.rate, &s.bits, &s.channels, &s.start, &s.end, &s.track,
                   &s.raw_format, &s.raw_offset);
  Trim(buffer.data());
  if (buffer[0]) {
    error = std::string("unknown switch '") + buffer.data() + "' (orx help lists the switches)";
    return false;
  }
  return true;
}

// Opens `name` with the switches in argv; null with `error` set (the sound
// input's own message when it gave one).
inline SFile* open_sound_input(const char* name, int argc, char** argv, std::string& error) {
  SoundOpen s;
  if (!read_sound_input_switches(argc, argv, s, error)) return nullptr;
  status_log() = StatusLog{};
  SFile* sound = SFileOpen(name, s.rate, s.bits, s.channels, s.start, s.end, s.track, s.raw_format,
                           uint32_t(s.raw_offset), uint32_t(s.raw_offset >> 32), status_callback);
  if (!sound) {
    const std::string& why = status_log().error;
    error = std::string(name) + ": " + (why.empty() ? "cannot be opened" : why);
  }
  return sound;
}

// Everything the sound input delivers, as a WAV file written to `fd` as it
// comes (see write_wav_stream); `file_bytes` is the file's size.
inline bool write_sound_wav(int fd, SFile* sound, uint64_t& file_bytes) {
  WavFormat format;
  format.rate = sound->output_rate;
  format.bits = sound->output_bits;
  format.channels = sound->output_channels;
  const bool ok = write_wav_stream(
      fd, format,
      [&](uint8_t* buffer, size_t room) { return SFileGet(sound, buffer, uint32_t(room)); },
      file_bytes);
  end_progress_line();
  return ok;
}

inline bool write_sound_wav(int fd, SFile* sound) {
  uint64_t file_bytes = 0;
  return write_sound_wav(fd, sound, file_bytes);
}

}  // namespace orx
