// Small sound files for the sound input and compression tests: WAV files
// made by hand, Glinter animations with one track, sox as an outside
// maker of inputs, and reading a whole SFile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orxutil/glint.h"
#include "orxutil/sfile.h"

namespace sound_test {

inline void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

inline std::string bytes_of(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

inline std::vector<uint8_t> pcm16(std::initializer_list<int> samples) {
  std::vector<uint8_t> out;
  for (int s : samples) {
    out.push_back(uint8_t(s & 0xFF));
    out.push_back(uint8_t((s >> 8) & 0xFF));
  }
  return out;
}

inline std::vector<int> samples16(const std::vector<uint8_t>& pcm) {
  std::vector<int> out;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2)
    out.push_back(int16_t(uint16_t(pcm[i] | pcm[i + 1] << 8)));
  return out;
}

// A PCM WAV file; `before_data` goes between the "fmt " and "data" chunks,
// `data_length` replaces the data chunk's length field when not ~0.
inline std::string wav(uint32_t rate, uint32_t channels, uint32_t bits, const std::string& data,
                       const std::string& before_data = "", uint32_t data_length = ~0u,
                       uint32_t tag = 1) {
  std::string body = "WAVE";
  body += "fmt ";
  put(body, 16, 4);
  put(body, tag, 2);
  put(body, channels, 2);
  put(body, rate, 4);
  put(body, rate * channels * bits / 8, 4);
  put(body, channels * bits / 8, 2);
  put(body, bits, 2);
  body += before_data;
  body += "data";
  put(body, data_length == ~0u ? uint32_t(data.size()) : data_length, 4);
  body += data;
  std::string out = "RIFF";
  put(out, uint32_t(body.size()), 4);
  return out + body;
}

// Everything the SFile delivers, asked for in pieces of `piece` bytes.
inline std::vector<uint8_t> read_all(SFile* s, uint32_t piece = 1000) {
  std::vector<uint8_t> out, buffer(piece);
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint32_t n = SFileGet(s, buffer.data(), piece);
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

inline SFile* open_plain(const std::string& name, int32_t rate = 0, int32_t bits = 0,
                         int32_t channels = 0, int32_t start = 0, int32_t end = 0,
                         SFileStatusCallback status = nullptr) {
  return SFileOpen(name.c_str(), rate, bits, channels, start, end, 0, 0, 0, 0, status);
}

// The messages of the last open, kept by the callback below.
struct Messages {
  std::vector<std::pair<std::string, uint32_t>> lines;
};
inline Messages& messages() {
  static Messages m;
  return m;
}
inline uint8_t keep_message(const char* text, uint32_t kind) {
  messages().lines.emplace_back(text, kind);
  return 0;
}
inline std::string last_error() {
  for (auto it = messages().lines.rbegin(); it != messages().lines.rend(); ++it)
    if (it->second == 2) return it->first;
  return "";
}

// A Glinter animation of `frames` 4 x 4 frames at `period` (as the header
// holds it) with `pcm` as track `track`.
inline bool write_gnt(const std::string& path, uint32_t frames, int32_t period, uint32_t format,
                      const std::vector<uint8_t>& pcm, uint32_t track = 0) {
  GlintEncoder* encoder = GlintEncoderOpen(4, 4, period, 0);
  if (!encoder) return false;
  std::vector<uint8_t> pixels(16, 1), palette(768, 7);
  bool ok = true;
  for (uint32_t f = 0; f < frames && ok; ++f)
    ok = GlintEncoderAddFrame(encoder, pixels.data(), f == 0 ? palette.data() : nullptr) == 1;
  ok = ok && GlintEncoderAddTrack(encoder, track, format, pcm.data(), uint32_t(pcm.size())) == 1;
  ok = ok && GlintEncoderWrite(encoder, path.c_str()) == 1;
  GlintEncoderClose(encoder);
  return ok;
}

inline bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command, as bytes.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// A deterministic noise-and-tones signal (16-bit samples).
inline std::vector<int16_t> music_like(size_t count, uint32_t seed = 1) {
  std::vector<int16_t> out(count);
  uint32_t state = seed;
  double phase1 = 0, phase2 = 0;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    phase1 += 0.031;
    phase2 += 0.0071;
    const double tone = 9000 * __builtin_sin(phase1) + 6000 * __builtin_sin(phase2);
    out[i] = int16_t(tone + int32_t(state >> 20) - 2048);
  }
  return out;
}

}  // namespace sound_test
