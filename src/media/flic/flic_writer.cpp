// ORXOFlic: writing FLC files, or FLI files for names ending in .fli whose
// frames fit FLI's 320 x 200 (64-level palette chunks, byte deltas, speed
// in 1/70 s). Each frame is the cheapest of a few chunk types against the
// previous one; the ring frame leads from the last frame back to the first. The file is written
// under a temporary name and put in place at close, so a failed write never costs an older file its
// content.
#include "media/flic/flic_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "media/flic/flic_format.h"
#include "orxutil/flic.h"
#include "platform/paths.h"
#include "platform/safe_output.h"
#include "util/bytes.h"
#include "util/orxfile_record.h"

namespace media::flic {

namespace {

inline constexpr uint32_t kMaxFrames = 0xFFFF;  // the header's frame count is 2 bytes
inline constexpr uint32_t kMaxSide = 32768;
inline constexpr uint64_t kMaxArea = uint64_t(1) << 28;

struct Writer {
  ORXOFlic pub;
  glint::platform::SafeOutput* output;
  std::vector<uint8_t>* buffers;  // previous, first, work, in one block
  std::vector<uint8_t>* chunk;    // coded pixel data
  uint8_t header[kHeaderBytes];
  uint8_t first_palette[768];  // the palette in force after the first frame
  bool fli;                    // FLI data rather than FLC
};
static_assert(std::is_standard_layout_v<Writer>);

Writer* writer_of(ORXOFlic* flic) { return reinterpret_cast<Writer*>(flic); }

void destroy(Writer* w) {
  if (!w) return;
  ORXFileClose(w->pub.file);
  delete w->output;  // abandons an uncommitted temporary file
  delete w->buffers;
  delete w->chunk;
  delete w;
}

// FLI palettes hold 64 levels: the packets of a palette chunk with every
// component divided by 4.
void palette_to_64_levels(std::vector<uint8_t>& data) {
  if (data.size() < 2) return;
  const uint32_t packets = data[0] | uint32_t(data[1]) << 8;
  size_t at = 2;
  for (uint32_t p = 0; p < packets && at + 2 <= data.size(); ++p) {
    const size_t count = data[at + 1] ? data[at + 1] : 256;
    at += 2;
    for (size_t k = 0; k < 3 * count && at < data.size(); ++k, ++at) data[at] >>= 2;
  }
}

bool write_failed(const ORXOFlic& f) { return f.file == nullptr || f.file->write_failed != 0; }

uint8_t put_frame(Writer& w, const uint8_t* frame, const uint8_t* palette, bool ring) {
  ORXOFlic& f = w.pub;
  if (write_failed(f)) f.error = 1;
  // Past 65,535 frames (the ring frame aside) the count would wrap: the
  // frame is refused and the file keeps the frames before it.
  if (!ring && f.frames_written >= kMaxFrames) {
    f.error = 1;
    return 0;
  }
  const uint32_t width = f.width, height = f.height;
  const uint64_t area = uint64_t(width) * height;
  const bool first = f.frames_written == 0;

  std::vector<uint8_t> palette_data;
  if (palette && (first || std::memcmp(palette, f.palette, 768) != 0)) {
    encode_palette(palette, f.palette, first, palette_data);
    if (w.fli) palette_to_64_levels(palette_data);
  }

  std::vector<uint8_t>& coded = *w.chunk;
  coded.clear();
  const std::span<const uint8_t> now(frame, size_t(area));
  const std::span<const uint8_t> old(f.previous, size_t(area));
  uint16_t type = 0;  // 0: no pixel chunk
  auto try_code = [&](uint16_t t, bool ok) {
    if (ok)
      type = t;
    else
      coded.clear();
    return ok;
  };
  if (first) {
    if (!try_code(chunk_byte_run, encode_byte_run(now, width, height, area, coded)))
      type = chunk_literal;
  } else if (std::memcmp(frame, f.previous, size_t(area)) != 0) {
    const bool delta =
        (width == 320 && height == 200) || w.fli
            ? try_code(chunk_byte_delta, encode_byte_delta(now, old, width, height, area, coded))
            : try_code(chunk_word_delta, encode_word_delta(now, old, width, height, area, coded));
    if (!delta && !try_code(chunk_byte_run, encode_byte_run(now, width, height, area, coded)))
      type = chunk_literal;
  }
  f.work = coded.data();
  const uint8_t* pixel_data = type == chunk_literal ? frame : coded.data();
  const uint64_t pixel_bytes = type == chunk_literal ? area : coded.size();

  uint64_t size = kFrameHeaderBytes;
  if (!palette_data.empty()) size += kChunkHeaderBytes + palette_data.size();
  if (type != 0) size += kChunkHeaderBytes + pixel_bytes;
  // The header's file size is 4 bytes: a frame that would pass it is refused.
  if (ORXFileGetPos(f.file) + size > UINT32_MAX) {
    f.error = 1;
    return 0;
  }
  uint8_t head[kFrameHeaderBytes] = {};
  util::store_le32(head, uint32_t(size));
  util::store_le16(head + 4, kFrameType);
  util::store_le16(head + 6, uint32_t(!palette_data.empty()) + uint32_t(type != 0));
  ORXFilePut(f.file, head, sizeof head);
  auto put_chunk = [&](uint16_t chunk_type, const uint8_t* data, uint64_t bytes) {
    uint8_t chunk_head[kChunkHeaderBytes];
    util::store_le32(chunk_head, uint32_t(kChunkHeaderBytes + bytes));
    util::store_le16(chunk_head + 4, chunk_type);
    ORXFilePut(f.file, chunk_head, sizeof chunk_head);
    if (bytes) ORXFilePut(f.file, data, uint32_t(bytes));
  };
  if (!palette_data.empty()) {
    put_chunk(w.fli ? chunk_palette_64 : chunk_palette_256, palette_data.data(),
              palette_data.size());
    std::memcpy(f.palette, palette, 768);
  }
  if (type != 0) put_chunk(type, pixel_data, pixel_bytes);

  if (first) {
    std::memcpy(f.first, frame, size_t(area));
    std::memcpy(w.first_palette, f.palette, 768);
    f.second_frame_offset = uint32_t(ORXFileGetPos(f.file));
  }
  std::memcpy(f.previous, frame, size_t(area));
  ++f.frames_written;
  if (write_failed(f)) {
    f.error = 1;
    return 0;
  }
  return 1;
}

}  // namespace

}  // namespace media::flic

