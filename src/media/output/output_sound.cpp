// The sound track of an AVI output: how much sound belongs to the frames
// written so far (plus a lead of three quarters of a second), and writing it.
#include <algorithm>
#include <cstring>

#include "media/output/output_state.h"
#include "util/bytes.h"

namespace media::output {

namespace {

bool start_sound(OutputState& state, uint32_t rate, uint32_t bits, uint32_t channels) {
  OGFile& o = state.pub;
  if (rate == 0 || rate > 1000000 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
    return false;
  const uint32_t align = bits * channels / 8;
  const uint32_t per_second = rate * align;
  // Three quarters of a second, cut down to a multiple of 4 samples.
  const uint32_t lead_samples = (rate * 3 / 4 + 3) & ~3u;
  avi::SoundFormat format;
  format.channels = uint16_t(channels);
  format.sample_rate = rate;
  format.bits = uint16_t(bits);
  format.initial_frames = lead_samples;
  if (!avi::avi_add_sound(static_cast<avi::Writer*>(o.avi_file), format)) return false;
  o.avi_sound_stream = o.avi_file;
  state.block_align = align;
  state.bytes_per_second = per_second;
  o.sound_lead = lead_samples * align;
  uint8_t* f = o.sound_format;
  util::store_le16(f + 0, 1);
  util::store_le16(f + 2, channels);
  util::store_le32(f + 4, rate);
  util::store_le32(f + 8, per_second);
  util::store_le16(f + 12, align);
  util::store_le16(f + 14, bits);
  util::store_le16(f + 16, 0);
  // All the sound that belongs to the frames the caller will write, in
  // whole blocks; 128-bit products cannot wrap.
  const unsigned __int128 total =
      (unsigned __int128)o.frame_count * o.rate_denominator * per_second / o.rate_numerator;
  const uint64_t bytes = uint64_t(std::min<unsigned __int128>(total, UINT64_MAX));
  o.sound_bytes_total = o.sound_bytes_remaining = bytes - bytes % align;
  return true;
}

}  // namespace

}  // namespace media::output

using namespace media::output;

extern "C" {

ORX_API uint32_t OGFilePutSoundAmount(OGFile* ogfile, uint32_t sample_rate, uint32_t bits,
                                      uint32_t channels) {
  if (!ogfile || ogfile->kind != OGFILE_KIND_AVI || !ogfile->avi_file) return 0;
  OutputState& state = state_of(ogfile);
  OGFile& o = state.pub;
  if (!o.avi_sound_stream) {
    if (state.sound_refused) return 0;
    if (!start_sound(state, sample_rate, bits, channels)) {
      state.sound_refused = true;
      report(o, "Error creating the output sound track.", GFILE_STATUS_ERROR);
      return 0;
    }
  }
  // The sound of the frames written so far plus the lead, less what was
  // written; never below 0 when a caller wrote more than it was asked for.
  const unsigned __int128 due = (unsigned __int128)state.bytes_per_second * o.frames_written *
                                    o.rate_denominator / o.rate_numerator +
                                o.sound_lead;
  if (due <= o.sound_bytes_written) return 0;
  const unsigned __int128 amount =
      std::min<unsigned __int128>(due - o.sound_bytes_written, o.sound_bytes_remaining);
  return uint32_t(std::min<unsigned __int128>(amount, UINT32_MAX - UINT32_MAX % state.block_align));
}

ORX_API uint32_t OGFilePutSound(OGFile* ogfile, const uint8_t* data, uint32_t bytes) {
  if (!ogfile || ogfile->kind != OGFILE_KIND_AVI || !ogfile->avi_sound_stream || !data) return 0;
  OutputState& state = state_of(ogfile);
  OGFile& o = state.pub;
  // Only whole sample frames are written and counted.
  const uint32_t whole = bytes - bytes % state.block_align;
  if (whole == 0) return 0;
  const int64_t taken =
      media::avi::avi_put_sound(static_cast<media::avi::Writer*>(o.avi_file), data, whole);
  if (taken < 0) {
    o.error = 1;
    report(o, "Error writing frame...", GFILE_STATUS_PROGRESS);
    return 0;
  }
  o.sound_position += uint64_t(taken) / state.block_align;
  o.sound_bytes_written += uint64_t(taken);
  o.sound_bytes_remaining -= std::min<uint64_t>(o.sound_bytes_remaining, uint64_t(taken));
  o.bytes_written += uint64_t(taken);
  ++o.sound_writes;
  return uint32_t(taken);
}

}  // extern "C"
