// GIF writing: LZW coding, the GIF87a still image and the GIF89a animation.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "image/gif/gif_writer.h"
#include "image/image_validate.h"
#include "orxutil/image.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image {

namespace {

// Packs codes least significant bit first into 255-byte sub-blocks.
struct CodeWriter {
  std::vector<uint8_t>& out;
  std::array<uint8_t, 255> block{};
  size_t used = 0;
  uint32_t acc = 0;
  int acc_bits = 0;

  void byte(uint8_t b) {
    block[used++] = b;
    if (used == block.size()) flush_block();
  }
  void flush_block() {
    if (!used) return;
    out.push_back(uint8_t(used));
    out.insert(out.end(), block.begin(), block.begin() + long(used));
    used = 0;
  }
  void put(uint32_t code, int bits) {
    acc |= code << acc_bits;
    acc_bits += bits;
    while (acc_bits >= 8) {
      byte(uint8_t(acc));
      acc >>= 8;
      acc_bits -= 8;
    }
  }
  void finish() {
    if (acc_bits > 0) byte(uint8_t(acc));
    acc = 0;
    acc_bits = 0;
    flush_block();
    out.push_back(0);
  }
};

// The table bits for a palette of `entries` (at least 1 bit).
int bits_for(uint32_t entries) {
  int bits = 1;
  while ((1u << bits) < entries) ++bits;
  return bits;
}

}  // namespace

