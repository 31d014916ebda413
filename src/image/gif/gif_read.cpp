// GIF reading: gifinfo, loadgif (the first image) and gifanimationinfo.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "image/gif/gif_format.h"
#include "image/gif/gif_writer.h"
#include "image/image_validate.h"
#include "image/whole_file.h"
#include "orxutil/image.h"

namespace image {

// One lock shared by every GIF entry point in this file and by the GIF writers, each holding it
// for its whole call so GIF reads and writes run one at a time; the static is built on first use.
FormatLock& gif_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

// The most a GIF file may weigh here; larger files are refused unread.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

// Reads the file and walks its blocks: 0, -4 or -17.
int read_file(const char* name, bool all, FileBytes& bytes, gif::File& file) {
  InputFile input;
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_READ;
  // The size is checked before anything is allocated, so a file over 1 GiB is refused without
  // reading it.
  if (input.size > kMaxFileBytes) return ORX_IMAGE_CANNOT_READ;
  // A read that returns fewer bytes than the file's size counts as unreadable.
  if (!read_bytes(input, 0, input.size, bytes) || bytes.size != input.size)
    return ORX_IMAGE_CANNOT_READ;
  // Default limits apply; with `all` false the walk stops at the first image.
  const gif::Error e = gif::parse({bytes.data.get(), bytes.size}, all, gif::GifLimits{}, file);
  // A bad code size is loadgif's to report; for the header it is an image.
  if (e != gif::Error::ok) return ORX_IMAGE_NOT_GIF;
  return ORX_IMAGE_OK;
}

// Smallest bit count whose power of two holds `entries`: 256 gives 8, 3 gives 2, and 0 or 1 give
// 0.
int table_bits(uint32_t entries) {
  int bits = 0;
  while ((1u << bits) < entries) ++bits;
  return bits;
}

// Decodes the first image into the area, clipped to the smaller of frame and area, then sets the
// palette; a short or bad LZW stream still fills the area, with unreached pixels 0, before
// reporting BAD_LZW.
int load(const char* name, ImageRecord* image) {
  if (const int rc = validate(image, kBits1_8_24)) return rc;
  const int bits = image_bits(*image);
  if (bits == 24) return ORX_IMAGE_BAD_BITS;
  FileBytes bytes;
  gif::File file;
  if (const int rc = read_file(name, false, bytes, file)) return rc;
  if (file.frames.empty()) return ORX_IMAGE_NOT_GIF;  // code size 0
  const gif::Frame& frame = file.frames.front();
  // This can be reached because parse keeps a first image whose only fault is its code size.
  if (frame.code_size < 1 || frame.code_size > 8) return ORX_IMAGE_NOT_GIF;

  const std::span<const uint8_t> all{bytes.data.get(), bytes.size};
  const uint64_t total = uint64_t(frame.width) * frame.height;
  // At least one byte, so a zero-sized frame still gets a buffer; decode returns at once when
  // there are no pixels.
  std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[std::max<uint64_t>(total, 1)]);
  if (!indices) return ORX_IMAGE_NO_MEMORY;
  const gif::Lzw lzw = gif::decode(all, frame, indices.get());
  if (lzw == gif::Lzw::no_memory) return ORX_IMAGE_NO_MEMORY;

  // For example, a frame 100 wide drawn into an area 64 wide copies 64 columns per row.
  const int32_t columns = std::min<int32_t>(frame.width, image->right - image->left + 1);
  const int32_t rows = std::min<int32_t>(frame.height, image->bottom - image->top + 1);
  for (int32_t r = 0; r < frame.height; ++r) {
    const int32_t y = frame.interlaced ? gif::interlaced_row(r, frame.height) : r;
    // `continue` rather than `break`, because interlaced stored rows do not arrive in display
    // order.
    if (y >= rows) continue;
    const uint8_t* src = indices.get() + uint64_t(r) * frame.width;
    uint8_t* row = image_row(*image, image->top + y);
    if (bits == 8) {
      std::memcpy(row + image->left, src, size_t(columns));
      continue;
    }
    // 1-bit images take each index's low bit.
    for (int32_t x = 0; x < columns; ++x) {
      const int32_t d = image->left + x;
      // Bit 7 is the leftmost pixel: column 10 lands in byte 1 with mask 0x20.
      const uint8_t m = uint8_t(0x80 >> (d & 7));
      row[d >> 3] = uint8_t((src[x] & 1) ? row[d >> 3] | m : row[d >> 3] & ~m);
    }
  }

  std::array<uint8_t, 256 * 4> bgr0{};
  const gif::Table table = gif::table_of(file, frame);
  // Capped at 256 to fit `bgr0`; parse has already checked that the table lies inside the file.
  uint32_t entries = std::min(table.entries, 256u);
  if (entries) {
    const uint8_t* rgb = bytes.data.get() + table.offset;
    for (uint32_t i = 0; i < entries; ++i) {
      bgr0[4 * i] = rgb[3 * i + 2];
      bgr0[4 * i + 1] = rgb[3 * i + 1];
      bgr0[4 * i + 2] = rgb[3 * i];
    }
  } else {
    // No table at all: the grey ramp of the image's depth.
    entries = 1u << bits;
    const uint32_t step = uint32_t(grey_step(bits));
    for (uint32_t i = 0; i < entries; ++i)
      bgr0[4 * i] = bgr0[4 * i + 1] = bgr0[4 * i + 2] = uint8_t(i * step);
  }
  set_palette(*image, bgr0.data(), entries);
  return lzw == gif::Lzw::ok ? ORX_IMAGE_OK : ORX_IMAGE_BAD_LZW;
}

}  // namespace
}  // namespace image

using namespace image;

extern "C" {

ORX_API int gifinfo(const char* file_name, GifInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(gif_lock().mutex);
  try {
    FileBytes bytes;
    gif::File file;
    if (const int rc = read_file(file_name, false, bytes, file)) return rc;
    *info = GifInfo{};
    info->colour_resolution = file.colour_resolution;
    info->version = file.version;
    info->transparent = -1;
    // With no image, only the version and colour resolution are reported, and transparent stays
    // -1.
    if (file.frames.empty()) return ORX_IMAGE_OK;
    const gif::Frame& f = file.frames.front();
    const gif::Table table = gif::table_of(file, f);
    info->width = f.width;
    info->height = f.height;
    info->table_bits = table_bits(table.entries);
    info->transparent = f.transparent;
    info->interlaced = f.interlaced;
    info->code_size = f.code_size;
    // Only a two-entry table gives a 1-bit image; any other size reports 8.
    info->image_bits = table.entries == 2 ? 1 : 8;
    return ORX_IMAGE_OK;
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

ORX_API int loadgif(const char* file_name, ImageRecord* image) {
  std::lock_guard guard(gif_lock().mutex);
  try {
    return load(file_name, image);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

ORX_API int gifanimationinfo(const char* file_name, GifAnimationInfo* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  std::lock_guard guard(gif_lock().mutex);
  try {
    FileBytes bytes;
    gif::File file;
    // All images are walked; after damage, `images` counts those found before it.
    if (const int rc = read_file(file_name, true, bytes, file)) return rc;
    info->screen_width = file.width;
    info->screen_height = file.height;
    // The frame count is bounded by the default limit of 100000, so it fits in 32 bits.
    info->images = int32_t(file.frames.size());
    info->loop_count = file.loop_count;
    return ORX_IMAGE_OK;
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // extern "C"
