// Coding FLIC chunks: palette deltas, byte runs, and the byte and word
// deltas against the previous frame. Skips longer than one packet can say
// become several packets (a skip with an empty copy), so any picture codes.
#include <algorithm>
#include <cstring>

#include "media/flic/flic_format.h"
#include "util/bytes.h"

namespace media::flic {

namespace {

// Appends bytes while the output stays below the budget.
struct Out {
  std::vector<uint8_t>& bytes;
  uint64_t budget;
  bool ok = true;

  void u8(uint32_t v) { push(uint8_t(v)); }
  void u16(uint32_t v) {
    push(uint8_t(v));
    push(uint8_t(v >> 8));
  }
  void put(const uint8_t* p, size_t n) {
    if (!room(n)) return;
    bytes.insert(bytes.end(), p, p + n);
  }
  void push(uint8_t v) {
    if (room(1)) bytes.push_back(v);
  }
  // The check fails once the size would reach the budget, not only pass it: with a budget of 10
  // and 9 bytes, a push fails. After the first failure ok stays false and every later append is
  // dropped, so callers need to test ok only at the end.
  bool room(size_t n) {
    if (ok && bytes.size() + n >= budget) ok = false;
    return ok;
  }
  // Patches a count written earlier; if its bytes were never appended because the budget ran out,
  // nothing is written.
  void set16(size_t at, uint32_t v) {
    if (at + 1 < bytes.size()) util::store_le16(&bytes[at], v);
  }
};

// True when the next four pixels equal the previous frame's, which is where a packet stops so that
// the next one can skip them.
bool same4(const uint8_t* a, const uint8_t* b, uint32_t at, uint32_t width) {
  return at + 4 <= width && std::memcmp(a + at, b + at, 4) == 0;
}

bool run4(const uint8_t* a, uint32_t at, uint32_t width) {
  return at + 4 <= width && a[at] == a[at + 1] && a[at] == a[at + 2] && a[at] == a[at + 3];
}

// One line of a byte delta; returns the packet count, or -1 when the line
// needs more packets than its count byte holds.
int byte_delta_line(const uint8_t* cur, const uint8_t* old, uint32_t width, Out& out) {
  // Trailing unchanged pixels are trimmed first, so each skip scan below meets a changed pixel at
  // or before last, and the unchanged tail costs nothing.
  int32_t last = int32_t(width) - 1;
  while (last >= 0 && cur[last] == old[last]) --last;
  uint32_t x = 0, packets = 0;
  const uint32_t end = uint32_t(last + 1);
  while (x < end) {
    uint32_t skip = 0;
    while (cur[x + skip] == old[x + skip]) ++skip;  // stops at `last` at the latest
    // A skip over 255 becomes packets of skip 255 with an empty copy: a skip of 600 gives two such
    // packets, then a packet with skip 90.
    for (; skip > 255; skip -= 255, x += 255, ++packets) {
      out.u8(255);
      out.u8(0);
    }
    out.u8(skip);
    x += skip;
    ++packets;
    // Four equal bytes start a fill packet (negative count); it ends at 127 bytes, at a different
    // byte, or where four pixels match the old frame.
    if (run4(cur, x, end)) {
      uint32_t n = 1;
      while (n < 127 && x + n < end && cur[x + n] == cur[x] && !same4(cur, old, x + n, width)) ++n;
      out.u8(uint8_t(-int32_t(n)));
      out.u8(cur[x]);
      x += n;
    } else {
      // Otherwise a copy packet, ended before four pixels that match the old frame or four equal
      // bytes, either of which is cheaper as a packet of its own.
      uint32_t n = 1;
      while (n < 127 && x + n < end && !same4(cur, old, x + n, width) && !run4(cur, x + n, end))
        ++n;
      out.u8(n);
      out.put(cur + x, n);
      x += n;
    }
  }
  // More than 255 packets cannot fit the line's count byte, so the whole byte delta is refused.
  return packets > 255 ? -1 : int(packets);
}

uint32_t pair(const uint8_t* p, uint32_t at) { return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8; }

// One line of a word delta (even width), after its packet count word.
uint32_t word_delta_line(const uint8_t* cur, const uint8_t* old, uint32_t width, Out& out) {
  // Same scheme on 16-bit pixel pairs: unchanged pairs are trimmed from the end, and skips and
  // positions advance by 2.
  int64_t last = int64_t(width) - 2;
  while (last >= 0 && pair(cur, uint32_t(last)) == pair(old, uint32_t(last))) last -= 2;
  const uint32_t end = uint32_t(last + 2);
  uint32_t x = 0, packets = 0;
  while (x < end) {
    uint32_t skip = 0;
    while (pair(cur, x + skip) == pair(old, x + skip)) skip += 2;
    // Skips are counted in bytes but must stay even, so 254 is the largest one a packet takes.
    for (; skip > 254; skip -= 254, x += 254, ++packets) {
      out.u8(254);
      out.u8(0);
    }
    out.u8(skip);
    x += skip;
    ++packets;
    const uint32_t left = (end - x) / 2;
    // A single remaining pair, or a pair equal to the next one, becomes a repeat (negative count,
    // one 16-bit value); left is tested first so the next pair is compared only when it exists.
    if (left == 1 || pair(cur, x) == pair(cur, x + 2)) {
      uint32_t n = 1;
      while (n < 127 && x + 2 * n < end && pair(cur, x + 2 * n) == pair(cur, x)) ++n;
      out.u8(uint8_t(-int32_t(n)));
      out.u16(pair(cur, x));
      x += 2 * n;
    } else {
      uint32_t n = 1;
      while (n < 126 && x + 2 * n < end) {
        const uint32_t at = x + 2 * n;
        if (same4(cur, old, at, width)) break;
        if (at + 6 <= end && pair(cur, at) == pair(cur, at + 2) &&
            pair(cur, at) == pair(cur, at + 4))
          break;
        ++n;
      }
      out.u8(n);
      out.put(cur + x, 2 * size_t(n));
      x += 2 * n;
    }
  }
  return packets;
}

}  // namespace

// Each line starts with a zero count byte and is followed by packets: a positive count repeats the
// next byte, a negative one copies -count bytes. Rows are packed width bytes apart.
bool encode_byte_run(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                     uint64_t budget, std::vector<uint8_t>& bytes) {
  Out out{bytes, budget};
  for (uint32_t y = 0; y < height && out.ok; ++y) {
    const uint8_t* line = frame.data() + uint64_t(y) * width;
    out.u8(0);  // packet count, unused by readers
    uint32_t x = 0;
    while (x < width && out.ok) {
      uint32_t run = 1;
      while (run < 127 && x + run < width && line[x + run] == line[x]) ++run;
      if (run >= 2) {
        out.u8(run);
        out.u8(line[x]);
        x += run;
        continue;
      }
      // n is at least 1 here: a run of 1 means line[x] differs from line[x+1] or is the last
      // pixel. The copy stops before two equal neighbours, which can start a repeat.
      uint32_t n = 0;
      while (n < 127 && x + n < width && !(x + n + 1 < width && line[x + n] == line[x + n + 1]))
        ++n;
      out.u8(uint8_t(-int32_t(n)));
      out.put(line + x, n);
      x += n;
    }
  }
  return out.ok;
}

bool encode_byte_delta(std::span<const uint8_t> frame, std::span<const uint8_t> old, uint32_t width,
                       uint32_t height, uint64_t budget, std::vector<uint8_t>& bytes) {
  auto differs = [&](uint32_t y) {
    return std::memcmp(frame.data() + uint64_t(y) * width, old.data() + uint64_t(y) * width,
                       width) != 0;
  };
  uint32_t first = 0;
  while (first < height && !differs(first)) ++first;
  if (first == height) return false;  // nothing changed: no chunk at all
  // The scan upward from the bottom stops at first at the latest, because that line differs.
  uint32_t last = height - 1;
  while (!differs(last)) --last;
  Out out{bytes, budget};
  out.u16(first);
  out.u16(last - first + 1);
  for (uint32_t y = first; y <= last && out.ok; ++y) {
    const size_t count_at = bytes.size();
    out.u8(0);
    const int packets = byte_delta_line(frame.data() + uint64_t(y) * width,
                                        old.data() + uint64_t(y) * width, width, out);
    if (packets < 0) return false;
    // The line's packet count is known only after its packets are written, so it goes back into
    // the byte reserved above.
    if (out.ok) bytes[count_at] = uint8_t(packets);
  }
  return out.ok;
}

bool encode_word_delta(std::span<const uint8_t> frame, std::span<const uint8_t> old, uint32_t width,
                       uint32_t height, uint64_t budget, std::vector<uint8_t>& bytes) {
  if (width % 2 != 0) return false;
  Out out{bytes, budget};
  out.u16(0);  // line count, set below
  uint32_t lines = 0, skipped = 0;
  for (uint32_t y = 0; y < height && out.ok; ++y) {
    const uint8_t* cur = frame.data() + uint64_t(y) * width;
    const uint8_t* was = old.data() + uint64_t(y) * width;
    if (std::memcmp(cur, was, width) == 0) {
      ++skipped;
      continue;
    }
    // A skip word says at most 16384 lines.
    for (; skipped > 0; skipped -= std::min<uint32_t>(skipped, 16384))
      out.u16(0x10000 - std::min<uint32_t>(skipped, 16384));
    const size_t count_at = bytes.size();
    out.u16(0);
    const uint32_t packets = word_delta_line(cur, was, width, out);
    if (packets > 0xFFFF) return false;
    out.set16(count_at, packets);
    ++lines;
  }
  // Only lines with packets are counted, not skip words; with none changed there is no chunk.
  if (lines == 0 || lines > 0xFFFF) return false;
  out.set16(0, lines);
  return out.ok;
}

// The budget is unlimited, so no append is dropped. Unchanged entries add up into the next
// packet's skip, and each run of changed entries is one packet, so with all set there is a single
// packet of 256 entries. With no changes, only a zero packet count is written.
void encode_palette(const uint8_t next[768], const uint8_t last[768], bool all,
                    std::vector<uint8_t>& bytes) {
  Out out{bytes, ~uint64_t(0)};
  const size_t count_at = bytes.size();
  out.u16(0);
  uint32_t packets = 0, entry = 0, skip = 0;
  auto changed = [&](uint32_t k) { return all || std::memcmp(next + k * 3, last + k * 3, 3) != 0; };
  while (entry < 256) {
    if (!changed(entry)) {
      ++entry;
      ++skip;
      continue;
    }
    uint32_t run = 0;
    while (entry + run < 256 && changed(entry + run)) ++run;
    out.u8(skip);
    out.u8(run & 0xFF);  // 256 is written as 0
    out.put(next + entry * 3, size_t(run) * 3);
    entry += run;
    skip = 0;
    ++packets;
  }
  out.set16(count_at, packets);
}

}  // namespace media::flic