void gif_lzw_encode(const uint8_t* indices, size_t count, int min_code_size,
                    std::vector<uint8_t>& out) {
  out.push_back(uint8_t(min_code_size));
  CodeWriter w{out};
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end_code = clear + 1;
  // Open addressing on (prefix, pixel): a key of 0 marks a free slot, so
  // keys are stored plus one.
  constexpr uint32_t kSlots = 1u << 13;
  static thread_local uint32_t keys[kSlots];
  static thread_local uint16_t codes[kSlots];
  auto reset = [&] { std::memset(keys, 0, sizeof keys); };
  reset();
  uint32_t next = clear + 2;
  int bits = min_code_size + 1;
  w.put(clear, bits);
  if (count == 0) {
    w.put(end_code, bits);
    w.finish();
    return;
  }
  const uint32_t index_mask = clear - 1;
  uint32_t prefix = indices[0] & index_mask;
  for (size_t i = 1; i < count; ++i) {
    const uint32_t k = indices[i] & index_mask;
    const uint32_t key = (prefix << 8 | k) + 1;
    uint32_t slot = (key * 2654435761u) >> (32 - 13);
    bool found = false;
    while (keys[slot]) {
      if (keys[slot] == key) {
        found = true;
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    if (found) {
      prefix = codes[slot];
      continue;
    }
    w.put(prefix, bits);
    if (next < 4096) {
      keys[slot] = key;
      codes[slot] = uint16_t(next);
      ++next;
      // The reader widens its codes one entry later than the writer adds
      // them, so the width follows the entry count past the current size.
      if (next > (1u << bits) && bits < 12) ++bits;
    } else {
      // A full dictionary: start again so later pixels code well.
      w.put(clear, bits);
      reset();
      next = clear + 2;
      bits = min_code_size + 1;
    }
    prefix = k;
  }
  w.put(prefix, bits);
  // The reader adds one entry on reading the last code, which may widen
  // the end code.
  if (next < 4096 && next + 1 > (1u << bits) && bits < 12) ++bits;
  w.put(end_code, bits);
  w.finish();
}

namespace {

int write_still(const char* name, ImageRecord* image) {
  if (const int rc = validate(image, kBits1_8_24)) return rc;
  const int bits = image_bits(*image);
  if (bits == 24) return ORX_IMAGE_BAD_BITS;
  if (!image->palette) return ORX_IMAGE_RANGE;
  if (!name) return ORX_IMAGE_BAD_AREA;
  const uint32_t columns = uint32_t(image->right - image->left + 1);
  const uint32_t rows = uint32_t(image->bottom - image->top + 1);
  if (columns > 65535 || rows > 65535) return ORX_IMAGE_TOO_LARGE;
  const int size = bits == 1 ? 1 : 8;
  const uint32_t table_entries = 1u << size;
  // A palette size of 0 means the whole palette array of the image.
  const uint32_t entries = image->palette_size ? image->palette_size : table_entries;
  if (entries > table_entries) return ORX_IMAGE_BAD_AREA;

  // A grey image (every entry has red = green = blue) is written with a
  // grey ramp table and each pixel's grey value, so the picture does not
  // depend on how the ramp was indexed.
  bool grey = bits == 8 && (image->flags & ORX_IMAGE_GREY);
  for (uint32_t i = 0; grey && i < entries; ++i) {
    const uint8_t* e = image->palette + 4 * i;
    grey = e[0] == e[1] && e[1] == e[2];
  }

  std::vector<uint8_t> out;
  out.reserve(size_t(columns) * rows / 2 + 1024);
  const char* magic = "GIF87a";
  out.insert(out.end(), magic, magic + 6);
  util::append_le16(out, columns);
  util::append_le16(out, rows);
  out.push_back(uint8_t(0x80 | (size - 1) << 4 | (size - 1)));
  out.push_back(0);
  out.push_back(0);
  for (uint32_t i = 0; i < table_entries; ++i) {
    if (grey) {
      out.insert(out.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    } else if (i < entries) {
      const uint8_t* e = image->palette + 4 * i;
      out.insert(out.end(), {e[2], e[1], e[0]});
    } else {
      out.insert(out.end(), {0, 0, 0});  // never read past the palette
    }
  }
  out.push_back(',');
  util::append_le16(out, 0);
  util::append_le16(out, 0);
  util::append_le16(out, columns);
  util::append_le16(out, rows);
  out.push_back(0);

  std::array<uint8_t, 256> grey_of{};  // indices past the palette are black
  for (uint32_t i = 0; grey && i < entries; ++i) grey_of[i] = image->palette[4 * i];
  std::vector<uint8_t> indices(size_t(columns) * rows);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = image_row(*image, image->top + int32_t(y));
    uint8_t* d = indices.data() + size_t(y) * columns;
    if (bits == 8) {
      std::memcpy(d, row + image->left, columns);
      if (grey)
        for (uint32_t x = 0; x < columns; ++x) d[x] = grey_of[d[x]];
    } else {
      for (uint32_t x = 0; x < columns; ++x) {
        const uint32_t s = uint32_t(image->left) + x;
        d[x] = (row[s >> 3] >> (7 - (s & 7))) & 1;
      }
    }
  }
  gif_lzw_encode(indices.data(), indices.size(), bits == 1 ? 2 : 8, out);
  out.push_back(';');

  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (std::fwrite(out.data(), 1, out.size(), output.file) != out.size())
    return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

void put_table(std::vector<uint8_t>& out, std::span<const uint8_t> rgb, int bits) {
  const size_t bytes = size_t(3) << bits;
  out.insert(out.end(), rgb.begin(), rgb.end());
  out.insert(out.end(), bytes - rgb.size(), 0);
}

// A frame the animation can take: the screen's size (`width` 0 for the
// first frame) and a palette of 1 to 256 entries.
int check_frame(const GifFrame& f, int32_t width, int32_t height) {
  if (f.width <= 0 || f.height <= 0) return ORX_IMAGE_BAD_AREA;
  if (width && (f.width != width || f.height != height)) return ORX_IMAGE_BAD_AREA;
  if (f.width > 65535 || f.height > 65535) return ORX_IMAGE_TOO_LARGE;
  if (!f.indices) return ORX_IMAGE_BAD_AREA;
  if (f.palette_rgb.size() < 3 || f.palette_rgb.size() > 768 || f.palette_rgb.size() % 3)
    return ORX_IMAGE_BAD_AREA;
  return ORX_IMAGE_OK;
}

int write_bytes(glint::platform::SafeOutput& output, const std::vector<uint8_t>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), output.file) == bytes.size()
             ? ORX_IMAGE_OK
             : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace

struct GifAnimation {
  glint::platform::SafeOutput output;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> global;   // the first frame's palette
  int global_bits = 0;
  std::vector<uint8_t> indices;  // one frame's, rows packed
};

namespace {

int start_animation(GifAnimation& a, const char* name, const GifFrame& first, int loop_count) {
  if (!name) return ORX_IMAGE_BAD_AREA;
  if (const int rc = check_frame(first, 0, 0)) return rc;
  a.width = first.width;
  a.height = first.height;
  a.global.assign(first.palette_rgb.begin(), first.palette_rgb.end());
  a.global_bits = bits_for(uint32_t(a.global.size() / 3));
  a.indices.resize(size_t(a.width) * size_t(a.height));
  std::vector<uint8_t> out;
  const char* magic = "GIF89a";
  out.insert(out.end(), magic, magic + 6);
  util::append_le16(out, uint32_t(a.width));
  util::append_le16(out, uint32_t(a.height));
  out.push_back(uint8_t(0x80 | 7 << 4 | (a.global_bits - 1)));
  out.push_back(0);
  out.push_back(0);
  put_table(out, a.global, a.global_bits);
  if (loop_count >= 0) {
    const char* app = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), app, app + 11);
    out.insert(out.end(), {3, 1});
    util::append_le16(out, uint32_t(std::min(loop_count, 65535)));
    out.push_back(0);
  }
  if (!glint::platform::safe_output_open(a.output, name)) return ORX_IMAGE_CANNOT_CREATE;
  return write_bytes(a.output, out);
}

int put_frame(GifAnimation& a, const GifFrame& f) {
  if (const int rc = check_frame(f, a.width, a.height)) return rc;
  std::vector<uint8_t> out;
  out.reserve(a.indices.size() / 2 + 1024);
  // Graphic control: disposal 1 (the frame stays), no transparency.
  out.insert(out.end(), {0x21, 0xF9, 4, 1 << 2});
  util::append_le16(out, f.delay);
  out.insert(out.end(), {0, 0});
  const bool local =
      !std::equal(f.palette_rgb.begin(), f.palette_rgb.end(), a.global.begin(), a.global.end());
  const int table_bits = local ? bits_for(uint32_t(f.palette_rgb.size() / 3)) : a.global_bits;
  out.push_back(',');
  util::append_le16(out, 0);
  util::append_le16(out, 0);
  util::append_le16(out, uint32_t(a.width));
  util::append_le16(out, uint32_t(a.height));
  out.push_back(local ? uint8_t(0x80 | (table_bits - 1)) : 0);
  if (local) put_table(out, f.palette_rgb, table_bits);
  for (int32_t y = 0; y < a.height; ++y)
    std::memcpy(a.indices.data() + size_t(y) * size_t(a.width), f.indices + y * f.stride,
                size_t(a.width));
  gif_lzw_encode(a.indices.data(), a.indices.size(), std::max(2, table_bits), out);
  return write_bytes(a.output, out);
}

// Runs `step` under the GIF lock, out of memory reported as a code.
template <typename Step>
int locked(Step&& step) {
  std::lock_guard guard(gif_lock().mutex);
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace

GifAnimation* gif_animation_start(const char* name, const GifFrame& first, int loop_count,
                                  int& rc) {
  GifAnimation* a = new (std::nothrow) GifAnimation;
  if (!a) {
    rc = ORX_IMAGE_NO_MEMORY;
    return nullptr;
  }
  rc = locked([&] { return start_animation(*a, name, first, loop_count); });
  if (rc == ORX_IMAGE_OK) rc = gif_animation_put(a, first);
  if (rc == ORX_IMAGE_OK) return a;
  gif_animation_abandon(a);
  return nullptr;
}

int gif_animation_put(GifAnimation* animation, const GifFrame& frame) {
  if (!animation) return ORX_IMAGE_BAD_AREA;
  return locked([&] { return put_frame(*animation, frame); });
}

int gif_animation_finish(GifAnimation* animation) {
  if (!animation) return ORX_IMAGE_BAD_AREA;
  const int rc = locked([&] {
    if (std::fputc(';', animation->output.file) == EOF) return ORX_IMAGE_SHORT_WRITE;
    return glint::platform::safe_output_commit(animation->output) ? ORX_IMAGE_OK
                                                                   : ORX_IMAGE_SHORT_WRITE;
  });
  delete animation;  // an output not committed is abandoned
  return rc;
}

void gif_animation_abandon(GifAnimation* animation) {
  delete animation;  // the output, not committed, is abandoned
}

int write_animated_gif(const char* name, std::span<const GifFrame> frames, int loop_count) {
  // Every frame is checked before anything is created.
  if (frames.empty() || !name) return ORX_IMAGE_BAD_AREA;
  for (const GifFrame& f : frames)
    if (const int rc = check_frame(f, frames[0].width, frames[0].height)) return rc;
  int rc = ORX_IMAGE_OK;
  GifAnimation* a = gif_animation_start(name, frames[0], loop_count, rc);
  if (!a) return rc;
  for (size_t i = 1; i < frames.size(); ++i) {
    rc = gif_animation_put(a, frames[i]);
    if (rc != ORX_IMAGE_OK) {
      gif_animation_abandon(a);
      return rc;
    }
  }
  return gif_animation_finish(a);
}

}  // namespace image

int writegif(const char* name, ImageRecord* image) {
  std::lock_guard guard(image::gif_lock().mutex);
  try {
    return image::write_still(name, image);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
