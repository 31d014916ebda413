// A sound track's bytes as the caller hands them over: in memory up to
// kSpillInMemory, then in an anonymous temporary file, as the coded frames
// are kept. A long track no longer stays in memory until the file is
// written; the frame records read their share back by offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "glinter/encoder/glint_encoder.h"

namespace glint::glinter {

struct TrackStore {
  std::vector<uint8_t> memory;  // until the bound is passed
  FILE* file = nullptr;         // after that
  uint64_t size = 0;
  std::vector<uint64_t> chunk_ends;  // chunk k is [chunk_ends[k - 1], chunk_ends[k])

  TrackStore() = default;
  TrackStore(const TrackStore&) = delete;
  TrackStore& operator=(const TrackStore&) = delete;
  ~TrackStore();
};

// False (nothing taken) when the temporary file cannot be had or written.
bool track_store_append(TrackStore& store, const void* bytes, size_t count);

// The sample bytes a track holds, and [begin, end) of them into `out`.
uint64_t track_sample_bytes(const EncoderTrack& track);
bool track_samples(const EncoderTrack& track, uint64_t begin, uint64_t end,
                   std::vector<uint8_t>& out);

// The premade chunks a track holds, and chunk k into `out`.
size_t track_chunk_count(const EncoderTrack& track);
bool track_chunk(const EncoderTrack& track, size_t k, std::vector<uint8_t>& out);

}  // namespace glint::glinter
