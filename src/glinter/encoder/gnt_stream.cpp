// The streaming .gnt assembly: block coding and palette chunks as each
// frame arrives (ring frame last), spilled; four trees from the statistics
// of all frames; then header, tables, trees and frame records with their
// sound, the sizes patched in at the end.
#include "glinter/encoder/gnt_stream.h"

#include <bitset>
#include <cerrno>
#include <cstring>

#include "glinter/bit_writer.h"
#include "glinter/encoder/audio_encode.h"
#include "glinter/encoder/block_coder.h"
#include "glinter/encoder/track_store.h"

namespace glint::glinter {

namespace {

// There are 104 header bytes: magic, then width, height, count, period and flags (24 bytes), seven
// chunk maxima (52), the tree-bits size (56), four tree sizes (72), seven formats (100), and one
// final word (104).
constexpr uint64_t kHeaderBytes = 104;
constexpr uint64_t kMaxChunkOffset = 24;  // seven sizes after magic, size, count, period, flags

// Values are written little-endian, lowest byte first.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Bytes per second of sound. Example: 22050 Hz, stereo, 16-bit gives 22050 * 2 * 2 = 88200.
uint32_t byte_rate(uint32_t format) {
  uint32_t channels = (format >> 28) & 1 ? 2 : 1;
  uint32_t bytes = (format >> 29) & 1 ? 2 : 1;
  return (format & 0xFFFFFF) * channels * bytes;
}

// Bytes per sample frame: 1, 2 or 4.
uint64_t block_align(uint32_t format) {
  return ((format >> 28) & 1 ? 2 : 1) * ((format >> 29) & 1 ? 2 : 1);
}

uint64_t period_10us(int32_t period) {
  // Example: a period of 40 ms becomes 4000 units of 10 µs, -3333 becomes 3333, and 0 stays 0.
  return period > 0 ? uint64_t(period) * 100 : uint64_t(-int64_t(period));
}

// Audio bytes of track data that belong to frames [0, frame): a multiple of
// 4 bytes, so every chunk holds whole sample frames.
uint64_t audio_until(uint64_t rate, uint64_t period, uint64_t frame, uint64_t available) {
  // rate x period / 100000 is one frame's share in bytes. Multiplying by the frame index before
  // dividing keeps rounding from accumulating. Example: 88200 * 4000 * 3 / 100000 = 10584 bytes
  // for frames 0 to 2.
  uint64_t bytes = rate * period * frame / 100000;
  return std::min(bytes, available) / 4 * 4;
}

// Leaves of every tree, escape leaves counting as value 0, must leave one
// 16-bit value unused for the decoder's node marker.
bool marker_left(const std::unique_ptr<HuffCoder> (&coders)[4]) {
  // The 65536-bit set lives on the heap to keep 8 KiB off the stack. Coders without statistics
  // contribute nothing.
  auto used = std::make_unique<std::bitset<65536>>();
  for (const auto& coder : coders) {
    if (!coder->has_stats) continue;
    for (uint32_t v = 0; v < 65536; ++v) {
      if (coder->lengths[v] == kNoCode) continue;
      bool escape =
          v == coder->escape_value[0] || v == coder->escape_value[1] || v == coder->escape_value[2];
      used->set(escape ? 0 : v);
    }
  }
  return !used->all();
}

uint32_t tree_bytes(const HuffCoder& coder) {
  // A coder without statistics takes three words. Otherwise a tree with n leaves has 2n-1 nodes,
  // plus three words, at 4 bytes each. Example: 5 leaves give (9 + 3) * 4 = 48 bytes.
  if (!coder.has_stats) return 12;
  uint64_t leaves = 0;
  for (uint8_t length : coder.lengths) leaves += length != kNoCode;
  return uint32_t((2 * leaves - 1 + 3) * 4);
}

void sink_write(GntSink& sink, const uint8_t* bytes, size_t count) {
  // After the first failure, nothing more is written. The patches also check `failed`, so one
  // error shows at the end.
  if (sink.failed || count == 0) return;
  if (sink.memory)
    sink.memory->insert(sink.memory->end(), bytes, bytes + count);
  else if (std::fwrite(bytes, 1, count, sink.file) != count)
    sink.failed = true;
  sink.size += count;
}

void sink_patch(GntSink& sink, uint64_t offset, const std::vector<uint8_t>& bytes) {
  if (sink.failed || bytes.empty()) return;
  if (sink.memory) {
    // The offset and length must lie inside bytes already written. The head and tables are written
    // first precisely so that this holds.
    std::memcpy(sink.memory->data() + offset, bytes.data(), bytes.size());
    return;
  }
  // The code seeks back to the end after patching, so that any later write still appends.
  if (fseeko(sink.file, off_t(offset), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), sink.file) != bytes.size() ||
      fseeko(sink.file, 0, SEEK_END) != 0)
    sink.failed = true;
}

bool spill_write(GntStream& stream, const void* bytes, size_t count) {
  if (count == 0) return true;
  // The first write that would pass the bound creates the temporary file, moves all held bytes
  // into it and frees the memory. From then on, everything goes to the file.
  if (!stream.spill && stream.spill_memory.size() + count > kSpillInMemory) {
    // Past the bound: everything so far moves to a temporary file.
    stream.spill = std::tmpfile();
    if (!stream.spill) return false;
    const std::vector<uint8_t>& held = stream.spill_memory;
    if (!held.empty() && std::fwrite(held.data(), 1, held.size(), stream.spill) != held.size())
      return false;
    std::vector<uint8_t>().swap(stream.spill_memory);
  }
  // Each stored frame is kept as a 4-byte chunk length, the palette chunk, an 8-byte symbol count,
  // then 3 bytes per symbol (tree, low byte, high byte). Lengths are written in native byte order
  // and read back the same way.
  if (stream.spill) return std::fwrite(bytes, 1, count, stream.spill) == count;
  const auto* b = static_cast<const uint8_t*>(bytes);
  stream.spill_memory.insert(stream.spill_memory.end(), b, b + count);
  return true;
}

bool spill_read(GntStream& stream, void* bytes, size_t count) {
  if (count == 0) return true;
  // File reads rely on gnt_stream_finish having flushed and rewound the spill, and on reads being
  // strictly in write order.
  if (stream.spill) return std::fread(bytes, 1, count, stream.spill) == count;
  if (stream.spill_memory.size() - stream.spill_read_at < count) return false;
  std::memcpy(bytes, stream.spill_memory.data() + stream.spill_read_at, count);
  stream.spill_read_at += count;
  return true;
}

// One stored frame into the spill and the trees' statistics.
bool code_stored_frame(GntStream& stream, std::span<const uint8_t> picture,
                       const Palette& palette, bool first, std::string& error) {
  const EncoderSettings& s = stream.settings;
  const Palette6 next = to_six_bits(palette);
  std::vector<uint8_t> chunk;
  // A palette chunk is coded only for the first frame or on a change. `current` then follows what
  // the decoder will hold, so an unchanged palette costs nothing.
  if (first || next != stream.current) {
    chunk = encode_palette_chunk(stream.current, next);
    stream.current = next;
  }
  const std::vector<Symbol> symbols =
      code_picture(first ? std::span<const uint8_t>() : std::span<const uint8_t>(stream.previous),
                   picture, s.width, s.height, s.version4);
  // The lasts are reset at the start of each frame both here and in append_video, so the
  // statistics pass and the encoding pass begin each frame from the same state.
  for (auto& coder : stream.coder) huff_init_lasts(*coder);
  std::vector<uint8_t> packed;
  packed.reserve(symbols.size() * 3);
  for (const Symbol& symbol : symbols) {
    // Only symbols for trees 0-3 feed the statistics. Others, such as raw bits, are kept in the
    // spill but never counted.
    if (symbol.tree < 4) huff_add_stat(*stream.coder[symbol.tree], symbol.value);
    packed.insert(packed.end(), {symbol.tree, uint8_t(symbol.value), uint8_t(symbol.value >> 8)});
  }
  const uint32_t chunk_bytes = uint32_t(chunk.size());
  const uint64_t symbol_count = symbols.size();
  if (!spill_write(stream, &chunk_bytes, 4) || !spill_write(stream, chunk.data(), chunk.size()) ||
      !spill_write(stream, &symbol_count, 8) || !spill_write(stream, packed.data(), packed.size())) {
    // The spill may now end in a partial record. Storing the failure makes every later add or
    // finish fail with the same message.
    stream.failure =
        std::string("cannot keep the coded frames: ") + std::strerror(errno ? errno : EIO);
    error = stream.failure;
    return false;
  }
  return true;
}

// The sound chunks of stored frame f into its record.
bool add_sound(const std::array<std::optional<EncoderTrack>, 7>& tracks, uint32_t f,
               uint32_t frame_count, uint64_t period, std::vector<uint8_t>& record,
               uint8_t& type, uint32_t (&max_chunk)[7], std::string& error) {
  std::vector<uint8_t> chunk, samples;
  for (uint32_t k = 0; k < 7; ++k) {
    const auto& track = tracks[k];
    if (!track) continue;
    // The ring frame (f == frame_count) repeats frame 0's sound, so the loop wraps back smoothly.
    uint32_t play = f < frame_count ? f : 0;  // the ring frame carries frame 0's sound
    chunk.clear();
    if (track->premade) {
      // Premade tracks use chunk `play` as given. A missing or empty chunk adds nothing to this
      // frame.
      if (play >= track_chunk_count(*track)) continue;
      if (!track_chunk(*track, play, chunk)) {
        error = "cannot read back the sound";
        return false;
      }
      if (chunk.empty()) continue;
    } else {
      const uint64_t rate = byte_rate(track->format), size = track_sample_bytes(*track);
      // Example: 88200 B/s, period 4000, two frames and 20000 bytes. Frame 0 gets [0, 3528). Frame
      // 1, the last, gets [3528, min(20000, 7056 + 88200)) = [3528, 20000).
      uint64_t begin = audio_until(rate, period, play, size);
      // The last frame takes the rest of the sound, but no more than one
      // second beyond its share: the decoder's ring holds two frames and a
      // second, and sound longer than that would only overflow it.
      const uint64_t align = block_align(track->format);
      uint64_t end = audio_until(rate, period, play + 1, size);
      if (play + 1 == frame_count)
        end = std::min(size, audio_until(rate, period, play + 1, UINT64_MAX) + rate) / align * align;
      if (end <= begin) continue;
      if (!track_samples(*track, begin, end, samples)) {
        error = "cannot read back the sound";
        return false;
      }
      // With bit 31 set, the samples are coded by encode_audio_chunk, and an empty result is taken
      // as an allocation failure. Otherwise the chunk is raw, with a length word that counts
      // itself: 3528 sample bytes give 3532.
      if (track->format & (1u << 31)) {
        const unsigned channels = (track->format >> 28) & 1 ? 2 : 1;
        const unsigned sample_bytes = (track->format >> 29) & 1 ? 2 : 1;
        chunk = encode_audio_chunk(samples, channels, sample_bytes);
        if (chunk.empty()) {
          error = "out of memory";
          return false;
        }
      } else {
        put32(chunk, uint32_t(end - begin + 4));
        chunk.insert(chunk.end(), samples.begin(), samples.end());
      }
    }
    // Bit 0 of a frame's type marks a palette chunk, and bit k+1 marks sound from track k.
    type |= uint8_t(2u << k);
    record.insert(record.end(), chunk.begin(), chunk.end());
    // The largest chunk per track goes into the header maxima patched at offset 24.
    max_chunk[k] = std::max<uint32_t>(max_chunk[k], uint32_t(chunk.size()));
  }
  return true;
}

// Header with the chunk maxima left at 0 and the tables left empty (both
// patched once the records are written), then the trees.
void write_head(const GntStream& stream, const std::array<std::optional<EncoderTrack>, 7>& tracks,
                uint32_t stored, const std::vector<uint8_t>& tree_bits, GntSink& sink) {
  const EncoderSettings& s = stream.settings;
  std::vector<uint8_t> head;
  head.insert(head.end(), {'G', 'N', 'T', uint8_t(s.version4 ? '4' : '2')});
  put32(head, s.width);
  put32(head, s.height);
  put32(head, stream.frame_count);
  put32(head, uint32_t(s.frame_period));
  // The flags are ring = 1, interlaced = 2, doubled = 4.
  put32(head, (s.ring ? 1u : 0u) | (s.interlaced ? 2u : 0u) | (s.doubled ? 4u : 0u));
  for (uint32_t k = 0; k < 7; ++k) put32(head, 0);
  put32(head, uint32_t(tree_bits.size()));
  for (const auto& coder : stream.coder) put32(head, tree_bytes(*coder));
  for (uint32_t k = 0; k < 7; ++k)
    put32(head, tracks[k] ? ((tracks[k]->format & 0xBCFFFFFFu) | (1u << 30)) : 0);
  put32(head, 0);
  sink_write(sink, head.data(), head.size());
  // Each stored frame has 5 table bytes: a 4-byte record size from offset 104, then one type byte
  // per frame after all the sizes. These are zeros until patched.
  const std::vector<uint8_t> table(5 * size_t(stored), 0);
  sink_write(sink, table.data(), table.size());
  sink_write(sink, tree_bits.data(), tree_bits.size());
}

// Reads stored frame's spilled palette chunk and values back into its record.
bool read_frame(GntStream& stream, std::vector<uint8_t>& record, uint8_t& type,
                std::vector<uint8_t>& packed, std::string& error) {
  uint32_t chunk_bytes = 0;
  uint64_t symbol_count = 0;
  // These caps (1 MiB for a palette chunk, 2^40 symbols) stop a corrupt spill from causing a huge
  // resize.
  bool ok = spill_read(stream, &chunk_bytes, 4) && chunk_bytes <= (1u << 20);
  if (ok) {
    // The record begins with the palette chunk, then the sound is appended by add_sound, then the
    // video.
    record.resize(chunk_bytes);
    ok = spill_read(stream, record.data(), chunk_bytes) && spill_read(stream, &symbol_count, 8) &&
         symbol_count <= (uint64_t(1) << 40);
  }
  if (ok) {
    packed.resize(size_t(symbol_count) * 3);
    ok = spill_read(stream, packed.data(), packed.size());
  }
  if (!ok) {
    error = "cannot read back the coded frames";
    return false;
  }
  if (chunk_bytes) type |= 1;
  return true;
}

// The frame's video data from its spilled values.
void append_video(GntStream& stream, const std::vector<uint8_t>& packed,
                  std::vector<uint8_t>& record) {
  MemoryBitWriter video;
  // The coders, now switched to encoding by huff_start_encode, write into this frame's own bit
  // buffer.
  for (auto& coder : stream.coder) {
    huff_set_output(*coder, video.sink());
    huff_init_lasts(*coder);
  }
  // Only whole triples are read. A raw-bit symbol emits just the low bit of its value.
  for (size_t i = 0; i + 2 < packed.size(); i += 3) {
    const uint8_t tree = packed[i];
    const uint32_t value = packed[i + 1] | uint32_t(packed[i + 2]) << 8;
    if (tree == kRawBit)
      video.put(value, 1);
    else
      huff_encode(*stream.coder[tree], value);
  }
  video.pad_to_words();
  record.insert(record.end(), video.bytes.begin(), video.bytes.end());
}

}  // namespace

