// Builds Dorn files byte by byte for tests and fuzz seeds: a header with
// any field values, track tables, a frame index and frames made of audio
// packets and video bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace glint::test {

namespace dorn_bytes {

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

}  // namespace dorn_bytes

struct DornTrackEntry {
  uint32_t max_audio_bytes = 0;
  uint32_t format = 0;
  uint32_t id = 0;
};

struct DornFrameEntry {
  // One packet per track of the file (missing ones are empty): the bytes
  // after the size word, the PCM count included.
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> video = {0, 0, 0, 0};
  bool key = true;
};

// A packet that decodes to `pcm_bytes` of PCM from `frames`.
inline std::vector<uint8_t> dorn_audio_packet(uint32_t pcm_bytes,
                                              std::vector<uint8_t> frames = {}) {
  std::vector<uint8_t> b;
  dorn_bytes::put32(b, pcm_bytes);
  b.insert(b.end(), frames.begin(), frames.end());
  return b;
}

struct DornFile {
  char revision = 'i';
  uint32_t width = 32, height = 16;
  uint32_t rate_num = 25, rate_den = 1;
  uint32_t video_flags = 0;
  std::vector<DornTrackEntry> tracks;
  std::vector<DornFrameEntry> frames = std::vector<DornFrameEntry>(3);

  // Overrides of what build() would write; -1 leaves the computed value.
  int64_t frame_count = -1;   // at offset 8
  int64_t index_frames = -1;  // at offset 16
  int64_t largest = -1;
  int64_t track_count = -1;
  // Raw index entries replacing the computed ones (key bit included).
  std::vector<uint32_t> index;
  size_t truncate_to = SIZE_MAX;

  // The bytes of frame k as written (padded to an even length).
  std::vector<uint8_t> frame_bytes(size_t k) const {
    std::vector<uint8_t> b;
    const DornFrameEntry& f = frames[k];
    for (size_t t = 0; t < tracks.size(); ++t) {
      const std::vector<uint8_t> empty;
      const auto& packet = t < f.packets.size() ? f.packets[t] : empty;
      dorn_bytes::put32(b, uint32_t(packet.size()));
      b.insert(b.end(), packet.begin(), packet.end());
    }
    b.insert(b.end(), f.video.begin(), f.video.end());
    // Offsets are even (bit 0 of an index entry marks key frames).
    if (b.size() % 2) b.push_back(0);
    return b;
  }

  std::vector<uint8_t> build() const {
    using dorn_bytes::put32;
    std::vector<std::vector<uint8_t>> bodies;
    uint32_t biggest = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      bodies.push_back(frame_bytes(k));
      biggest = std::max(biggest, uint32_t(bodies.back().size()));
    }
    const uint32_t count = uint32_t(frames.size());
    const uint32_t tracks_written =
        track_count < 0 ? uint32_t(tracks.size()) : uint32_t(track_count);
    std::vector<uint8_t> b = {'D', 'R', 'N', uint8_t(revision)};
    put32(b, 0);  // size - 8, set below
    put32(b, frame_count < 0 ? count : uint32_t(frame_count));
    put32(b, largest < 0 ? biggest : uint32_t(largest));
    put32(b, index_frames < 0 ? count : uint32_t(index_frames));
    put32(b, width);
    put32(b, height);
    put32(b, rate_num);
    put32(b, rate_den);
    put32(b, video_flags);
    put32(b, tracks_written);
    for (const auto& t : tracks) put32(b, t.max_audio_bytes);
    for (const auto& t : tracks) put32(b, t.format);
    for (const auto& t : tracks) put32(b, t.id);
    uint32_t at = uint32_t(b.size() + 4 * (size_t(count) + 1));
    std::vector<uint32_t> entries;
    for (size_t k = 0; k < frames.size(); ++k) {
      entries.push_back(at | (frames[k].key ? 1 : 0));
      at += uint32_t(bodies[k].size());
    }
    entries.push_back(at);
    for (uint32_t e : index.empty() ? entries : index) put32(b, e);
    for (const auto& body : bodies) b.insert(b.end(), body.begin(), body.end());
    const uint32_t size = uint32_t(b.size() - 8);
    for (int k = 0; k < 4; ++k) b[4 + k] = uint8_t(size >> (8 * k));
    if (truncate_to < b.size()) b.resize(truncate_to);
    return b;
  }

  std::string build_string() const {
    const auto b = build();
    return std::string(b.begin(), b.end());
  }
};

}  // namespace glint::test
