// WAV files (RIFF chunks up to "fmt " and "data") and raw PCM files
// described by a format word.
#include <algorithm>
#include <cstring>

#include "media/sound/sound_input.h"

namespace media::sound {

namespace {

struct WaveSource : SoundSource {
  ORXFile* file = nullptr;
  uint64_t data_start = 0;
  ~WaveSource() override { ORXFileClose(file); }
  uint64_t read(uint8_t* out, uint64_t max) override {
    return ORXFileGet(file, out, uint32_t(std::min<uint64_t>(max, kFileBuffer)));
  }
  void reset() override { ORXFileSetPos(file, data_start); }
};

uint32_t le(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// Reads `count` bytes at `offset`; false when the file has fewer.
bool read_at(ORXFile* file, uint64_t offset, uint8_t* out, uint32_t count) {
  ORXFileSetPos(file, offset);
  return ORXFileGet(file, out, count) == count;
}

struct WaveFormat {
  uint32_t rate = 0, bits = 0, channels = 0;
  uint64_t data_start = 0, data_bytes = 0;
};

enum class WaveResult { ok, not_wave, bad_format };

// Walks the chunks of a RIFF WAVE file: "fmt " (PCM only), then "data".
// Chunks of odd length are followed by a pad byte; a data chunk that runs
// past the end of the file is cut to the file.
WaveResult read_wave_header(ORXFile* file, uint64_t size, WaveFormat& format) {
  uint8_t head[12];
  if (size < 12 || !read_at(file, 0, head, 12)) return WaveResult::not_wave;
  if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4)) return WaveResult::not_wave;
  bool have_format = false;
  for (uint64_t at = 12; at + 8 <= size;) {
    uint8_t chunk[8];
    if (!read_at(file, at, chunk, 8)) break;
    const uint64_t length = le(chunk + 4, 4);
    const uint64_t body = at + 8;
    if (!std::memcmp(chunk, "fmt ", 4) && !have_format) {
      uint8_t fmt[16];
      if (length < 16 || !read_at(file, body, fmt, 16)) return WaveResult::not_wave;
      if (le(fmt, 2) != 1) return WaveResult::not_wave;  // PCM only
      format.channels = le(fmt + 2, 2);
      format.rate = le(fmt + 4, 4);
      format.bits = le(fmt + 14, 2);
      if (!format_usable(format.rate, format.bits, format.channels)) return WaveResult::bad_format;
      have_format = true;
    } else if (!std::memcmp(chunk, "data", 4) && have_format) {
      format.data_start = body;
      format.data_bytes = std::min(length, size - body);
      return WaveResult::ok;
    }
    at = body + length + (length & 1);
  }
  return WaveResult::not_wave;
}

}  // namespace

bool format_usable(uint32_t rate, uint32_t bits, uint32_t channels) {
  return (bits == 8 || bits == 16) && (channels == 1 || channels == 2) &&
         rate >= kSoundLimits.min_rate && rate <= kSoundLimits.max_rate;
}

bool open_wave(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed) {
  ORXFile* file = ORXFileOpen(kFileBuffer, args.candidate.c_str(), ORXFILE_READ);
  if (!file) return false;
  auto source = std::make_unique<WaveSource>();
  source->file = file;
  const uint64_t size = ORXFileSize(file);
  WaveFormat format;
  if (args.raw_format) {
    format.rate = args.raw_format >> 3;
    format.channels = args.raw_format & 1 ? 2 : 1;
    format.bits = args.raw_format & 2 ? 16 : 8;
    // An empty raw file, or a format word without a rate, has no sound.
    if (size == 0 || !format_usable(format.rate, format.bits, format.channels)) {
      failed = true;
      report(sfile, kStatusError, kOpenError);
      return false;
    }
    format.data_start = std::min(args.raw_offset, size - 1);
    format.data_bytes = size - format.data_start;
  } else {
    switch (read_wave_header(file, size, format)) {
      case WaveResult::ok:
        break;
      case WaveResult::bad_format:
        failed = true;
        report(sfile, kStatusError, kOpenError);
        return false;
      case WaveResult::not_wave:
        return false;
    }
  }
  set_source_format(sfile, format.rate, format.bits, format.channels);
  sfile.bytes_remaining = format.data_bytes;
  const uint64_t byte_rate = uint64_t(format.rate) * sfile.source_frame_bytes;
  format.data_start +=
      apply_range(byte_rate, sfile.source_frame_bytes, args.start, args.end, sfile.bytes_remaining);
  sfile.data_start = format.data_start;
  sfile.source_file = file;
  sfile.buffer_size = kFileBuffer;
  set_kind_name(sfile, "Wave");
  source->data_start = format.data_start;
  source->reset();
  state.source = std::move(source);
  return true;
}

}  // namespace media::sound
