// GIF block walking and LZW decoding.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "image/gif/gif_format.h"
#include "util/bytes.h"

namespace image::gif {

namespace {

// Skips a chain of sub-blocks starting at `pos`; false when it runs past
// the end. `pos` ends after the zero-length terminator.
bool skip_sub_blocks(std::span<const uint8_t> b, size_t& pos) {
  for (;;) {
    if (pos >= b.size()) return false;
    const size_t n = b[pos];
    ++pos;
    if (n == 0) return true;
    if (n > b.size() - pos) return false;
    pos += n;
  }
}

// An extension block at `pos` (after the 0x21): reads the graphic control,
// NETSCAPE loop count and comment position, skips the rest.
Error read_extension(std::span<const uint8_t> b, size_t& pos, File& out, Frame& pending) {
  if (pos >= b.size()) return Error::extension;
  const uint8_t label = b[pos++];
  const size_t first = pos;
  if (label == 0xF9 && first < b.size() && b[first] >= 4 && b.size() - first > 4) {
    const uint8_t* g = &b[first + 1];
    pending.disposal = (g[0] >> 2) & 7;
    pending.user_input = (g[0] >> 1) & 1;
    pending.delay = util::le16(g + 1);
    pending.transparent = (g[0] & 1) ? g[3] : -1;
  } else if (label == 0xFF && first < b.size() && b[first] == 11 && b.size() - first > 12 &&
             std::memcmp(&b[first + 1], "NETSCAPE2.0", 11) == 0) {
    // The loop sub-block: 3 bytes, 1, then the 16-bit count (0: forever).
    const size_t sub = first + 12;
    if (sub + 3 < b.size() && b[sub] >= 3 && b[sub + 1] == 1)
      out.loop_count = util::le16(&b[sub + 2]);
  } else if (label == 0xFE && out.comment_offset == 0) {
    out.comment_offset = first;
  }
  return skip_sub_blocks(b, pos) ? Error::ok : Error::extension;
}

Error read_image(std::span<const uint8_t> b, size_t& pos, const GifLimits& limits, Frame& f) {
  if (b.size() - pos < 9) return Error::descriptor;
  const uint8_t* d = &b[pos];
  f.left = util::le16(d);
  f.top = util::le16(d + 2);
  f.width = util::le16(d + 4);
  f.height = util::le16(d + 6);
  f.interlaced = (d[8] >> 6) & 1;
  pos += 9;
  if (uint64_t(f.width) * f.height > limits.max_frame_pixels) return Error::frame_size;
  if (d[8] & 0x80) {
    f.local_entries = 2u << (d[8] & 7);
    f.local_offset = pos;
    if (b.size() - pos < f.local_entries * 3) return Error::descriptor;
    pos += f.local_entries * 3;
  }
  if (pos >= b.size()) return Error::descriptor;
  f.code_size = b[pos++];
  if (f.code_size < 1 || f.code_size > 8) return Error::code_size;
  f.data_offset = pos;
  return skip_sub_blocks(b, pos) ? Error::ok : Error::data;
}

}  // namespace

Error parse(std::span<const uint8_t> b, bool all, const GifLimits& limits, File& out) {
  out = File{};
  if (b.size() < 3 || std::memcmp(b.data(), "GIF", 3) != 0) return Error::signature;
  if (b.size() < 13) return Error::screen;
  out.version = (b[3] >= '0' && b[3] <= '9' && b[4] >= '0' && b[4] <= '9')
                    ? (b[3] - '0') * 10 + (b[4] - '0')
                    : 0;
  out.width = util::le16(&b[6]);
  out.height = util::le16(&b[8]);
  const uint8_t packed = b[10];
  out.colour_resolution = ((packed >> 4) & 7) + 1;
  out.background = b[11];
  out.aspect = b[12];
  size_t pos = 13;
  if (packed & 0x80) {
    out.global_entries = 2u << (packed & 7);
    out.global_offset = pos;
    if (b.size() - pos < out.global_entries * 3) return Error::global_table;
    pos += out.global_entries * 3;
  }
  Frame pending;
  // After the first image, damage ends the walk but keeps what was found.
  auto fail = [&](Error e) {
    if (out.frames.empty()) return e;
    out.stopped = e;
    return Error::ok;
  };
  while (pos < b.size()) {
    const uint8_t introducer = b[pos++];
    if (introducer == 0x3B) return Error::ok;  // trailer
    if (introducer == 0x21) {
      if (const Error e = read_extension(b, pos, out, pending); e != Error::ok) return fail(e);
      continue;
    }
    if (introducer != 0x2C) return fail(Error::block);
    if (out.frames.size() >= limits.max_frames) return fail(Error::too_many);
    Frame frame = pending;
    pending = Frame{};
    if (const Error e = read_image(b, pos, limits, frame); e != Error::ok) {
      // The first image's code size decides loadgif's answer, so an image
      // whose only fault is its code size is still reported.
      if (e == Error::code_size && out.frames.empty() && !all) {
        out.frames.push_back(frame);
        return Error::ok;
      }
      // A file cut inside an image's data keeps that image: the decoder
      // reads what is there and reports the rest as missing.
      if (e == Error::data) {
        out.frames.push_back(frame);
        out.stopped = e;
        return Error::ok;
      }
      return fail(e);
    }
    out.frames.push_back(frame);
    if (!all) return Error::ok;
  }
  // No trailer: the file ends after its last complete block.
  return Error::ok;
}

int32_t interlaced_row(int32_t r, int32_t height) {
  const int32_t pass1 = (height + 7) / 8;
  if (r < pass1) return r * 8;
  r -= pass1;
  const int32_t pass2 = (height + 3) / 8;
  if (r < pass2) return 4 + r * 8;
  r -= pass2;
  const int32_t pass3 = (height + 1) / 4;
  if (r < pass3) return 2 + r * 4;
  r -= pass3;
  return 1 + r * 2;
}

Lzw decode(std::span<const uint8_t> b, const Frame& frame, uint8_t* out) {
  const uint64_t total = uint64_t(frame.width) * frame.height;
  if (total == 0) return Lzw::ok;
  // Gather the sub-blocks into one run of bytes with 8 bytes of zero
  // padding, so codes can be read 64 bits at a time.
  size_t pos = frame.data_offset;
  size_t data_size = 0;
  for (size_t p = pos; p < b.size() && b[p] != 0; p += 1 + size_t(b[p])) data_size += b[p];
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[data_size + 8]);
  if (!data) return Lzw::no_memory;
  size_t filled = 0;
  while (pos < b.size() && b[pos] != 0) {
    const size_t n = std::min<size_t>(b[pos], b.size() - pos - 1);
    std::memcpy(data.get() + filled, &b[pos + 1], n);
    filled += n;
    pos += 1 + size_t(b[pos]);
  }
  std::memset(data.get() + filled, 0, 8);
  const uint64_t bit_end = uint64_t(filled) * 8;

