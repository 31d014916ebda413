// orx encode's sound: any input of the sound input (WAV, raw PCM with /Y,
// a Glinter track, a list or sequence) through the audio compression
// stream, one chunk per frame, into track 0 of the encoder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_open.h"
#include "orxutil/glint.h"
#include "orxutil/sfile.h"

namespace orx {

struct SoundSwitches {
  int32_t level = 104, repeat = 0, loop = 0;
  int32_t lead_in_ms = 0, length_ms = 0;
  int32_t rate = 0, bits = 0, channels = 0, start = 0, end = 0, track = 0;
  uint32_t raw_format = 0;
  uint64_t raw_offset = 0;
  bool uncompressed = false;
};

// Reads the slash switches of the sound input and compression stream out of
// `line`; false with a message when something else is left in it.
inline bool read_sound_switches(const std::string& line, SoundSwitches& s, std::string& error) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  CSFileCommandline(buffer.data(), &s.level, &s.repeat, &s.rate, &s.bits, &s.channels, &s.start,
                    &s.end, &s.track, &s.raw_format, &s.raw_offset);
  Trim(buffer.data());
  if (buffer[0]) {
    error = std::string("unknown switch '") + buffer.data() + "' (orx encode --help lists them)";
    return false;
  }
  return true;
}

// Bytes of sound that belong to frames [0, frame): whole multiples of 4, so
// that every chunk holds whole sample frames. The product is taken in 128
// bits: a long period read from the input must not wrap it.
inline uint64_t sound_until(uint64_t byte_rate, uint64_t period_10us, uint64_t frame) {
  const unsigned __int128 bytes = (unsigned __int128)byte_rate * period_10us * frame / 100000;
  return uint64_t(std::min<unsigned __int128>(bytes, UINT64_MAX)) / 4 * 4;
}

// A temporary file beside `near` for the chunks, removed when done.
struct ChunkFile {
  std::string name;
  ~ChunkFile() {
    if (!name.empty()) unlink(name.c_str());
  }
  bool create(const std::string& near) {
    const size_t slash = near.find_last_of('/');
    std::string pattern = (slash == std::string::npos ? std::string(".") : near.substr(0, slash)) +
                          "/.orx-sound-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0) return false;
    close(fd);
    name = path.data();
    return true;
  }
};

// Compresses the sound into one chunk per frame of `frames` frames of
// `period` (as the Glinter header holds it) and adds them as track 0.
inline bool add_sound_track(GlintEncoder* encoder, uint32_t frames, int32_t period,
                            const std::string& input, const SoundSwitches& s,
                            const std::string& output, std::string& error) {
  status_log() = StatusLog{};
  CSFile* stream = CSFileOpen(input.c_str(), s.level, s.loop, s.repeat, s.lead_in_ms, s.length_ms,
                              s.rate, s.bits, s.channels, s.start, s.end, s.track, s.raw_format,
                              uint32_t(s.raw_offset), status_callback);
  // The display stays open: the sound stage and the write after it answer
  // Ctrl-C and termination signals like the frames before them.
  if (!stream) {
    const std::string& why = status_log().error;
    const bool plain_name = input.find('?') == std::string::npos;
    error = input + ": " +
            (plain_name && access(input.c_str(), F_OK) != 0 ? "No such file"
             : why.empty()                                  ? "cannot be opened"
                                                            : why);
    return false;
  }
  struct Closer {
    CSFile* stream;
    ~Closer() { CSFileClose(stream); }
  } closer{stream};
  // Stored as it is: the stream's flag may be set before the first chunk.
  if (s.uncompressed) stream->uncompressed = 1;
  const SFile& sound = *stream->sound;
  if (sound.output_rate == 0 || sound.output_rate > GLINT_FORMAT_RATE_MASK) {
    error = input + ": the sample rate does not fit a Glinter track";
    return false;
  }
  const uint64_t period_10us = period < 0 ? uint64_t(-int64_t(period)) : uint64_t(period) * 100;
  if (period_10us == 0) {
    error = "sound needs a frame period (--period)";
    return false;
  }
  ChunkFile chunks;
  if (!chunks.create(output)) {
    error = "cannot write beside " + output + ": " + std::strerror(errno);
    return false;
  }
  ORXFile* file = ORXFileCreate(65536, chunks.name.c_str());
  if (!file) {
    error = "cannot write beside " + output;
    return false;
  }
  CSFileSetOutput(stream, file);
  const uint64_t byte_rate = uint64_t(sound.output_rate) * sound.output_frame_bytes;
  std::vector<uint32_t> sizes;
  for (uint32_t f = 0; f < frames; ++f) {
    if (f % 64 == 0 &&
        status_line("sound: frame " + std::to_string(f + 1) + " of " + std::to_string(frames))) {
      ORXFileClose(file);
      error = "interrupted; nothing written";
      return false;
    }
    uint64_t bytes =
        sound_until(byte_rate, period_10us, f + 1) - sound_until(byte_rate, period_10us, f);
    // The last frame takes the rest of the sound, but no more than a second
    // beyond its share (the player's ring holds two frames and a second).
    if (f + 1 == frames && !stream->repeat)
      bytes = std::min<uint64_t>(std::max<uint64_t>(bytes, stream->length_remaining),
                                 bytes + byte_rate);
    CSFilePut(stream, uint32_t(std::min<uint64_t>(bytes, UINT32_MAX)));
    sizes.push_back(stream->last_chunk_bytes);
  }
  ORXFileClose(file);
  FILE* in = std::fopen(chunks.name.c_str(), "rb");
  if (!in) {
    error = "cannot read the compressed sound back";
    return false;
  }
  // Transform-coded chunks name their form in the track word, so that the
  // player creates the matching decoder: the stream codes each channel with
  // the DCT below level 200, the interleaved channels with the real DFT from
  // 200.
  uint32_t transform = 0;
  if (stream->dorn_encoder && !stream->uncompressed)
    transform = s.level / 100 < 2 ? GLINT_FORMAT_TRANSFORM_DCT : GLINT_FORMAT_TRANSFORM_DFT;
  const uint32_t format = sound.output_rate |
                          (sound.output_channels == 2 ? GLINT_FORMAT_STEREO : 0) |
                          (sound.output_bits == 16 ? GLINT_FORMAT_16BIT : 0) |
                          (stream->uncompressed ? 0 : GLINT_FORMAT_COMPRESSED) | transform;
  bool ok = true;
  std::vector<uint8_t> chunk;
  for (uint32_t size : sizes) {
    chunk.resize(size);
    if (size && std::fread(chunk.data(), 1, size, in) != size) ok = false;
    if (!ok || !GlintEncoderAddTrackChunk(encoder, 0, format, chunk.data(), size)) {
      ok = false;
      break;
    }
  }
  std::fclose(in);
  if (!ok) error = "cannot add the sound of " + input;
  return ok;
}

}  // namespace orx
