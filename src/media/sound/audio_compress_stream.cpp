// Filling a buffer from the compression stream: lead-in silence, then the
// sound, looped within the length or padded with silence, and the whole
// started over when the repeat flag is set.
#include <algorithm>
#include <cstring>

#include "media/sound/audio_compress.h"

namespace media::sound {

namespace {

uint64_t whole_frames(const CSFile& stream, uint64_t bytes) {
  const uint32_t align = std::max<uint32_t>(1, stream.sound->output_frame_bytes);
  return bytes / align * align;
}

// Steps 1 to 4: one pass through lead-in, sound and padding.
uint64_t fill_once(CSFile& stream, uint8_t* out, uint64_t want) {
  uint64_t produced = 0;
  // The lead-in stays silence and counts against the length.
  const uint64_t lead = std::min({want, stream.lead_in_remaining, stream.length_remaining});
  stream.lead_in_remaining -= lead;
  stream.length_remaining -= lead;
  produced += lead;

  bool yielded_since_reset = true;
  for (;;) {
    while (produced < want && stream.length_remaining > 0) {
      const uint64_t ask = whole_frames(
          stream, std::min({want - produced, stream.length_remaining, uint64_t(UINT32_MAX)}));
      if (ask == 0) break;
      const uint32_t got = SFileGet(stream.sound, out + produced, uint32_t(ask));
      if (got == 0) break;
      yielded_since_reset = true;
      produced += got;
      stream.length_remaining -= got;
    }
    // A sound that gives nothing even right after a reset would loop for
    // ever: it ends like one without the loop.
    if (!stream.loop_within || produced >= want || stream.length_remaining == 0 ||
        !yielded_since_reset)
      break;
    SFileReset(stream.sound);
    yielded_since_reset = false;
  }
  if (produced < want && stream.length_remaining > 0) {
    const uint64_t silence = std::min(want - produced, stream.length_remaining);
    produced += silence;
    stream.length_remaining -= silence;
  }
  return produced;
}

}  // namespace

uint64_t fill_from_stream(CSFile& stream, std::span<uint8_t> out) {
  // Silence first: whatever is not read stays silence.
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(stream.fill_pattern >> (8 * (i & 3)));
  uint64_t produced = fill_once(stream, out.data(), out.size());
  if (stream.length_remaining == 0 && produced < out.size() && stream.repeat &&
      stream.length_total > 0) {
    SFileReset(stream.sound);
    stream.lead_in_remaining = stream.lead_in_total;
    stream.length_remaining = stream.length_total;
    const uint64_t rest =
        whole_frames(stream, std::min(out.size() - produced, stream.length_total));
    produced += fill_once(stream, out.data() + produced, rest);
  }
  return produced;
}

}  // namespace media::sound
