// What the movie sound sources (AVI, QuickTime) share: reading a stream by
// byte offset within a range, and finishing their open.
#include <algorithm>
#include <cstring>

#include "media/sound/sound_input.h"

namespace media::sound {

uint64_t StreamSource::read(uint8_t* out, uint64_t max) {
  const uint64_t want = std::min<uint64_t>(max, end - std::min(position, end));
  if (want == 0) return 0;
  const size_t got = read_at(position, out, size_t(want));
  position += got;
  return got;
}

bool open_stream(SFile& sfile, SFileState& state, const OpenArgs& args, bool& failed, bool pcm,
                 uint32_t rate, uint32_t bits, uint32_t channels, uint64_t total_bytes,
                 const char* kind_name, std::unique_ptr<StreamSource> source) {
  if (!pcm || !format_usable(rate, bits, channels)) {
    failed = true;
    report(sfile, kStatusError, kOpenError);
    return false;
  }
  set_source_format(sfile, rate, bits, channels);
  // Whole sample frames only.
  sfile.bytes_remaining = total_bytes - total_bytes % sfile.source_frame_bytes;
  const uint64_t byte_rate = uint64_t(rate) * sfile.source_frame_bytes;
  const uint64_t skip =
      apply_range(byte_rate, sfile.source_frame_bytes, args.start, args.end, sfile.bytes_remaining);
  source->start = source->position = skip;
  source->end = skip + sfile.bytes_remaining;
  sfile.data_start = skip;
  sfile.buffer_size = kFileBuffer;
  set_kind_name(sfile, kind_name);
  state.source = std::move(source);
  return true;
}

}  // namespace media::sound
