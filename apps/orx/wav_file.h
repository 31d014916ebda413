// PCM WAV files for orx: writing 8- or 16-bit mono or stereo sound
// (through a temporary file renamed on success). Reading goes through the
// sound input.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output_file.h"

namespace orx {

struct WavSound {
  uint32_t rate = 0;
  uint32_t channels = 0;  // 1 or 2
  uint32_t bits = 0;      // 8 or 16
  std::vector<uint8_t> pcm;
};

inline void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The most PCM a WAV file's 32-bit sizes can hold, in whole sample frames
// of up to 4 bytes (the RIFF size counts 36 header bytes and a pad byte).
inline constexpr uint64_t kMaxWavData = (uint64_t(UINT32_MAX) - 37) / 4 * 4;

// The whole WAV file; `sound.pcm` holds at most kMaxWavData bytes.
inline std::string wav_bytes(const WavSound& sound) {
  std::vector<uint8_t> out;
  const uint32_t align = sound.channels * sound.bits / 8;
  const uint32_t data = uint32_t(sound.pcm.size());
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put_le(out, 36 + data + (data & 1), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, sound.channels, 2);
  put_le(out, sound.rate, 4);
  put_le(out, sound.rate * align, 4);
  put_le(out, align, 2);
  put_le(out, sound.bits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, data, 4);
  out.insert(out.end(), sound.pcm.begin(), sound.pcm.end());
  if (data & 1) out.push_back(0);
  return std::string(out.begin(), out.end());
}

inline bool write_wav(const std::string& path, const WavSound& sound) {
  return write_file_safely(path, wav_bytes(sound));
}

}  // namespace orx
