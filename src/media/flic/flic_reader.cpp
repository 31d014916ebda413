// ORXFlic: opening a FLIC, stepping through its frames (wrapping at the
// end: the ring frame is never read) and going to a frame.
#include "media/flic/flic_reader.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "media/flic/flic_format.h"
#include "orxutil/flic.h"
#include "util/bytes.h"

namespace media::flic {

namespace {

// The public record and what only the reader sees.
struct Reader {
  // pub must stay the first member: reader_of turns an ORXFlic pointer back into its Reader, and
  // the standard-layout check below is what makes that cast valid.
  ORXFlic pub;
  uint64_t actual_size;  // the file's real length (the header's may lie)
  uint8_t* scratch;      // one frame's data
  uint64_t scratch_capacity;
  FlicLimits limits;
  // Only rewind clears this, so after a damaged frame each ORXFlicGetNext call returns 0 until
  // ORXFlicGoto rewinds.
  bool stopped;  // a damaged frame ended the input
};
static_assert(std::is_standard_layout_v<Reader>);

Reader* reader_of(ORXFlic* flic) { return reinterpret_cast<Reader*>(flic); }

ORXFile* open_file(const char* name) {
  if (!name) return nullptr;
  // A name with an extension is opened as given; a bare name tries .flc, then .fli, and the first
  // one that opens wins.
  if (HasExtension(name)) return ORXFileOpen(64000, name, ORXFILE_READ);
  for (const char* extension : {".flc", ".fli"}) {
    const std::string candidate = std::string(name) + extension;
    if (ORXFile* file = ORXFileOpen(64000, candidate.c_str(), ORXFILE_READ)) return file;
  }
  return nullptr;
}

// Frames counts back to 0, so the next frame decoded starts on a cleared buffer.
void rewind(Reader& r) {
  ORXFileSetPos(r.pub.file, r.pub.first_frame_offset);
  r.pub.frames_decoded = 0;
  r.stopped = false;
}

// Reads and decodes one frame; 0 when the frame is damaged.
uint8_t next_frame(Reader& r, uint8_t* buffer) {
  ORXFlic& f = r.pub;
  // After frame_count frames the next call starts over at the first frame, so the ring frame
  // stored after the last one is never read.
  if (f.frames_decoded >= f.frame_count) rewind(r);
  if (r.stopped) return 0;
  const uint64_t buffer_bytes = uint64_t(f.buffer_width) * f.buffer_height;
  // The first frame is drawn onto zeros, so pixels its chunks leave unset read as 0.
  if (f.frames_decoded == 0) std::memset(buffer, 0, size_t(buffer_bytes));
  uint8_t head[kFrameHeaderBytes];
  const uint64_t at = ORXFileGetPos(f.file);
  if (ORXFileGet(f.file, head, kFrameHeaderBytes) != kFrameHeaderBytes) {
    r.stopped = true;
    return 0;
  }
  // The frame header holds the total size at byte 0 and the chunk count at byte 6, both
  // little-endian.
  const uint32_t size = util::le32(head);
  const uint32_t chunks = util::le16(head + 6);
  // A size below the header's own, or data past the end of the file, ends
  // the input here: the size never drives an allocation it cannot fill.
  const uint64_t available = r.actual_size - (at + kFrameHeaderBytes);
  if (size < kFrameHeaderBytes || size - kFrameHeaderBytes > available ||
      size - kFrameHeaderBytes > r.limits.max_frame_bytes) {
    // Seeking back to the frame's start leaves the file positioned at the damaged frame.
    ORXFileSetPos(f.file, at);
    r.stopped = true;
    return 0;
  }
  const uint32_t data_size = size - kFrameHeaderBytes;
  f.last_data_size = data_size;
  bool palette_changed = false;
  if (data_size != 0) {
    // Scratch only grows, to the largest frame seen so far; if allocation fails the old block is
    // kept and input stops.
    if (data_size > r.scratch_capacity) {
      auto* bigger = new (std::nothrow) uint8_t[data_size];
      if (!bigger) {
        ORXFileSetPos(f.file, at);
        r.stopped = true;
        return 0;
      }
      delete[] r.scratch;
      r.scratch = bigger;
      r.scratch_capacity = data_size;
    }
    const uint32_t got = ORXFileGet(f.file, r.scratch, data_size);
    // On a short read the missing tail is zeroed so decode_frame sees defined bytes; the frame
    // still counts as decoded.
    std::memset(r.scratch + got, 0, data_size - got);
    const Canvas canvas{buffer, f.buffer_width, f.width, f.height};
    palette_changed = decode_frame(std::span(r.scratch, data_size), chunks, canvas, f.palette);
  }
  ++f.frames_decoded;
  if (f.frames_decoded == 1) {
    // The margin beyond the picture stays 0 for the caller's blits.
    for (uint64_t y = 0; y < f.buffer_height; ++y) {
      // Rows inside the picture are cleared from column width on; rows at or past height are
      // cleared whole.
      const uint64_t from = y < f.height ? f.width : 0;
      std::memset(buffer + y * f.buffer_width + from, 0, size_t(f.buffer_width - from));
    }
  }
  // 2 means the palette changed, 1 means only pixels changed, and 0 (above) means the frame was
  // damaged.
  return palette_changed ? 2 : 1;
}

}  // namespace

ORXFlic* open(const char* name, const FlicLimits& limits, OpenError& error) {
  // The error is preset so that an early return after a failed open reports cannot_open.
  error = OpenError::cannot_open;
  ORXFile* file = open_file(name);
  if (!file) return nullptr;
  uint8_t bytes[kHeaderBytes] = {};
  Header header;
  const uint64_t actual = ORXFileSize(file);
  const HeaderError header_error =
      ORXFileGet(file, bytes, kHeaderBytes) == kHeaderBytes
          ? parse_header(std::span<const uint8_t, kHeaderBytes>(bytes), actual, limits, header)
          : HeaderError::short_header;
  if (header_error != HeaderError::none) {
    error = OpenError::bad_header;
    // The detailed reason is kept per thread, because OpenError only says bad_header.
    last_header_error = header_error;
    ORXFileClose(file);
    return nullptr;
  }
  auto* r = new (std::nothrow) Reader{};
  if (!r) {
    ORXFileClose(file);
    error = OpenError::no_memory;
    return nullptr;
  }
  ORXFlic& f = r->pub;
  f.file_size = header.file_size;
  f.width = header.width;
  f.height = header.height;
  // Both sides round up to a multiple of 4, so width 318 gives 320 and height 200 stays 200.
  f.buffer_width = (header.width + 3) & ~3u;
  f.buffer_height = (header.height + 3) & ~3u;
  f.frame_count = header.frames;
  f.frame_period = header.period;
  f.file = file;
  f.first_frame_offset = header.first_frame;
  r->actual_size = actual;
  r->limits = limits;
  rewind(*r);
  error = OpenError::none;
  // &f is also the Reader's address, which ORXFlicClose relies on to free it.
  return &f;
}

}  // namespace media::flic

