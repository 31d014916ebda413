// CSFile: open (level tables, lead-in and length), one chunk per
// CSFilePut, close, and the command line.
#include "media/sound/audio_compress.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace media::sound {

namespace {

constexpr uint32_t kMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
constexpr uint32_t kThreshold8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint32_t kMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0,
                                  0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
constexpr uint32_t kThreshold16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

uint64_t raise_to_frames(uint64_t bytes, uint32_t align) {
  return align ? (bytes + align - 1) / align * align : bytes;
}

void put_le32_at(ORXFile* out, uint64_t position, uint32_t value) {
  const uint64_t end = ORXFileGetPos(out);
  ORXFileSetPos(out, position);
  ORXFilePut32(out, value);
  ORXFileSetPos(out, end);
}

void close_stream(CSFile* stream) {
  if (!stream) return;
  SFileClose(stream->sound);
  for (HuffEncoder*& encoder : stream->encoders) HuffClose(encoder);
  destroy_transform_stream(stream->dorn_encoder);
  std::memset(stream, 0, sizeof *stream);
  delete stream;
}

}  // namespace

LevelSettings level_settings(int32_t level, bool sixteen_bits) {
  LevelSettings settings;
  settings.quality = uint32_t(std::max(level, 0)) % 100;
  const uint32_t i = settings.quality / 10, j = settings.quality % 10;
  const uint32_t* thresholds = sixteen_bits ? kThreshold16 : kThreshold8;
  settings.mask = sixteen_bits ? kMask16[i] : kMask8[i];
  settings.threshold = thresholds[i] + (thresholds[i + 1] - thresholds[i]) * j / 10;
  return settings;
}

}  // namespace media::sound

using namespace media::sound;

extern "C" ORX_API CSFile* CSFileOpen(const char* name, int32_t level, int32_t loop_within,
                                      int32_t repeat, int32_t lead_in_ms, int32_t length_ms,
                                      int32_t rate, int32_t bits, int32_t channels, int32_t start,
                                      int32_t end, int32_t track, uint32_t format_code,
                                      uint32_t raw_offset, SFileStatusCallback status) {
  auto* stream = new (std::nothrow) CSFile{};
  if (!stream) return nullptr;
  if (format_code) {
    rate = int32_t(format_code / 8);
    bits = channels = 0;
    stream->uncompressed = format_code > 3;
  }
  stream->sound =
      SFileOpen(name, rate, bits, channels, start, end, track, format_code, raw_offset, 0, status);
  if (!stream->sound) {
    close_stream(stream);
    return nullptr;
  }
  const SFile& sound = *stream->sound;
  const uint32_t align = sound.output_frame_bytes;
  const bool wide = sound.output_bits == 16;
  stream->fill_pattern = wide ? 0 : 0x80808080u;
  stream->loop_within = loop_within != 0;
  stream->repeat = repeat != 0;
  stream->lead_in_total = raise_to_frames(
      uint64_t(align) * sound.output_rate * uint64_t(std::max(lead_in_ms, 0)) / 1000, align);
  stream->lead_in_remaining = stream->lead_in_total;
  if (length_ms <= 0 || stream->uncompressed) {
    // The whole sound in the output format, after the lead-in (the length
    // counts from the start of the lead-in, so the sound keeps its tail).
    const uint64_t per_second = uint64_t(sound.source_rate) * sound.source_frame_bytes;
    const unsigned __int128 whole =
        per_second ? (unsigned __int128)sound.bytes_total * sound.output_rate * align / per_second
                   : 0;
    const uint64_t bytes = whole > UINT64_MAX / 2 ? UINT64_MAX / 2 : uint64_t(whole);
    stream->length_total = stream->lead_in_total + (align ? bytes / align * align : 0);
  } else {
    stream->length_total =
        raise_to_frames(uint64_t(align) * sound.output_rate * uint64_t(length_ms) / 1000, align);
  }
  stream->length_remaining = stream->length_total;
  const LevelSettings settings = level_settings(level, wide);
  stream->quality = settings.quality;
  stream->delta_mask = settings.mask;
  stream->error_threshold = settings.threshold;
  const int32_t coding = std::max(level, 0) / 100;
  // The transform coding for 16-bit sound at 16000 Hz or more from level
  // 100 on: each channel with the DCT below 200, the interleaved channels
  // with the real DFT from 200.
  if (!stream->uncompressed && coding != 0 && wide && sound.output_rate >= 16000)
    stream->dorn_encoder =
        create_transform_stream(sound.output_rate, sound.output_channels, coding < 2);
  if (!stream->dorn_encoder) {
    for (HuffEncoder*& encoder : stream->encoders) {
      encoder = HuffOpen(1);
      if (!encoder) {
        close_stream(stream);
        return nullptr;
      }
    }
  }
  return stream;
}

