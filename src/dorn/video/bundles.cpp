/*
 * Reads a plane's tree slots and refills its bundles from the bit stream, and sizes the bundle
 * buffers and length fields. refill_bundle reads a length of b.length_bits bits, then fills values
 * in a way that depends on the kind. Block and sub-block types use repeat symbols, colours use a
 * high-nibble slot picked by the previous colour, offsets are a magnitude plus a sign flag, and
 * the two DC kinds are groups of differences. read_plane_slots must run first in each plane,
 * because every refill decodes through those slots and the colours depend on last_high.
 */
#include "dorn/video/bundles.h"

#include <algorithm>
#include <bit>

namespace dorn {

uint32_t bundle_capacity(BundleKind kind, uint32_t buffer_width) {
  // One sub-block type per 16 pixels, since a scaled block covers two block columns; at W = 640
  // this gives 40 + 512 = 552.
  if (kind == kSubBlockTypes) return buffer_width / 16 + 512;
  // Colours at W = 640: 512 + 64 * 80 = 5632 values.
  return 512 + kValuesPerBlock[kind] * (buffer_width / 8);
}

unsigned length_field_bits(BundleKind kind, uint32_t decoded_width) {
  // Worked example: colours at decoded width 640 give per_row 5120, and bit_width(5631) is 13, so
  // the length field is 13 bits. The field is capped at 15 bits.
  uint32_t per_row = kind == kSubBlockTypes ? (decoded_width / 2) / 8
                                            : kValuesPerBlock[kind] * (decoded_width / 8);
  return std::min(15u, unsigned(std::bit_width(511u + per_row)));
}

bool read_plane_slots(BitReader& r, PlaneSlots& s) {
  bool ok = read_slot(r, s.block_types) && read_slot(r, s.sub_block_types);
  // The sixteen high-nibble slots follow in order. Once ok is false, the && stops any further slot
  // reads.
  for (TreeSlot& high : s.colour_high) ok = ok && read_slot(r, high);
  ok = ok && read_slot(r, s.colour_low) && read_slot(r, s.patterns) && read_slot(r, s.x_offsets) &&
       read_slot(r, s.y_offsets) && read_slot(r, s.runs);
  // The first colour of each plane decodes its high nibble through colour_high[0].
  s.last_high = 0;
  return ok;
}

namespace {

bool refill_types(Bundle& b, uint32_t n, BitReader& r, const TreeSlot& slot) {
  // A set flag makes the whole refill one 4-bit value repeated n times.
  if (r.flag()) {
    std::fill_n(b.bytes, n, uint8_t(r.read(4)));
    return true;
  }
  // Symbols 12 to 15 repeat the last value. Because last starts at 0, a repeat before any literal
  // writes zeros.
  static constexpr uint32_t kRepeats[4] = {4, 8, 12, 32};
  uint8_t last = 0;
  for (uint32_t i = 0; i < n;) {
    uint32_t s = slot.decode(r);
    if (s < 12) {
      b.bytes[i++] = last = uint8_t(s);
    } else {
      uint32_t times = kRepeats[s - 12];
      // i < n holds here, so n - i cannot wrap.
      if (times > n - i) return false;  // a repeat past the length
      std::fill_n(b.bytes + i, times, last);
      i += times;
    }
  }
  return true;
}

uint8_t read_colour(BitReader& r, PlaneSlots& s, bool sign_magnitude) {
  // The previous colour's high nibble picks the slot for this one, so the colours must be decoded
  // in stream order.
  unsigned h = s.colour_high[s.last_high].decode(r);
  unsigned l = s.colour_low.decode(r);
  s.last_high = h;
  unsigned v = h << 4 | l;
  if (!sign_magnitude) return uint8_t(v);
  // Bit 7 is the sign and the low 7 bits the magnitude around 128. For example, 0x85 gives 123,
  // 0x05 gives 133, and 0x80 gives 128.
  int m = int(v & 127);
  return uint8_t(128 + ((v & 128) ? -m : m));
}

int8_t read_offset(BitReader& r, unsigned magnitude) {
  // A zero magnitude reads no sign flag.
  if (magnitude != 0 && r.flag()) return int8_t(-int(magnitude));
  return int8_t(magnitude);
}

// The first value and then groups of eight differences of a fixed width.
void refill_dc(Bundle& b, uint32_t n, BitReader& r, bool is_signed) {
  // A signed first value has a 10-bit magnitude plus a sign flag read only when the magnitude is
  // nonzero; an unsigned one is 11 bits. Each group after it starts with a 4-bit width, and width
  // 0 repeats the value without reading bits. For n = 10, the groups are i = 1..8 and i = 9.
  int value;
  if (is_signed) {
    unsigned magnitude = r.read(10);
    value = (magnitude != 0 && r.flag()) ? -int(magnitude) : int(magnitude);
  } else {
    value = int(r.read(11));
  }
  b.words[0] = int16_t(value);
  for (uint32_t i = 1; i < n;) {
    unsigned width = r.read(4);
    uint32_t group_end = std::min(n, i + 8);
    for (; i < group_end; ++i) {
      if (width != 0) {
        int d = int(r.read(width));
        if (d != 0 && r.flag()) d = -d;
        value = int16_t(value + d);  // values are held as 16-bit
      }
      b.words[i] = int16_t(value);
    }
  }
}

}  // namespace

bool refill_bundle(BundleKind kind, Bundle& b, BitReader& r, PlaneSlots& s,
                   bool sign_magnitude_colours) {
  // length_bits must already be set for this plane.
  uint32_t n = r.read(b.length_bits);
  // pos and end are reset first, so a refused refill leaves the bundle empty.
  b.pos = b.end = 0;
  if (n == 0) {
    b.closed = true;
    return true;
  }
  // The buffer holds only bundle_capacity values.
  if (n > b.capacity) return false;
  switch (kind) {
    case kBlockTypes:
      if (!refill_types(b, n, r, s.block_types)) return false;
      break;
    case kSubBlockTypes:
      if (!refill_types(b, n, r, s.sub_block_types)) return false;
      break;
    case kRuns:
      if (r.flag()) {
        std::fill_n(b.bytes, n, uint8_t(r.read(4)));
      } else {
        for (uint32_t i = 0; i < n; ++i) b.bytes[i] = uint8_t(s.runs.decode(r));
      }
      break;
    case kColours:
      if (r.flag()) {
        std::fill_n(b.bytes, n, read_colour(r, s, sign_magnitude_colours));
      } else {
        for (uint32_t i = 0; i < n; ++i) b.bytes[i] = read_colour(r, s, sign_magnitude_colours);
      }
      break;
    case kPatterns:
      // The low nibble is decoded before the high one.
      for (uint32_t i = 0; i < n; ++i) {
        unsigned lo = s.patterns.decode(r);
        unsigned hi = s.patterns.decode(r);
        b.bytes[i] = uint8_t(hi << 4 | lo);
      }
      break;
    case kXOffsets:
    case kYOffsets: {
      const TreeSlot& slot = kind == kXOffsets ? s.x_offsets : s.y_offsets;
      if (r.flag()) {
        // r.read(4) is evaluated before read_offset runs, so the magnitude comes before its sign
        // flag.
        std::fill_n(b.bytes, n, uint8_t(read_offset(r, r.read(4))));
      } else {
        for (uint32_t i = 0; i < n; ++i) b.bytes[i] = uint8_t(read_offset(r, slot.decode(r)));
      }
      break;
    }
    case kIntraDc:
      refill_dc(b, n, r, false);
      break;
    case kInterDc:
      refill_dc(b, n, r, true);
      break;
    default:
      return false;
  }
  // end is set only after every value has been decoded.
  b.end = n;
  return true;
}

}  // namespace dorn
