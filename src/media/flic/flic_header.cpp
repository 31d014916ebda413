// The FLIC file header: which kind, how large, how fast, where frames start.
#include "media/flic/flic_format.h"

namespace media::flic {

namespace {

uint32_t get16(std::span<const uint8_t, kHeaderBytes> b, uint32_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

uint32_t get32(std::span<const uint8_t, kHeaderBytes> b, uint32_t at) {
  return get16(b, at) | get16(b, at + 2) << 16;
}

// Milliseconds per frame from the speed field (FLI counts 1/70 seconds);
// a period of 0 or above 30 seconds means 200 ms. A negative precise
// period is taken when it rounds to the same milliseconds (another writer's
// bytes there rarely do).
int32_t frame_period(uint32_t speed, int32_t precise, bool fli) {
  int64_t ms = fli ? int64_t(speed) * 1000 / 70 : int64_t(speed);
  if (ms == 0 || ms > 30000) ms = 200;
  if (precise < 0 && int64_t(precise) / -100 == ms) return precise;
  return int32_t(-100 * ms);
}

}  // namespace

HeaderError parse_header(std::span<const uint8_t, kHeaderBytes> bytes, uint64_t actual_size,
                         const FlicLimits& limits, Header& header) {
  if (actual_size < kHeaderBytes) return HeaderError::short_header;
  const uint32_t magic = get16(bytes, field_magic);
  if (magic != kMagicFli && magic != kMagicFlc) return HeaderError::bad_magic;
  const bool fli = magic == kMagicFli;
  header.file_size = get32(bytes, field_file_size);
  header.frames = get16(bytes, field_frames);
  header.width = get16(bytes, field_width);
  header.height = get16(bytes, field_height);
  if (header.frames == 0) return HeaderError::no_frames;
  if (header.width == 0) return HeaderError::no_width;
  if (header.height == 0) return HeaderError::no_height;
  if (header.width > limits.max_side || header.height > limits.max_side ||
      uint64_t(header.width) * header.height > limits.max_area)
    return HeaderError::too_large;
  header.period =
      frame_period(get32(bytes, field_speed), int32_t(get32(bytes, field_precise_period)), fli);
  header.first_frame = fli ? kHeaderBytes : get32(bytes, field_first_frame);
  // Some FLC writers leave the offset 0: their frames follow the header.
  if (header.first_frame == 0) header.first_frame = kHeaderBytes;
  if (header.first_frame < kHeaderBytes || header.first_frame > actual_size)
    return HeaderError::bad_first_frame;
  return HeaderError::none;
}

}  // namespace media::flic