using media::flic::reader_of;

extern "C" {

ORX_API ORXFlic* ORXFlicOpen(const char* name) {
  media::flic::OpenError error;
  // This uses the default limits and discards the error reason.
  return media::flic::open(name, media::flic::FlicLimits{}, error);
}

ORX_API uint8_t ORXFlicGetNext(ORXFlic* flic, uint8_t* buffer) {
  if (!flic || !flic->file || !buffer) return 0;
  return media::flic::next_frame(*reader_of(flic), buffer);
}

ORX_API uint8_t ORXFlicGoto(ORXFlic* flic, uint32_t frame, uint8_t* buffer) {
  if (!flic || !flic->file || !buffer) return 0;
  auto& r = *reader_of(flic);
  if (frame > flic->frame_count) frame = flic->frame_count;
  // Target n means n frames decoded. From 5 to 3 the reader rewinds and decodes 3 frames. Target 0
  // only rewinds, returns 1 and leaves the buffer untouched.
  if (flic->frames_decoded >= frame) media::flic::rewind(r);
  uint8_t result = 1;
  while (flic->frames_decoded < frame) {
    const uint8_t step = media::flic::next_frame(r, buffer);
    if (step == 0) return 0;
    // If any frame passed through changed the palette, 2 is reported.
    if (step == 2) result = 2;
  }
  return result;
}

// The palette lives inside the record, so the pointer is valid only until ORXFlicClose.
ORX_API const uint8_t* ORXFlicGetPalette(ORXFlic* flic) { return flic ? flic->palette : nullptr; }

ORX_API const char* ORXFlicGetName(ORXFlic* flic, char* destination) {
  return flic ? ORXFileGetName(flic->file, destination) : nullptr;
}

ORX_API void ORXFlicClose(ORXFlic* flic) {
  if (!flic) return;
  auto* r = reader_of(flic);
  ORXFileClose(flic->file);
  // The scratch block is freed separately; after this call the flic pointer must not be used.
  delete[] r->scratch;
  delete r;
}

}  // extern "C"
