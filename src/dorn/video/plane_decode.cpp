#include "dorn/video/plane_decode.h"

#include <algorithm>
#include <cstring>

#include "dorn/transform/bitplane.h"
#include "dorn/transform/idct.h"
#include "dorn/video/block_ops.h"
#include "dorn/video/run_patterns.h"

namespace dorn {
namespace {

enum BlockType : uint8_t {
  kSkip = 0,
  kScaled = 1,
  kMotion = 2,
  kRun = 3,
  kResidue = 4,
  kIntra = 5,
  kFill = 6,
  kInter = 7,
  kPattern = 8,
  kRaw = 9,
};

struct Plane {
  const PlaneTarget& t;
  BitReader& r;
  Bundle* b;
  PlaneSlots slots;

  bool take(BundleKind kind, uint8_t& out) {
    Bundle& bu = b[kind];
    if (bu.pos >= bu.end) return false;  // closed or exhausted
    out = bu.bytes[bu.pos++];
    return true;
  }
  const uint8_t* take_many(BundleKind kind, uint32_t n) {
    Bundle& bu = b[kind];
    if (bu.left() < n) return nullptr;
    const uint8_t* p = bu.bytes + bu.pos;
    bu.pos += n;
    return p;
  }
  bool take_dc(BundleKind kind, int16_t& out) {
    Bundle& bu = b[kind];
    if (bu.pos >= bu.end) return false;
    out = bu.words[bu.pos++];
    return true;
  }

  // The reference block at (x + dx, y + dy), which must lie inside the
  // reference plane's buffer.
  const uint8_t* reference_block(uint32_t x, uint32_t y, bool with_offset) {
    int64_t rx = x, ry = y;
    if (with_offset) {
      uint8_t dx, dy;
      if (!take(kXOffsets, dx) || !take(kYOffsets, dy)) return nullptr;
      rx += int8_t(dx);
      ry += int8_t(dy);
    }
    if (rx < 0 || ry < 0 || rx + 8 > t.pitch || ry + 8 > t.buffer_rows) return nullptr;
    return t.ref + size_t(ry) * t.pitch + size_t(rx);
  }

  // Blocks that produce 64 pixels first and then store them, 8x8 or as
  // 2x2 squares of a 16x16 area.
  bool fill(uint8_t* px) {
    uint8_t c;
    if (!take(kColours, c)) return false;
    std::memset(px, c, 64);
    return true;
  }
  bool raw(uint8_t* px) {
    const uint8_t* c = take_many(kColours, 64);
    if (!c) return false;
    std::memcpy(px, c, 64);
    return true;
  }
  bool pattern(uint8_t* px) {
    const uint8_t* c = take_many(kColours, 2);
    if (!c) return false;
    uint8_t c0 = c[0], c1 = c[1];
    const uint8_t* rows = take_many(kPatterns, 8);
    if (!rows) return false;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[y * 8 + x] = (rows[y] >> x) & 1 ? c1 : c0;
    return true;
  }
  bool run(uint8_t* px) {
    const uint8_t* order = kRunPatterns[r.read(4)];
    unsigned i = 0;
    while (i < 63) {
      bool single = r.flag();
      uint8_t len;
      if (single) {
        uint8_t c;
        if (!take(kColours, c) || !take(kRuns, len)) return false;
        if (i + len > 63) return false;  // a run past the block
        for (unsigned j = 0; j <= len; ++j) px[order[i + j]] = c;
      } else {
        if (!take(kRuns, len)) return false;
        if (i + len > 63) return false;
        const uint8_t* c = take_many(kColours, len + 1u);
        if (!c) return false;
        for (unsigned j = 0; j <= len; ++j) px[order[i + j]] = c[j];
      }
      i += len + 1u;
    }
    if (i == 63) {
      uint8_t c;
      if (!take(kColours, c)) return false;
      px[order[63]] = c;
    }
    return true;
  }
  bool intra_coefficients(int16_t* coefs, unsigned& q) {
    if (!take_dc(kIntraDc, coefs[0])) return false;
    read_coefficients_at_positions(r, coefs);
    q = r.read(4);
    return true;
  }

