// The AVI writer. The header area (main header, stream headers and formats,
// room for two super indexes, the OpenDML header) is reserved at create and
// written at commit, when the frame counts, the largest chunks and the
// streams are known. Data chunks follow in the caller's order in `movi`;
// the first RIFF ends with `idx1`. When a RIFF would pass the limit, its
// `movi` gets one standard index per stream, it is closed and an `AVIX`
// RIFF begins; the super indexes in the header point at the standard
// indexes, so readers that know the extension see every frame and older
// readers see the first RIFF.
#include "media/avi/avi_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "image/jpeg/jpeg.h"
#include "media/avi/avi_format.h"
#include "media/avi/riff_writer.h"
#include "media/avi/rle8.h"
#include "platform/safe_output.h"

namespace media::avi {

namespace {

inline constexpr uint32_t kMaxSide = 32768;
// Super index entries reserved per stream: one per RIFF, so 256 RIFFs of
// the default 1 GB make files of up to 256 GB.
inline constexpr uint32_t kSuperCapacity = 256;
inline constexpr uint32_t kSuperBytes = kIndexHeaderBytes + kSuperCapacity * kSuperEntryBytes;
inline constexpr uint64_t kMinRiffLimit = 64 * 1024;
inline constexpr uint64_t kMaxRiffLimit = 0xFFFFFFFFull;
// Sound is split into chunks of at most this many bytes.
inline constexpr size_t kSoundChunkMax = 256 * 1024;
inline constexpr uint32_t kPaletteBytes = 1024;

constexpr uint64_t padded(uint64_t n) { return n + (n & 1); }

struct SuperEntry {
  uint64_t offset;  // of the standard index chunk
  uint32_t size;    // of that chunk, header included
  uint32_t duration;
};

// One stream's index bookkeeping: the chunks of the current RIFF (for its
// standard index) and the standard indexes written so far.
struct StreamIndex {
  uint32_t chunk_id = 0;
  std::vector<uint64_t> offsets;  // of the chunk data, current RIFF
  std::vector<uint32_t> sizes;
  uint64_t riff_duration = 0;  // frames or sound blocks in the current RIFF
  std::vector<SuperEntry> supers;
  uint32_t largest = 0;
  uint64_t length = 0;  // frames or sound blocks in all
};

struct Idx1Entry {
  uint32_t id, flags, offset, size;
};

}  // namespace

struct Writer {
  glint::platform::SafeOutput output;
  FileSink sink;
  VideoFormat video;
  uint32_t stride = 0;
  uint32_t image_bytes = 0;
  uint32_t micro_seconds = 0;  // per frame
  bool has_sound = false;
  SoundFormat sound;
  uint32_t block_align = 0, bytes_per_second = 0;
  uint64_t header_bytes = 0;  // the reserved area; the first `movi` LIST starts here
  uint64_t riff_start = 0;    // of the current RIFF
  uint64_t movi_start = 0;    // of the current `movi` LIST
  uint32_t riff_count = 1;
  uint64_t riff_chunks = 0;  // data chunks in the current RIFF
  uint64_t first_riff_end = 0;
  uint64_t first_riff_frames = 0;
  std::vector<Idx1Entry> idx1;
  StreamIndex streams[2];
  uint8_t palette[kPaletteBytes] = {};        // in force after the last frame
  uint8_t first_palette[kPaletteBytes] = {};  // goes into the stream format
  std::vector<uint8_t> scratch;
};

namespace {

uint32_t saturate32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

bool odml(const Writer& w) { return w.riff_count > 1; }

void put_index_or_junk(ByteBuilder& b, const StreamIndex& s, bool with_index) {
  if (!with_index) {
    const size_t at = b.begin_chunk(kJunk);
    b.zeros(kSuperBytes);
    b.end_chunk(at);
    return;
  }
  const size_t at = b.begin_chunk(kIndx);
  b.u16(4);  // longs per entry
  b.u8(0);
  b.u8(kIndexOfIndexes);
  b.u32(uint32_t(s.supers.size()));
  b.u32(s.chunk_id);
  b.zeros(12);
  for (const SuperEntry& e : s.supers) {
    b.u64(e.offset);
    b.u32(e.size);
    b.u32(e.duration);
  }
  b.zeros(size_t(kSuperCapacity - s.supers.size()) * kSuperEntryBytes);
  b.end_chunk(at);
}

void put_stream_header(ByteBuilder& b, uint32_t type, uint32_t handler, uint32_t initial,
                       uint32_t scale, uint32_t rate, uint32_t length, uint32_t buffer,
                       uint32_t sample_size, uint32_t width, uint32_t height) {
  const size_t at = b.begin_chunk(kStrh);
  b.u32(type);
  b.u32(handler);
  b.u32(0);  // flags
  b.u16(0);  // priority
  b.u16(0);  // language
  b.u32(initial);
  b.u32(scale);
  b.u32(rate);
  b.u32(0);  // start
  b.u32(length);
  b.u32(buffer);
  b.u32(0xFFFFFFFFu);  // quality: default
  b.u32(sample_size);
  b.u16(0);
  b.u16(0);
  b.u16(width);  // 32768 fits the field read as unsigned
  b.u16(height);
  b.end_chunk(at);
}

// The whole first-RIFF header up to the first `movi` LIST; `with_sound`
// lets create measure the room that a sound stream added later needs.
void build_header(const Writer& w, bool with_sound, ByteBuilder& b) {
  const VideoFormat& v = w.video;
  const StreamIndex& vs = w.streams[0];
  const StreamIndex& as = w.streams[1];
  b.u32(kRiff);
  b.u32(saturate32(w.first_riff_end >= 8 ? w.first_riff_end - 8 : 0));
  b.u32(kAvi);
  const size_t hdrl = b.begin_list(kList, kHdrl);

  const size_t avih = b.begin_chunk(kAvih);
  b.u32(w.micro_seconds);
  const uint64_t video_rate = uint64_t(vs.largest) * v.rate_numerator / v.rate_denominator;
  b.u32(saturate32(video_rate + (with_sound ? w.bytes_per_second : 0)));  // an estimate
  b.u32(0);                                                               // padding granularity
  b.u32(kAvifHasIndex | (with_sound ? kAvifIsInterleaved : 0));
  b.u32(uint32_t(w.first_riff_frames));
  b.u32(0);  // initial frames
  b.u32(with_sound ? 2 : 1);
  b.u32(std::max(vs.largest, as.largest) + 8);
  b.u32(v.width);
  b.u32(v.height);
  b.zeros(16);
  b.end_chunk(avih);

  const size_t vstrl = b.begin_list(kList, kStrl);
  const bool mjpeg = v.codec == VideoCodec::mjpeg;
  const uint32_t handler = v.codec == VideoCodec::rle8 ? fourcc("mrle")
                           : mjpeg                     ? fourcc("MJPG")
                                                       : fourcc("DIB ");
  put_stream_header(b, kVids, handler, 0, v.rate_denominator, v.rate_numerator, uint32_t(vs.length),
                    vs.largest, 0, v.width, v.height);
  const size_t vstrf = b.begin_chunk(kStrf);
  b.u32(kBitmapHeaderBytes);
  b.u32(v.width);
  b.u32(v.height);  // positive: rows bottom-up
  b.u16(1);
  // Motion JPEG frames are colour pictures whatever the frames put: 24 bits.
  b.u16(mjpeg ? 24 : v.bits);
  b.u32(v.codec == VideoCodec::rle8 ? kBiRle8 : mjpeg ? fourcc("MJPG") : kBiRgb);
  b.u32(mjpeg ? v.width * v.height * 3 : w.image_bytes);
  b.u32(0);
  b.u32(0);
  b.u32(v.bits == 8 && !mjpeg ? 256 : 0);
  b.u32(0);
  if (v.bits == 8 && !mjpeg) b.append(w.first_palette, kPaletteBytes);
  b.end_chunk(vstrf);
  put_index_or_junk(b, vs, odml(w));
  b.end_chunk(vstrl);

  if (with_sound) {
    const SoundFormat& s = w.sound;
    const size_t astrl = b.begin_list(kList, kStrl);
    put_stream_header(b, kAuds, 0, s.initial_frames, w.block_align, w.bytes_per_second,
                      uint32_t(as.length), as.largest, w.block_align, 0, 0);
    const size_t astrf = b.begin_chunk(kStrf);
    b.u16(1);  // PCM
    b.u16(s.channels);
    b.u32(s.sample_rate);
    b.u32(w.bytes_per_second);
    b.u16(w.block_align);
    b.u16(s.bits);
    b.u16(0);  // no extra bytes
    b.end_chunk(astrf);
    put_index_or_junk(b, as, odml(w));
    b.end_chunk(astrl);
  }

  const size_t odml_list = b.begin_list(kList, kOdml);
  const size_t dmlh = b.begin_chunk(kDmlh);
  b.u32(uint32_t(vs.length));
  b.zeros(kDmlhBytes - 4);
  b.end_chunk(dmlh);
  b.end_chunk(odml_list);
  b.end_chunk(hdrl);
}

// Bytes the current RIFF's indexes will take when it closes, with
// `new_idx1` more `idx1` entries and one more standard entry for each
// stream flagged in `new_std`.
uint64_t pending_index_bytes(const Writer& w, uint64_t new_idx1, const bool new_std[2]) {
  uint64_t bytes = 0;
  if (w.riff_count == 1) bytes += 8 + (w.idx1.size() + new_idx1) * kIdx1EntryBytes;
  for (int s = 0; s < 2; ++s) {
    const uint64_t n = w.streams[s].offsets.size() + (new_std[s] ? 1 : 0);
    if (n) bytes += 8 + kIndexHeaderBytes + n * kStdEntryBytes;
  }
  return bytes;
}

bool write_standard_index(Writer& w, int stream) {
  StreamIndex& s = w.streams[stream];
  if (s.offsets.empty()) return true;
  if (s.supers.size() >= kSuperCapacity) return false;
  ByteBuilder b;
  const size_t at = b.begin_chunk(fourcc("ix00") + (uint32_t(stream) << 24));
  b.u16(2);  // longs per entry
  b.u8(0);
  b.u8(kIndexOfChunks);
  b.u32(uint32_t(s.offsets.size()));
  b.u32(s.chunk_id);
  b.u64(w.movi_start);  // base offset
  b.u32(0);
  for (size_t k = 0; k < s.offsets.size(); ++k) {
    b.u32(uint32_t(s.offsets[k] - w.movi_start));
    b.u32(s.sizes[k]);  // all key frames: the delta bit stays clear
  }
  b.end_chunk(at);
  const uint64_t where = w.sink.pos;
  if (!w.sink.write(b)) return false;
  s.supers.push_back({where, uint32_t(b.bytes.size()), uint32_t(s.riff_duration)});
  return true;
}

bool close_riff(Writer& w, bool with_standard_indexes) {
  if (with_standard_indexes) {
    for (int s = 0; s < 2; ++s) {
      if (!write_standard_index(w, s)) return false;
    }
  }
  if (!w.sink.patch32(w.movi_start + 4, uint32_t(w.sink.pos - w.movi_start - 8))) return false;
  if (w.riff_count == 1) {
    ByteBuilder b;
    const size_t at = b.begin_chunk(kIdx1);
    for (const Idx1Entry& e : w.idx1) {
      b.u32(e.id);
      b.u32(e.flags);
      b.u32(e.offset);
      b.u32(e.size);
    }
    b.end_chunk(at);
    if (!w.sink.write(b)) return false;
    w.first_riff_end = w.sink.pos;
    w.first_riff_frames = w.streams[0].length;
    std::vector<Idx1Entry>().swap(w.idx1);
  } else if (!w.sink.patch32(w.riff_start + 4, uint32_t(w.sink.pos - w.riff_start - 8))) {
    return false;
  }
  for (StreamIndex& s : w.streams) {
    s.offsets.clear();
    s.sizes.clear();
    s.riff_duration = 0;
  }
  return true;
}

bool open_avix(Writer& w) {
  ByteBuilder b;
  b.u32(kRiff);
  b.u32(0);
  b.u32(kAvix);
  b.u32(kList);
  b.u32(0);
  b.u32(kMovi);
  w.riff_start = w.sink.pos;
  w.movi_start = w.riff_start + 12;
  ++w.riff_count;
  w.riff_chunks = 0;
  return w.sink.write(b);
}

// Makes room for `bytes` of chunks (headers and pads included) in the
// current RIFF, starting an `AVIX` RIFF when they would pass the limit.
// False when they cannot be stored at all (the file itself is unharmed).
bool make_room(Writer& w, uint64_t bytes, uint64_t new_idx1, int stream) {
  const bool new_std[2] = {stream == 0, stream == 1};
  auto riff_size = [&] {
    return w.sink.pos + bytes + pending_index_bytes(w, new_idx1, new_std) - w.riff_start;
  };
  if (riff_size() > w.video.riff_limit && w.riff_chunks > 0) {
    if (w.riff_count >= kSuperCapacity) return false;  // the super indexes are full
    if (!close_riff(w, true) || !open_avix(w)) return false;
  }
  // The RIFF and `movi` sizes are 32-bit fields.
  return riff_size() - 8 <= 0xFFFFFFFFull;
}

bool write_chunk(Writer& w, uint32_t id, const uint8_t* data, uint32_t size, uint32_t idx1_flags,
                 int stream, uint64_t duration) {
  const uint64_t at = w.sink.pos;
  const uint8_t header[8] = {uint8_t(id),         uint8_t(id >> 8),   uint8_t(id >> 16),
                             uint8_t(id >> 24),   uint8_t(size),      uint8_t(size >> 8),
                             uint8_t(size >> 16), uint8_t(size >> 24)};
  const uint8_t pad = 0;
  if (!w.sink.write(header, 8) || !w.sink.write(data, size)) return false;
  if ((size & 1) && !w.sink.write(&pad, 1)) return false;
  if (w.riff_count == 1)
    w.idx1.push_back({id, idx1_flags, uint32_t(at - (w.movi_start + 8)), size});
  if (stream >= 0) {
    StreamIndex& s = w.streams[stream];
    s.offsets.push_back(at + 8);
    s.sizes.push_back(size);
    s.riff_duration += duration;
    s.length += duration;
    s.largest = std::max(s.largest, size);
  }
  ++w.riff_chunks;
  return true;
}

// The palette-change record for the entries that differ from the previous
// palette (first entry, count with 0 for 256, flags, red-green-blue-flags
// entries), empty when nothing changed.
void palette_change(const uint8_t* old_bgrx, const uint8_t* new_bgrx, std::vector<uint8_t>& out) {
  out.clear();
  int first = -1, last = -1;
  for (int k = 0; k < 256; ++k) {
    if (std::memcmp(old_bgrx + 4 * k, new_bgrx + 4 * k, 3) != 0) {
      if (first < 0) first = k;
      last = k;
    }
  }
  if (first < 0) return;
  const int count = last - first + 1;
  out.push_back(uint8_t(first));
  out.push_back(uint8_t(count & 0xFF));
  out.push_back(0);
  out.push_back(0);
  for (int k = first; k <= last; ++k) {
    out.push_back(new_bgrx[4 * k + 2]);
    out.push_back(new_bgrx[4 * k + 1]);
    out.push_back(new_bgrx[4 * k]);
    out.push_back(0);
  }
}

void copy_palette(uint8_t* to, const uint8_t* from) {
  for (int k = 0; k < 256; ++k) {
    std::memcpy(to + 4 * k, from + 4 * k, 3);
    to[4 * k + 3] = 0;
  }
}

const char* check_video(const VideoFormat& v) {
  if (v.width < 1 || v.width > kMaxSide || v.height < 1 || v.height > kMaxSide) {
    return "the frame size must be 1 to 32768 pixels each way";
  }
  if (v.bits != 8 && v.bits != 24) return "frames must have 8 or 24 bits per pixel";
  if (v.rate_numerator == 0 || v.rate_denominator == 0) {
    return "the frame rate must be a positive fraction";
  }
  if (v.codec == VideoCodec::rle8 && v.bits != 8) return "RLE8 needs 8-bit frames";
  if (v.codec != VideoCodec::none && v.codec != VideoCodec::rle8 && v.codec != VideoCodec::mjpeg)
    return "unknown video codec";
  if (v.riff_limit < kMinRiffLimit || v.riff_limit > kMaxRiffLimit) {
    return "the RIFF size limit must be 64 KB to 4 GB";
  }
  // The main header holds the frame period in microseconds.
  if (uint64_t(v.rate_denominator) * 1000000 / v.rate_numerator > 0xFFFFFFFFull) {
    return "the frame rate is too low";
  }
  return nullptr;
}

}  // namespace

Writer* avi_create(const std::string& path, const VideoFormat& video, std::string& error) {
  if (const char* why = check_video(video)) {
    error = why;
    return nullptr;
  }
  auto* w = new Writer;
  w->video = video;
  w->stride = ((uint32_t(video.bits) * video.width + 31) / 32) * 4;
  w->image_bytes = w->stride * video.height;  // at most 98304 x 32768: fits
  w->micro_seconds =
      uint32_t((uint64_t(video.rate_denominator) * 1000000 + video.rate_numerator / 2) /
               video.rate_numerator);
  w->streams[0].chunk_id = stream_chunk(0, video.codec == VideoCodec::none ? "db" : "dc");
  w->streams[1].chunk_id = stream_chunk(1, "wb");
  // A sound stream may be added after the first frames, so the reserved
  // area always has room for its headers; the rest is a JUNK chunk.
  ByteBuilder measure;
  build_header(*w, true, measure);
  w->header_bytes = measure.bytes.size() + 8;
  if (!glint::platform::safe_output_open(w->output, path)) {
    error = "cannot create the output file";
    delete w;
    return nullptr;
  }
  w->sink.file = w->output.file;
  std::vector<uint8_t> start(size_t(w->header_bytes) + 12, 0);
  w->movi_start = w->header_bytes;
  const uint32_t list_movi[3] = {kList, 0, kMovi};
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 4; ++b)
      start[size_t(w->movi_start) + 4 * k + b] = uint8_t(list_movi[k] >> (8 * b));
  }
  if (!w->sink.write(start.data(), start.size())) {
    error = "cannot write the output file";
    avi_abandon(w);
    return nullptr;
  }
  return w;
}