using media::flic::Writer;

namespace media::flic {

bool is_fli_name(const std::string& name) {
  const char* dot = HasExtension(name.c_str());
  if (!dot || std::strlen(dot) != 4) return false;
  std::string e = dot;
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ".fli";
}

bool fli_fits(const std::string& name, uint32_t width, uint32_t height) {
  return is_fli_name(name) && width <= kFliMaxWidth && height <= kFliMaxHeight;
}

}  // namespace media::flic

extern "C" {

ORX_API ORXOFlic* ORXOFlicCreate(const char* name, uint32_t width, uint32_t height,
                                 int32_t frame_period) {
  using namespace media::flic;
  if (!name || width % 2 != 0 || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide || uint64_t(width) * height > kMaxArea)
    return nullptr;
  std::string target = name;
  if (!HasExtension(name)) target += ".flc";
  auto* w = new (std::nothrow) Writer{};
  if (!w) return nullptr;
  w->output = new (std::nothrow) glint::platform::SafeOutput;
  w->buffers = new (std::nothrow) std::vector<uint8_t>;
  w->chunk = new (std::nothrow) std::vector<uint8_t>;
  const uint64_t area = uint64_t(width) * height;
  if (!w->output || !w->buffers || !w->chunk) {
    destroy(w);
    return nullptr;
  }
  try {
    w->buffers->assign(size_t(area) * 2, 0);
    w->chunk->reserve(size_t(area));
  } catch (const std::bad_alloc&) {
    destroy(w);
    return nullptr;
  }
  ORXOFlic& f = w->pub;
  if (!glint::platform::safe_output_open(*w->output, glint::platform::host_path(target))) {
    destroy(w);
    return nullptr;
  }
  // The temporary file is written through ORXFile, which can seek back to
  // the header at close.
  f.file = ORXFileOpen(64000, w->output->temporary.c_str(), ORXFILE_READWRITE);
  if (!f.file) {
    destroy(w);
    return nullptr;
  }
  f.width = width;
  f.height = height;
  f.previous = w->buffers->data();
  f.first = w->buffers->data() + area;
  f.work = w->chunk->data();

  uint8_t* h = w->header;
  w->fli = fli_fits(target, width, height);
  const uint32_t ms = uint32_t(frame_period < 0 ? frame_period / -100 : frame_period);
  util::store_le16(h + field_magic, w->fli ? kMagicFli : kMagicFlc);
  util::store_le16(h + field_width, width);
  util::store_le16(h + field_height, height);
  util::store_le16(h + field_depth, 8);
  util::store_le16(h + field_flags, 3);
  if (w->fli) {
    // 1/70 s units, rounded, at least 1; the FLC fields stay zero.
    util::store_le16(h + field_speed, std::clamp<uint32_t>((ms * 70 + 500) / 1000, 1, 0xFFFF));
  } else {
    util::store_le32(h + field_speed, ms);
    util::store_le32(h + field_precise_period, uint32_t(frame_period < 0 ? frame_period : 0));
    const bool wide_pixels = width == 320 && height == 200;
    util::store_le16(h + field_aspect_x, wide_pixels ? 6 : 1);
    util::store_le16(h + field_aspect_y, wide_pixels ? 5 : 1);
    util::store_le32(h + field_first_frame, kHeaderBytes);
  }
  ORXFilePut(f.file, h, kHeaderBytes);
  if (write_failed(f)) {
    destroy(w);
    return nullptr;
  }
  return &f;
}

ORX_API uint8_t ORXOFlicPutNext(ORXOFlic* flic, const uint8_t* frame, const uint8_t* palette) {
  if (!flic || !frame || !flic->file) return 0;
  try {
    return media::flic::put_frame(*media::flic::writer_of(flic), frame, palette, false);
  } catch (const std::bad_alloc&) {
    flic->error = 1;
    return 0;
  }
}

ORX_API uint64_t ORXOFlicClose(ORXOFlic* flic) {
  using namespace media::flic;
  if (!flic) return 0;
  Writer* w = writer_of(flic);
  ORXOFlic& f = w->pub;
  uint64_t size = 0;
  // Without frames there is nothing to loop over: no file is made.
  if (f.file && f.frames_written > 0 && !write_failed(f)) {
    // The ring frame also brings the first frame's palette back.
    const bool palette_moved = std::memcmp(f.palette, w->first_palette, 768) != 0;
    const uint32_t frames = f.frames_written;
    const bool ring = put_frame(*w, f.first, palette_moved ? w->first_palette : nullptr, true) != 0;
    size = ORXFileGetPos(f.file);
    util::store_le32(w->header + field_file_size, uint32_t(size));
    util::store_le16(w->header + field_frames, frames);
    if (!w->fli) util::store_le32(w->header + field_second_frame, f.second_frame_offset);
    ORXFileSetPos(f.file, 0);
    ORXFilePut(f.file, w->header, kHeaderBytes);
    ORXFileFlush(f.file, 0);
    const bool written = ring && !write_failed(f);
    ORXFileClose(f.file);
    f.file = nullptr;
    if (!written || !glint::platform::safe_output_commit(*w->output)) size = 0;
  }
  destroy(w);
  return size;
}

}  // extern "C"

namespace media::flic {

void abandon(ORXOFlic* flic) {
  if (!flic) return;
  if (flic->file) flic->file->write_failed = 1;  // close then keeps the old file
  ORXOFlicClose(flic);
}

}  // namespace media::flic
