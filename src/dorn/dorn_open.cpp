// Opening and closing Dorn files: the source of the bytes, the layout, the
// read-ahead size, the planes, the decoder and the tracks.
#include <algorithm>
#include <cstring>
#include <new>

#include "dorn/dorn_record.h"
#include "platform/paths.h"

namespace dorn {

namespace {

// Beyond this the whole file is never read into memory.
constexpr uint64_t kMaxWholeFile = uint64_t(1) << 30;
constexpr uint64_t kMaxRing = uint64_t(256) << 20;

uint64_t align16(uint64_t v) { return (v + 15) & ~uint64_t(15); }

// Bytes that one second of the busiest stretch of frames occupies: the
// frame rate rounded to whole frames (at least 1), searched over every
// window of that many consecutive frames.
uint64_t one_second_bytes(const Layout& layout, uint32_t rate_num, uint32_t rate_den) {
  uint64_t per_second = (uint64_t(rate_num) + rate_den / 2) / rate_den;
  // A rate beyond a million frames a second is damage; the cap keeps the
  // product below in 64 bits.
  per_second = std::clamp<uint64_t>(per_second, 1, uint64_t(1) << 20);
  const auto& off = layout.offsets;
  const uint64_t frames = layout.frame_count;
  if (frames <= per_second) return (off[frames] - off[0]) * per_second / frames;
  uint64_t largest = 0;
  for (uint64_t i = 0; i + per_second <= frames; ++i)
    largest = std::max(largest, off[i + per_second] - off[i]);
  return largest;
}

uint32_t switches_for(const Layout& layout, bool want_alpha) {
  uint32_t switches = 0;
  if (layout.revision == 'f' || layout.revision == 'g')
    switches |= kSwitchOldLayout | kSwitchOldCopy;
  if (layout.revision == 'h') switches |= kSwitchOldLayout;
  switches |= layout.video_flags & kSwitchNoChroma;
  if (want_alpha && (layout.video_flags & kVideoFlagAlpha)) switches |= kSwitchDecodeAlpha;
  return switches;
}

// Luminance 0 and chrominance 128 before the first frame: black, not the
// green that zeroed chrominance shows; files without chrominance stay grey.
bool make_planes(DornRecord& r) {
  r.pitch = uint32_t(align16(r.layout.width));
  r.rows = uint32_t(align16(r.layout.height));
  const uint64_t luma = uint64_t(r.pitch) * r.rows;
  const uint64_t chroma = uint64_t(r.pitch / 2) * (r.rows / 2);
  const bool alpha = r.layout.video_flags & kVideoFlagAlpha;
  const uint64_t bytes = luma + 2 * chroma + (alpha ? luma : 0);
  const int count = r.layout.all_key ? 1 : 2;
  try {
    for (int k = 0; k < count; ++k) {
      auto& memory = r.plane_memory[k];
      memory.assign(size_t(bytes), 128);
      std::memset(memory.data(), 0, size_t(luma));
      if (alpha) std::memset(memory.data() + luma + 2 * chroma, 0, size_t(luma));
      PlaneSet& set = r.sets[k];
      set.luma = memory.data();
      set.chroma_u = set.luma + luma;
      set.chroma_v = set.chroma_u + chroma;
      set.alpha = alpha ? set.chroma_v + chroma : nullptr;
    }
    if (count == 1) r.sets[1] = r.sets[0];
    r.block_map.assign(size_t((r.rows / 16) * uint64_t(r.pitch / 16)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

OpenError open_source(DornRecord& r, const DornOpenOptions& o, uint64_t& data_size) {
  if (o.memory) {
    if (o.offset > o.memory_size) return OpenError::short_header;
    r.memory = static_cast<const uint8_t*>(o.memory) + o.offset;
    data_size = o.memory_size - o.offset;
    return OpenError::none;
  }
  try {
    r.reader = std::make_unique<reader::Reader>();
  } catch (const std::bad_alloc&) {
    return OpenError::out_of_memory;
  }
  const bool opened = o.fd >= 0 ? reader::reader_open_fd(*r.reader, o.fd, o.offset)
                      : o.path
                          ? reader::reader_open_path(
                                *r.reader, glint::platform::host_path(o.path).c_str(), o.offset)
                          : false;
  if (!opened) {
    r.reader.reset();
    return OpenError::cannot_open;
  }
  data_size = r.reader->size;
  return OpenError::none;
}

bool read_at(DornRecord& r, uint64_t offset, std::span<uint8_t> out) {
  if (r.memory) {
    std::memcpy(out.data(), r.memory + offset, out.size());
    return true;
  }
  return reader::reader_read(*r.reader, int64_t(offset), out) == out.size();
}

// Reads the whole data into memory and drops the reader.
OpenError take_whole_file(DornRecord& r) {
  const uint64_t size = r.pub.file_size;
  try {
    r.owned_memory.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return OpenError::out_of_memory;
  }
  if (reader::reader_read(*r.reader, 0, r.owned_memory) != size) return OpenError::cannot_open;
  reader::reader_close(*r.reader);
  r.reader.reset();
  r.memory = r.owned_memory.data();
  return OpenError::none;
}

OpenError set_up_reading(DornRecord& r, const DornOpenOptions& o) {
  if (r.memory) return OpenError::none;
  uint64_t ring =
      o.buffer_size ? o.buffer_size : one_second_bytes(r.layout, r.pub.rate_num, r.pub.rate_den);
  ring = (ring + reader::kStep - 1) / reader::kStep * reader::kStep;
  const uint64_t size = r.pub.file_size;
  if ((o.whole_file || ring * 10 >= size * 9) && size <= kMaxWholeFile) return take_whole_file(r);
  ring = std::min(ring, kMaxRing);
  try {
    r.frame_buffer.resize(r.layout.largest_frame);
  } catch (const std::bad_alloc&) {
    return OpenError::out_of_memory;
  }
  if (!reader::reader_set_buffer(*r.reader, size_t(ring), 0)) return OpenError::out_of_memory;
  r.pub.buffer_bytes = uint32_t(r.reader->ring.size());
  return OpenError::none;
}

OpenError open_tracks(DornRecord& r, const DornOpenOptions& o) {
  const uint32_t wanted = std::min<uint32_t>(o.track_count, DORN_MAX_SELECTED_TRACKS);
  for (uint32_t k = 0; k < wanted; ++k) {
    const auto& tracks = r.layout.tracks;
    uint32_t t = 0;
    while (t < tracks.size() && tracks[t].id != o.track_ids[k]) ++t;
    // Tracks without sound (neither coding, or rate 0) are dropped: a rate
    // of 0 would divide by zero when the decoder sizes its frames.
    if (t == tracks.size() || !track_has_sound(tracks[t].format)) continue;
    bool already = false;
    for (const OpenTrack& open : r.tracks) already |= open.index == t;
    if (already) continue;
    try {
      OpenTrack track;
      track.index = t;
      track.pcm.resize(tracks[t].max_audio_bytes);
      track.decoder = track_decoder_create(tracks[t].format);
      r.tracks.push_back(std::move(track));
    } catch (const std::bad_alloc&) {
      return OpenError::out_of_memory;
    }
  }
  r.pub.opened_tracks = uint32_t(r.tracks.size());
  return OpenError::none;
}

OpenError open_record(DornRecord& r, const DornOpenOptions& o) {
  uint64_t data_size = 0;
  if (OpenError e = open_source(r, o, data_size); e != OpenError::none) return e;
  const uint32_t override_mode = o.doubling <= 5 ? o.doubling : DORN_DOUBLING_FILE;
  const ReadAt read = [&r](uint64_t offset, std::span<uint8_t> out) {
    return read_at(r, offset, out);
  };
  if (OpenError e = read_layout(read, data_size, limits_from(o.limits), override_mode, r.layout);
      e != OpenError::none)
    return e;
  const Layout& l = r.layout;
  uint32_t mode =
      override_mode == DORN_DOUBLING_FILE ? doubling_mode(l.video_flags) : override_mode;
  if (mode > 5) mode = 0;
  r.mode = mode;
  Dorn& p = r.pub;
  p.plane_width = l.width;
  p.plane_height = l.height;
  p.width = l.width << (doubles_width(mode) ? 1 : 0);
  p.height = l.height << (doubles_height(mode) ? 1 : 0);
  p.frame_count = l.frame_count;
  p.rate_num = o.rate_num && o.rate_den ? o.rate_num : l.rate_num;
  p.rate_den = o.rate_num && o.rate_den ? o.rate_den : l.rate_den;
  p.flags = (l.video_flags & ~DORN_DOUBLING_MASK) | mode << DORN_DOUBLING_SHIFT;
  p.revision = l.revision;
  p.has_alpha = (l.video_flags & kVideoFlagAlpha) ? 1 : 0;
  p.track_count = uint32_t(l.tracks.size());
  p.largest_frame_bytes = l.largest_frame;
  p.file_size = data_size;
  r.switches = switches_for(l, o.want_alpha != 0);

  if (OpenError e = set_up_reading(r, o); e != OpenError::none) return e;
  if (!make_planes(r)) return OpenError::out_of_memory;
  FrameGeometry geometry;
  geometry.width = l.width;
  geometry.height = l.height;
  geometry.pitch = r.pitch;
  geometry.rows = r.rows;
  geometry.switches = r.switches;
  geometry.video_flags = l.video_flags;
  // No decoder (a geometry the decoder refuses) is no failure: the file
  // still opens, steps and shows its initial planes.
  r.video = video_decoder_create(geometry);
  p.can_decode = r.video ? 1 : 0;
  if (OpenError e = open_tracks(r, o); e != OpenError::none) return e;
  p.current_frame = 1;
  return OpenError::none;
}

void release(DornRecord* r) {
  if (!r) return;
  if (r->reader) reader::reader_close(*r->reader);
  for (OpenTrack& track : r->tracks) track_decoder_destroy(track.decoder);
  video_decoder_destroy(r->video);
  delete r;
}

}  // namespace

}  // namespace dorn

extern "C" ORX_API void DornDefaultOptions(DornOpenOptions* options) {
  if (!options) return;
  *options = DornOpenOptions{};
  options->fd = -1;
  options->doubling = DORN_DOUBLING_FILE;
  // One track, identifier 0, unless the caller selects others.
  options->track_count = 1;
  options->track_ids[0] = 0;
}

extern "C" ORX_API Dorn* DornOpen(const DornOpenOptions* options) {
  using namespace dorn;
  DornOpenOptions o;
  DornDefaultOptions(&o);
  if (options) o = *options;
  DornRecord* r = nullptr;
  try {
    r = new DornRecord;
  } catch (const std::bad_alloc&) {
    set_last_open_error(OpenError::out_of_memory);
    return nullptr;
  }
  OpenError error = OpenError::none;
  try {
    error = open_record(*r, o);
  } catch (...) {
    error = OpenError::out_of_memory;
  }
  if (error != OpenError::none) {
    release(r);
    set_last_open_error(error);
    return nullptr;
  }
  set_last_open_error(OpenError::none);
  return &r->pub;
}

extern "C" ORX_API void DornClose(Dorn* dorn) { dorn::release(dorn::record_of(dorn)); }

extern "C" ORX_API uint32_t DornTrackFormat(const Dorn* dorn, uint32_t track) {
  if (!dorn) return 0;
  const auto& tracks = dorn::record_of(dorn)->layout.tracks;
  return track < tracks.size() ? tracks[track].format : 0;
}

extern "C" ORX_API uint32_t DornTrackId(const Dorn* dorn, uint32_t track) {
  if (!dorn) return 0;
  const auto& tracks = dorn::record_of(dorn)->layout.tracks;
  return track < tracks.size() ? tracks[track].id : 0;
}