extern "C" ORX_API void CSFileSetOutput(CSFile* stream, ORXFile* output) {
  if (!stream) return;
  stream->output = output;
  for (HuffEncoder* encoder : stream->encoders) HuffSetOutput(encoder, output);
}

extern "C" ORX_API void CSFilePut(CSFile* stream, uint32_t bytes) {
  if (!stream || !stream->output) return;
  stream->last_decompressed_bytes = stream->last_chunk_bytes = 0;
  const uint32_t align = std::max<uint32_t>(1, stream->sound->output_frame_bytes);
  uint64_t request = bytes / align * align;
  if (!stream->repeat) request = std::min(request, stream->length_remaining);
  if (stream->dorn_encoder && !stream->uncompressed) {
    put_transform_chunk(*stream, request);
    return;
  }
  // The player plays every byte of an uncompressed chunk, padding included:
  // such chunks hold multiples of 4 bytes, and only a tail shorter than
  // that is padded (with silence).
  if (stream->uncompressed && (stream->repeat || request < stream->length_remaining))
    request = std::max<uint64_t>(request / 4 * 4, std::min<uint64_t>(request, 4));
  if (request == 0) return;
  std::vector<uint8_t> pcm;
  try {
    pcm.resize(size_t(request));
  } catch (const std::bad_alloc&) {
    return;
  }
  const uint64_t produced = fill_from_stream(*stream, pcm);
  if (produced == 0) return;
  ORXFile* out = stream->output;
  const uint64_t chunk_start = ORXFileGetPos(out);
  ORXFilePut32(out, 0);  // the chunk size, written at the end
  try {
    if (stream->uncompressed) {
      ORXFilePut(out, pcm.data(), uint32_t(produced));
    } else {
      ORXFilePut32(out, uint32_t(produced));
      code_buffer(*stream, std::span<const uint8_t>(pcm).first(size_t(produced)));
      ORXFileByteAlign(out);
    }
  } catch (const std::bad_alloc&) {
    ORXFileByteAlign(out);  // the chunk is written short, but framed
  }
  const uint32_t pad = stream->uncompressed ? stream->fill_pattern & 0xFF : 0;
  while ((ORXFileGetPos(out) - chunk_start) % 4) ORXFilePut8(out, pad);
  const uint64_t size = ORXFileGetPos(out) - chunk_start;
  put_le32_at(out, chunk_start, uint32_t(size));
  stream->last_decompressed_bytes = uint32_t(produced);
  stream->last_chunk_bytes = uint32_t(size);
  stream->total_decompressed_bytes += uint32_t(produced);
  stream->total_chunk_bytes += uint32_t(size);
}

extern "C" ORX_API void CSFileClose(CSFile* stream) { close_stream(stream); }

extern "C" ORX_API uint32_t CSFileCommandline(char* command_line, int32_t* level, int32_t* repeat,
                                              int32_t* rate, int32_t* bits, int32_t* channels,
                                              int32_t* start, int32_t* end, int32_t* track,
                                              uint32_t* raw_format, uint64_t* raw_offset) {
  if (level) *level = GetSwitchNum(command_line, 'L', 104);
  if (repeat) *repeat = GetSwitch(command_line, 'P') ? 1 : 0;
  return SFileCommandLine(command_line, rate, bits, channels, start, end, track, raw_format,
                          raw_offset);
}
