// Track bytes kept in memory or, past the bound, in a temporary file.
#include "glinter/encoder/track_store.h"

#include <sys/types.h>

#include <cstring>

#include "glinter/encoder/gnt_stream.h"

namespace glint::glinter {

TrackStore::~TrackStore() {
  // The temporary file, if the store moved to one, is closed here.
  if (file) std::fclose(file);
}

bool track_store_append(TrackStore& store, const void* bytes, size_t count) {
  if (count == 0) return true;
  // This uses the same 1 MiB bound as the frame spill. If the file cannot be made or filled, the
  // store keeps its memory and size unchanged.
  if (!store.file && store.memory.size() + count > kSpillInMemory) {
    FILE* file = std::tmpfile();
    if (!file) return false;
    if (!store.memory.empty() &&
        std::fwrite(store.memory.data(), 1, store.memory.size(), file) != store.memory.size()) {
      std::fclose(file);
      return false;
    }
    store.file = file;
    std::vector<uint8_t>().swap(store.memory);
  }
  if (store.file) {
    // Writing goes to the end, after any read moved the position.
    if (fseeko(store.file, off_t(store.size), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, count, store.file) != count)
      return false;
  } else {
    const auto* b = static_cast<const uint8_t*>(bytes);
    store.memory.insert(store.memory.end(), b, b + count);
  }
  store.size += count;
  return true;
}

namespace {

bool read_at(TrackStore& store, uint64_t offset, uint64_t count, std::vector<uint8_t>& out) {
  // The second test subtracts rather than adding offset + count, so a huge count cannot wrap
  // around and pass.
  if (offset > store.size || count > store.size - offset) return false;
  out.resize(size_t(count));
  if (count == 0) return true;
  if (!store.file) {
    std::memcpy(out.data(), store.memory.data() + offset, size_t(count));
    return true;
  }
  return fseeko(store.file, off_t(offset), SEEK_SET) == 0 &&
         std::fread(out.data(), 1, size_t(count), store.file) == count;
}

}  // namespace

uint64_t track_sample_bytes(const EncoderTrack& track) {
  return track.store ? track.store->size : track.samples.size();
}

bool track_samples(const EncoderTrack& track, uint64_t begin, uint64_t end,
                   std::vector<uint8_t>& out) {
  // For a vector-held track, the range must also fit inside `samples`.
  if (end < begin) return false;
  if (track.store) return read_at(*track.store, begin, end - begin, out);
  if (end > track.samples.size()) return false;
  out.assign(track.samples.begin() + ptrdiff_t(begin), track.samples.begin() + ptrdiff_t(end));
  return true;
}

size_t track_chunk_count(const EncoderTrack& track) {
  return track.store ? track.store->chunk_ends.size() : track.chunks.size();
}

bool track_chunk(const EncoderTrack& track, size_t k, std::vector<uint8_t>& out) {
  if (k >= track_chunk_count(track)) return false;
  if (!track.store) {
    out = track.chunks[k];
    return true;
  }
  const std::vector<uint64_t>& ends = track.store->chunk_ends;
  // Chunk k spans from the previous end to ends[k]. Example: ends {12, 12, 40} give chunk 0 12
  // bytes, chunk 1 empty, and chunk 2 28 bytes.
  const uint64_t begin = k ? ends[k - 1] : 0;
  return read_at(*track.store, begin, ends[k] - begin, out);
}

}  // namespace glint::glinter