  void store(uint8_t* dst, const uint8_t* px, bool doubled) {
    const size_t p = t.pitch;
    if (!doubled) {
      for (int y = 0; y < 8; ++y) std::memcpy(dst + y * p, px + y * 8, 8);
      return;
    }
    for (int y = 0; y < 8; ++y) {
      uint8_t* row = dst + 2 * y * p;
      for (int x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = px[y * 8 + x];
      std::memcpy(row + p, row, 16);
    }
  }

  // A block of kind `type` (for a scaled block, the sub-block kind) at dst.
  bool simple_kind(unsigned type, uint8_t* dst, bool doubled) {
    uint8_t px[64];
    switch (type) {
      case kRun:
        if (!run(px)) return false;
        break;
      case kFill:
        if (!fill(px)) return false;
        break;
      case kPattern:
        if (!pattern(px)) return false;
        break;
      case kRaw:
        if (!raw(px)) return false;
        break;
      case kIntra: {
        int16_t coefs[64];
        unsigned q;
        if (!intra_coefficients(coefs, q)) return false;
        if (doubled) {
          write_intra_transform_doubled(dst, t.pitch, coefs, q);
        } else {
          write_intra_transform(dst, t.pitch, coefs, q);
        }
        return true;
      }
      default:
        return true;  // writes nothing
    }
    store(dst, px, doubled);
    return true;
  }

  // 8x8 bytes between planes that do not overlap.
  void copy_rows(uint8_t* dst, const uint8_t* src) {
    const size_t p = t.pitch;
    for (int row = 0; row < 8; ++row) {
      uint64_t v;
      std::memcpy(&v, src + row * p, 8);
      std::memcpy(dst + row * p, &v, 8);
    }
  }

  // A run of n skip blocks from (x, y): each row copied in one piece. The
  // blocks that fit are copied as one at a time would be, then a block
  // outside the buffer fails the plane.
  bool skip_run(uint32_t x, uint32_t y, uint32_t n) {
    if (uint64_t(y) + 8 > t.buffer_rows) return false;
    const uint64_t room = x < t.pitch ? (uint64_t(t.pitch) - x) / 8 : 0;
    const uint32_t fit = uint32_t(std::min<uint64_t>(n, room));
    if (t.ref != t.dst && fit > 0) {
      const size_t p = t.pitch, offset = size_t(y) * p + x;
      for (int row = 0; row < 8; ++row)
        copy_skip_row(t.dst + offset + row * p, t.ref + offset + row * p, size_t(fit) * 8);
    }
    return fit == n;  // a skip leaves the block map alone
  }

  // A map byte covers 16 (luminance) or 8 (chrominance) pixels a side: a
  // shift, where dividing by the side made a division per block.
  void mark(uint32_t x, uint32_t y) {
    const unsigned shift = t.scale == 2 ? 3 : 4;
    t.block_map[size_t(y >> shift) * t.map_pitch + (x >> shift)] = 1;
  }

  bool block(unsigned type, uint32_t x, uint32_t y) {
    uint8_t* dst = t.dst + size_t(y) * t.pitch + x;
    switch (type) {
      case kSkip: {
        const uint8_t* src = reference_block(x, y, false);
        if (!src) return false;
        if (src != dst) copy_rows(dst, src);  // separate planes: no overlap
        return true;                          // a skip leaves the block map alone
      }
      case kMotion: {
        const uint8_t* src = reference_block(x, y, true);
        if (!src) return false;
        if (t.ref != t.dst) {
          copy_rows(dst, src);
        } else {  // one plane set: the source may overlap what is written
          uint8_t px[64];
          for (int row = 0; row < 8; ++row) std::memcpy(px + row * 8, src + row * t.pitch, 8);
          store(dst, px, false);
        }
        break;
      }
      case kResidue:
      case kInter: {
        const uint8_t* src = reference_block(x, y, true);
        if (!src) return false;
        uint8_t pred[64];
        for (int row = 0; row < 8; ++row) std::memcpy(pred + row * 8, src + row * t.pitch, 8);
        if (type == kResidue) {
          unsigned budget = r.read(7);
          int16_t res[64];
          read_residues_at_positions(r, budget, res);
          add_residues(pred, res);
          store(dst, pred, false);
        } else {
          int16_t coefs[64];
          if (!take_dc(kInterDc, coefs[0])) return false;
          read_coefficients_at_positions(r, coefs);
          add_inter_transform(dst, t.pitch, coefs, r.read(4), pred);
        }
        break;
      }
      case kRun:
      case kIntra:
      case kFill:
      case kPattern:
      case kRaw:
        if (!simple_kind(type, dst, false)) return false;
        break;
      case 10:
      case 11:
        return true;  // nothing taken, nothing written, no mark
      default:
        return false;  // not a block type
    }
    mark(x, y);
    return true;
  }

  // A scaled block covers two block columns; in even block rows it writes
  // the 16x16 area at (x, y), in odd rows the area is already written.
  bool scaled(uint32_t x, uint32_t y) {
    if (x + 16 > t.width) return false;  // no second column
    if ((y / 8) % 2 == 0) {
      if (y + 16 > t.buffer_rows) return false;  // would run into the next plane
      uint8_t sub;
      if (!take(kSubBlockTypes, sub)) return false;
      if (!simple_kind(sub, t.dst + size_t(y) * t.pitch + x, true)) return false;
    }
    mark(x, y);
    mark(x + 8, y);
    return true;
  }

  bool decode() {
    for (Bundle* bu = b; bu != b + kBundleKinds; ++bu) {
      bu->pos = bu->end = 0;
      bu->closed = false;
      bu->length_bits = length_field_bits(BundleKind(bu - b), t.width);
    }
    if (!read_plane_slots(r, slots)) return false;
    for (uint32_t y = 0; y < t.height; y += 8) {
      for (unsigned k = 0; k < kBundleKinds; ++k)
        if (b[k].needs_refill() && !refill_bundle(BundleKind(k), b[k], r, slots, sign_magnitude))
          return false;
      if (r.overrun()) return false;
      for (uint32_t x = 0; x < t.width;) {
        uint8_t type;
        if (!take(kBlockTypes, type)) return false;
        if (type == kSkip) {
          // Skips come in runs: the following ones in the row go together.
          Bundle& types = b[kBlockTypes];
          uint32_t n = 1;
          while (x + 8 * n < t.width && types.pos < types.end && types.bytes[types.pos] == kSkip) {
            ++types.pos;
            ++n;
          }
          if (!skip_run(x, y, n)) return false;
          x += 8 * n;
        } else if (type == kScaled) {
          if (!scaled(x, y)) return false;
          x += 16;
        } else {
          if (!block(type, x, y)) return false;
          x += 8;
        }
      }
      if (r.overrun()) return false;
    }
    return true;
  }

  bool sign_magnitude = false;
};

}  // namespace

bool decode_plane(const PlaneTarget& target, BitReader& r, BundleBuffers& buffers,
                  bool sign_magnitude_colours) {
  Plane plane{target, r, buffers.bundles, {}, sign_magnitude_colours};
  return plane.decode();
}

}  // namespace dorn
