// Builds FLIC files byte by byte for tests and fuzz seeds: a header with
// any field values, frames of chunks, and the chunk payloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glint::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

inline void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

struct FlicChunk {
  uint16_t type;
  Bytes data;
};

struct FlicFrame {
  std::vector<FlicChunk> chunks;
  int64_t size_override = -1;  // the frame header's size field, when set
};

struct FlicFile {
  bool fli = false;
  uint32_t width = 8, height = 4;
  int64_t frame_count = -1;  // -1: the number of frames below
  uint32_t speed = 40;
  int32_t precise_period = 0;
  uint32_t first_frame = 128;  // FLC only
  std::vector<FlicFrame> frames;

  std::string bytes() const {
    Bytes out;
    Bytes body;
    for (const FlicFrame& frame : frames) {
      Bytes chunks;
      for (const FlicChunk& chunk : frame.chunks) {
        put32(chunks, uint32_t(6 + chunk.data.size()));
        put16(chunks, chunk.type);
        chunks.insert(chunks.end(), chunk.data.begin(), chunk.data.end());
      }
      const uint32_t size =
          frame.size_override >= 0 ? uint32_t(frame.size_override) : uint32_t(16 + chunks.size());
      put32(body, size);
      put16(body, 0xF1FA);
      put16(body, uint32_t(frame.chunks.size()));
      body.resize(body.size() + 8, 0);
      body.insert(body.end(), chunks.begin(), chunks.end());
    }
    put32(out, uint32_t(128 + body.size()));
    put16(out, fli ? 0xAF11 : 0xAF12);
    put16(out, uint32_t(frame_count >= 0 ? frame_count : int64_t(frames.size())));
    put16(out, width);
    put16(out, height);
    put16(out, 8);
    put16(out, 3);
    put32(out, speed);
    out.resize(26, 0);
    put32(out, uint32_t(precise_period));
    out.resize(80, 0);
    put32(out, fli ? 0 : first_frame);
    out.resize(128, 0);
    out.insert(out.end(), body.begin(), body.end());
    return std::string(out.begin(), out.end());
  }
};

// Chunk payloads.
inline FlicChunk literal_chunk(const Bytes& pixels) { return {16, pixels}; }
inline FlicChunk black_chunk() { return {13, {}}; }

// One palette packet per (skip, entries) pair; `levels_64` gives type 11.
struct PalettePacket {
  uint8_t skip;
  std::vector<uint8_t> rgb;  // 3 bytes per entry; 256 entries are written as count 0
};
inline FlicChunk palette_chunk(const std::vector<PalettePacket>& packets, bool levels_64 = false) {
  Bytes d;
  put16(d, uint32_t(packets.size()));
  for (const PalettePacket& p : packets) {
    d.push_back(p.skip);
    d.push_back(uint8_t(p.rgb.size() / 3));
    d.insert(d.end(), p.rgb.begin(), p.rgb.end());
  }
  return {uint16_t(levels_64 ? 11 : 4), d};
}

// Raw payload bytes, for chunks built by hand (deltas, runs, damage).
inline FlicChunk raw_chunk(uint16_t type, const Bytes& data) { return {type, data}; }

}  // namespace glint::test