GntStream::~GntStream() {
  // The temporary spill file, if one was made, is released with the stream.
  if (spill) std::fclose(spill);
}

bool gnt_stream_start(GntStream& stream, const EncoderSettings& settings, std::string& error) {
  error = check_settings(settings);
  if (!error.empty()) return false;
  stream.settings = settings;
  for (auto& coder : stream.coder) {
    // Every coder starts with its statistics initialised, ready for huff_add_stat as frames
    // arrive.
    coder = huff_create(true);
    if (!coder) {
      error = "out of memory";
      return false;
    }
    huff_init_stats(*coder);
  }
  return true;
}

bool gnt_stream_add(GntStream& stream, std::span<const uint8_t> picture, const Palette* palette,
                    std::string& error) {
  const EncoderSettings& s = stream.settings;
  if (!stream.failure.empty() || stream.finished) {
    error = stream.finished ? "the file was already written" : stream.failure;
    return false;
  }
  // The size is checked here because the C interface builds the span from width and height, while
  // encode_gnt checks its own input beforehand.
  if (picture.size() != size_t(s.width) * s.height) {
    error = "a frame has the wrong size";
    return false;
  }
  // At most UINT32_MAX - 2 frames are accepted, so frame_count plus a ring frame still fits in a
  // uint32.
  if (stream.frame_count >= UINT32_MAX - 1) {
    error = "too many frames";
    return false;
  }
  // With no palette given, the frame keeps the last palette given; the default is zeroed, which is
  // black.
  if (palette) stream.last_palette = *palette;
  const bool first = stream.frame_count == 0;
  if (!code_stored_frame(stream, picture, stream.last_palette, first, error)) return false;
  // Only ring mode keeps a copy of frame 0's picture and palette, for the ring frame coded at
  // finish.
  if (first && s.ring) {
    stream.first.assign(picture.begin(), picture.end());
    stream.first_palette = stream.last_palette;
  }
  stream.previous.assign(picture.begin(), picture.end());
  ++stream.frame_count;
  return true;
}