  const int min_size = frame.code_size;
  const uint32_t clear = 1u << min_size;
  const uint32_t end_code = clear + 1;
  // Every code stands for a string found at `start` with `length` pixels:
  // a root for its one-byte entry of kRoots, every later entry an earlier
  // string of the output followed by one pixel (which sit side by side in
  // the output). kRoots has 8 bytes of slack for the 8-byte copies.
  static constexpr auto kRoots = [] {
    std::array<uint8_t, 256 + 8> roots{};
    for (int i = 0; i < 256; ++i) roots[size_t(i)] = uint8_t(i);
    return roots;
  }();
  const uint8_t* start[4096];
  uint16_t length[4096];
  for (uint32_t c = 0; c < clear; ++c) {
    start[c] = &kRoots[c];
    length[c] = 1;
  }
  uint32_t next = clear + 2;
  int bits = min_size + 1;
  uint32_t mask = (1u << bits) - 1;
  uint64_t bitpos = 0;
  uint64_t o = 0;                 // pixels written
  const uint8_t* prev = nullptr;  // the previous code's string; null after a clear
  uint32_t prev_len = 0;
  const uint8_t* d = data.get();
  // Pixels the data does not reach are 0.
  const auto unreached = [&](Lzw result) {
    std::memset(out + o, 0, size_t(total - o));
    return result;
  };

  while (o < total) {
    if (bitpos + uint64_t(bits) > bit_end) return unreached(Lzw::short_data);
    uint64_t word;
    std::memcpy(&word, d + (bitpos >> 3), 8);
    const uint32_t code = uint32_t(word >> (bitpos & 7)) & mask;
    bitpos += uint64_t(bits);
    const uint64_t room = total - o;
    uint32_t len;
    uint8_t* dst = out + o;
    if (code < next && code - clear > 1u) {
      // A defined string (a root, or an entry past the end code). It ends
      // before `dst`, so it can be copied eight bytes at a time while the
      // bytes written past its end still lie inside the image (the next
      // strings overwrite them).
      len = length[code];
      const uint8_t* src = start[code];
      if (len + 8 <= room) {
        for (uint32_t i = 0; i < len; i += 8) std::memcpy(dst + i, src + i, 8);
      } else {
        const uint32_t n = uint32_t(std::min<uint64_t>(len, room));
        for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
      }
    } else if (code == clear) {
      next = clear + 2;
      bits = min_size + 1;
      mask = (1u << bits) - 1;
      prev = nullptr;
      continue;
    } else if (code == end_code) {
      return unreached(Lzw::short_data);
    } else if (code == next && prev) {
      // The string being defined: the previous one plus its own first pixel.
      len = prev_len + 1;
      const uint32_t n = uint32_t(std::min<uint64_t>(len, room));
      for (uint32_t i = 0; i < n && i + 1 < len; ++i) dst[i] = prev[i];
      if (n == len) dst[len - 1] = prev[0];
    } else {
      return unreached(Lzw::bad_code);
    }
    if (prev && next < 4096) {
      start[next] = prev;
      length[next] = uint16_t(prev_len + 1);
      ++next;
      if (next == (1u << bits) && bits < 12) {
        ++bits;
        mask = (1u << bits) - 1;
      }
    }
    prev = dst;
    prev_len = len;
    o += std::min<uint64_t>(len, room);
  }
  return Lzw::ok;
}

}  // namespace image::gif
