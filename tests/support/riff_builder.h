// Hand-built RIFF files for tests: chunks and lists from bytes, and a small
// AVI assembler whose parts (formats, chunks, indexes) a test can damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glint::test::riff {

using Bytes = std::vector<uint8_t>;

// A four-character code as a number.
inline uint32_t code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

inline void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}
inline void put_id(Bytes& b, const std::string& id) {
  b.insert(b.end(), id.begin(), id.begin() + 4);
}

inline Bytes chunk(const std::string& id, const Bytes& data) {
  Bytes b;
  put_id(b, id);
  put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

inline Bytes list(const std::string& id, const std::string& type, const std::vector<Bytes>& parts) {
  Bytes data;
  put_id(data, type);
  for (const Bytes& p : parts) data.insert(data.end(), p.begin(), p.end());
  return chunk(id, data);
}

inline Bytes stream_header(const std::string& type, const std::string& handler, uint32_t scale,
                           uint32_t rate, uint32_t length, uint32_t sample_size) {
  Bytes b;
  put_id(b, type);
  put_id(b, handler);
  for (uint32_t v : {0u, 0u, 0u, scale, rate, 0u, length, 0u, 0xFFFFFFFFu, sample_size, 0u, 0u})
    put32(b, v);
  return chunk("strh", b);
}

// A bitmap header (height negative for top-down rows) and its colours
// (blue, green, red, 0 each).
inline Bytes bitmap_format(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                           const Bytes& colours = {}) {
  Bytes b;
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));
  put16(b, 1);
  put16(b, bits);
  put32(b, compression);
  for (uint32_t v : {0u, 0u, 0u, uint32_t(colours.size() / 4), 0u}) put32(b, v);
  b.insert(b.end(), colours.begin(), colours.end());
  return chunk("strf", b);
}

inline Bytes wave_format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         const Bytes& extra = {}) {
  Bytes b;
  const uint16_t align = uint16_t(channels * bits / 8);
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * align);
  put16(b, align);
  put16(b, bits);
  if (!extra.empty()) {
    put16(b, uint16_t(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
  }
  return chunk("strf", b);
}

struct DataChunk {
  std::string id;  // "00db", "01wb", "00pc", ...
  Bytes data;
};

enum class Index { relative, absolute, none };

// RIFF 'AVI ' with hdrl (avih, one strl per stream), movi with the chunks
// and, unless `index` is none, idx1 with key-frame flags.
inline Bytes avi(const std::vector<Bytes>& strls, const std::vector<DataChunk>& chunks,
                 Index index = Index::relative) {
  Bytes avih(56, 0);
  const Bytes hdrl_head = chunk("avih", avih);
  std::vector<Bytes> hdrl_parts{hdrl_head};
  hdrl_parts.insert(hdrl_parts.end(), strls.begin(), strls.end());
  const Bytes hdrl = list("LIST", "hdrl", hdrl_parts);
  std::vector<Bytes> movi_parts;
  Bytes idx1;
  const size_t movi_at = 12 + hdrl.size();  // the movi list's header
  size_t at = 4;                            // from the 'movi' type
  for (const DataChunk& c : chunks) {
    put_id(idx1, c.id);
    put32(idx1, c.id.substr(2) == "pc" ? 0x100 : 0x10);
    put32(idx1, uint32_t(index == Index::absolute ? movi_at + 8 + at : at));
    put32(idx1, uint32_t(c.data.size()));
    movi_parts.push_back(chunk(c.id, c.data));
    at += movi_parts.back().size();
  }
  std::vector<Bytes> top{hdrl, list("LIST", "movi", movi_parts)};
  if (index != Index::none) top.push_back(chunk("idx1", idx1));
  return list("RIFF", "AVI ", top);
}

}  // namespace glint::test::riff
