// PCM WAV files for orx: 8- or 16-bit mono or stereo sound written as it
// comes (the header's sizes filled in at the end), so a long sound never
// has to be held whole. Reading goes through the sound input.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_open.h"
#include "output_file.h"

namespace orx {

struct WavFormat {
  uint32_t rate = 0;
  uint32_t channels = 0;  // 1 or 2
  uint32_t bits = 0;      // 8 or 16
};

inline void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The most PCM a WAV file's 32-bit sizes can hold, in whole sample frames
// of up to 4 bytes (the RIFF size counts 36 header bytes and a pad byte).
inline constexpr uint64_t kMaxWavData = (uint64_t(UINT32_MAX) - 37) / 4 * 4;
inline constexpr size_t kWavHeaderBytes = 44;

// The header of a file whose sound is `data` bytes (at most kMaxWavData).
inline std::vector<uint8_t> wav_header(const WavFormat& format, uint32_t data) {
  std::vector<uint8_t> out;
  const uint32_t align = format.channels * format.bits / 8;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put_le(out, 36 + data + (data & 1), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, format.channels, 2);
  put_le(out, format.rate, 4);
  put_le(out, format.rate * align, 4);
  put_le(out, align, 2);
  put_le(out, format.bits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, data, 4);
  return out;
}

// Writes a WAV file to `fd` (a new, seekable file) from what
// `next(buffer, room)` delivers (the bytes it put in `buffer`, at most
// `room`; 0 at the end): the header with its sizes open, the sound as it
// comes, then the sizes. Sound past kMaxWavData is left out with a warning.
// `file_bytes` is the file's size. False (errno set) when a write fails.
template <typename Next>
bool write_wav_stream(int fd, const WavFormat& format, Next&& next, uint64_t& file_bytes) {
  if (!write_all(fd, reinterpret_cast<const char*>(wav_header(format, 0).data()),
                 kWavHeaderBytes))
    return false;
  std::vector<uint8_t> buffer(65536);
  uint64_t data = 0;
  for (;;) {
    const uint64_t room = std::min<uint64_t>(buffer.size(), kMaxWavData - data);
    const size_t n = room ? next(buffer.data(), size_t(room)) : 0;
    if (n == 0) break;
    if (!write_all(fd, reinterpret_cast<const char*>(buffer.data()), n)) return false;
    data += n;
    if (data == kMaxWavData) {
      end_progress_line();
      std::fprintf(stderr, "orx: warning: the sound is cut at 4 GiB, the most a WAV file holds\n");
      break;
    }
  }
  if ((data & 1) && !write_all(fd, "", 1)) return false;
  const std::vector<uint8_t> header = wav_header(format, uint32_t(data));
  if (pwrite(fd, header.data(), header.size(), 0) != ssize_t(header.size())) {
    if (errno == 0) errno = EIO;
    return false;
  }
  file_bytes = kWavHeaderBytes + data + (data & 1);
  return true;
}

}  // namespace orx