bool avi_add_sound(Writer* w, const SoundFormat& sound) {
  if (!w || w->has_sound || w->sink.failed) return false;
  if (sound.channels < 1 || sound.channels > 2 || (sound.bits != 8 && sound.bits != 16) ||
      sound.sample_rate == 0) {
    return false;
  }
  const uint32_t align = uint32_t(sound.channels) * sound.bits / 8;
  const uint64_t per_second = uint64_t(sound.sample_rate) * align;
  if (per_second > 0xFFFFFFFFull) return false;
  w->sound = sound;
  w->block_align = align;
  w->bytes_per_second = uint32_t(per_second);
  w->has_sound = true;
  return true;
}

int64_t avi_put_frame(Writer* w, const uint8_t* dib, const uint8_t* palette) {
  if (!w || !dib || w->sink.failed) return -1;
  const bool mjpeg = w->video.codec == VideoCodec::mjpeg;
  // Motion JPEG frames carry their colours: no palette chunks.
  const bool indexed = w->video.bits == 8 && !mjpeg;
  if (w->video.bits == 8 && !palette) return -1;
  // The stream header's length is 32-bit.
  if (w->streams[0].length >= 0xFFFFFFFFull) return -1;
  const uint64_t before = w->sink.pos;

  std::vector<uint8_t> change;
  if (indexed) {
    if (w->streams[0].length == 0) {
      copy_palette(w->first_palette, palette);
      copy_palette(w->palette, palette);
    } else {
      palette_change(w->palette, palette, change);
    }
  }
  const uint8_t* data = dib;
  uint32_t size = w->image_bytes;
  if (w->video.codec == VideoCodec::rle8) {
    rle8_encode(dib, w->video.width, w->video.height, w->stride, w->scratch);
    data = w->scratch.data();
    size = uint32_t(w->scratch.size());
  } else if (mjpeg) {
    // The frame as an image record over the caller's bitmap (rows bottom-up,
    // as the record keeps them), coded by the JPEG writer.
    ORXBitmapInfoHeader header{};
    header.size = 40;
    header.width = int32_t(w->video.width);
    header.height = int32_t(w->video.height);
    header.planes = 1;
    header.bit_count = w->video.bits;
    header.size_image = w->image_bytes;
    header.colours_used = w->video.bits == 8 ? 256 : 0;
    ImageRecord frame{};
    frame.pixels = const_cast<uint8_t*>(dib);
    frame.right = int32_t(w->video.width) - 1;
    frame.bottom = int32_t(w->video.height) - 1;
    frame.pitch = int32_t(w->stride);
    frame.palette = const_cast<uint8_t*>(palette);
    frame.palette_size = w->video.bits == 8 ? 256 : 0;
    frame.header = &header;
    w->scratch.clear();
    if (image::jpeg_encode(&frame, w->video.jpeg_quality, 0, w->scratch) != 0) return -1;
    data = w->scratch.data();
    size = uint32_t(w->scratch.size());
  }
  const uint64_t bytes = 8 + padded(size) + (change.empty() ? 0 : 8 + padded(change.size()));
  if (!make_room(*w, bytes, change.empty() ? 1 : 2, 0)) return -1;
  // The change comes first: it applies to this frame and those after it.
  if (!change.empty()) {
    if (!write_chunk(*w, stream_chunk(0, "pc"), change.data(), uint32_t(change.size()),
                     kIndexNoTime, -1, 0)) {
      return -1;
    }
    copy_palette(w->palette, palette);
  }
  if (!write_chunk(*w, w->streams[0].chunk_id, data, size, kIndexKeyFrame, 0, 1)) return -1;
  return int64_t(w->sink.pos - before);
}