bool gnt_stream_finish(GntStream& stream, const std::array<std::optional<EncoderTrack>, 7>& tracks,
                       GntSink& sink, std::string& error) {
  const EncoderSettings& s = stream.settings;
  if (!stream.failure.empty() || stream.finished) {
    error = stream.finished ? "the file was already written" : stream.failure;
    return false;
  }
  if (stream.frame_count == 0) {
    error = "no frames to encode";
    return false;
  }
  const uint64_t period = period_10us(s.frame_period);
  for (const auto& track : tracks)
    if (track && period == 0) {
      error = "audio tracks need a frame period";
      return false;
    }
  // The ring frame: frame 0's picture and palette coded against the last frame.
  if (s.ring && !code_stored_frame(stream, stream.first, stream.first_palette, false, error))
    return false;
  // The stream is marked finished before the remaining steps, so any failure from here on leaves
  // it spent, and a retry fails with "already written".
  stream.finished = true;
  const uint32_t stored = stream.frame_count + (s.ring ? 1 : 0);

  MemoryBitWriter tree_bits;
  for (auto& coder : stream.coder) {
    huff_set_output(*coder, tree_bits.sink());
    // Each coder writes its tree into tree_bits. A negative result means the tree cannot be built.
    if (huff_start_encode(*coder) < 0) {
      error = "too many distinct values for one file";
      return false;
    }
  }
  if (!marker_left(stream.coder)) {
    error = "too many distinct values for one file";
    return false;
  }
  // The frame data starts on a 4-byte boundary.
  const uint64_t table_end = kHeaderBytes + 5 * uint64_t(stored);
  while ((table_end + tree_bits.bytes.size()) % 4) tree_bits.bytes.push_back(0);
  write_head(stream, tracks, stored, tree_bits.bytes, sink);

  // Reading starts again from the beginning. The file spill must be flushed before it is rewound,
  // or buffered bytes would be missing from the read.
  stream.spill_read_at = 0;
  if (stream.spill && (std::fflush(stream.spill) != 0 || fseeko(stream.spill, 0, SEEK_SET) != 0)) {
    error = "cannot read back the coded frames";
    return false;
  }
  std::vector<uint8_t> sizes, types(stored, 0), record, packed;
  sizes.reserve(4 * size_t(stored));
  uint32_t max_chunk[7] = {};
  // Records are read, given their sound and video, and written in stored order. Their sizes are
  // kept for the table patch.
  for (uint32_t f = 0; f < stored; ++f) {
    if (!read_frame(stream, record, types[f], packed, error) ||
        !add_sound(tracks, f, stream.frame_count, period, record, types[f], max_chunk, error))
      return false;
    append_video(stream, packed, record);
    put32(sizes, uint32_t(record.size()));
    sink_write(sink, record.data(), record.size());
  }
  std::vector<uint8_t> maxima;
  for (uint32_t chunk : max_chunk) put32(maxima, chunk);
  // Patching happens only now that all maxima, sizes and types are known. The types are patched
  // right after the 4 * stored size bytes.
  sink_patch(sink, kMaxChunkOffset, maxima);
  sink_patch(sink, kHeaderBytes, sizes);
  sink_patch(sink, kHeaderBytes + sizes.size(), types);
  if (sink.failed) {
    // errno comes from whichever write or seek failed first, with EIO when it is 0.
    error = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace glint::glinter