int64_t avi_put_sound(Writer* w, const uint8_t* data, size_t bytes) {
  if (!w || !w->has_sound || w->sink.failed) return -1;
  if (bytes % w->block_align != 0 || (bytes && !data)) return -1;
  const size_t most = kSoundChunkMax - kSoundChunkMax % w->block_align;
  size_t done = 0;
  while (done < bytes) {
    const size_t n = std::min(most, bytes - done);
    const uint64_t blocks = n / w->block_align;
    if (w->streams[1].length + blocks > 0xFFFFFFFFull) return -1;  // the header's length
    if (!make_room(*w, 8 + padded(n), 1, 1)) return -1;
    if (!write_chunk(*w, w->streams[1].chunk_id, data + done, uint32_t(n), kIndexKeyFrame, 1,
                     blocks)) {
      return -1;
    }
    done += n;
  }
  return int64_t(done);
}

int64_t avi_commit(Writer* w) {
  if (!w) return -1;
  bool ok = !w->sink.failed && close_riff(*w, odml(*w));
  if (ok) {
    ByteBuilder b;
    build_header(*w, w->has_sound, b);
    const size_t at = b.begin_chunk(kJunk);
    b.zeros(size_t(w->header_bytes - b.bytes.size()));
    b.end_chunk(at);
    ok = b.bytes.size() == w->header_bytes && w->sink.patch(0, b.bytes.data(), b.bytes.size());
  }
  const uint64_t size = w->sink.pos;
  ok = ok && glint::platform::safe_output_commit(w->output);
  w->sink.file = nullptr;
  delete w;  // an uncommitted temporary file goes with the output
  return ok ? int64_t(size) : -1;
}

void avi_abandon(Writer* w) {
  if (!w) return;
  glint::platform::safe_output_abandon(w->output);
  delete w;
}

}  // namespace media::avi
