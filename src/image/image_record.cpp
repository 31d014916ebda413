// The image record: allocation, release, validation and the palette rules
// shared by the codecs.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

int grey_step(int bits) {
  static constexpr int kSteps[9] = {0, 255, 85, 36, 17, 8, 4, 2, 1};
  return bits >= 1 && bits <= 8 ? kSteps[bits] : 0;
}

bool is_grey_ramp(const uint8_t* palette, uint32_t entries) {
  if (entries < 2 || entries > 256) return false;
  // A power-of-two count uses the allocation's ramp step (8 entries: 0, 36,
  // ..., 252); other counts spread 0..255 evenly.
  int bits = 0;
  while ((1u << bits) < entries) ++bits;
  const bool power_of_two = (1u << bits) == entries;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t v = power_of_two ? i * uint32_t(grey_step(bits)) : i * 255 / (entries - 1);
    const uint8_t* e = palette + 4 * i;
    if (e[0] != v || e[1] != v || e[2] != v) return false;
  }
  return true;
}

void set_palette(ImageRecord& image, const uint8_t* bgr0, uint32_t entries) {
  const int bits = image_bits(image);
  const uint32_t capacity = bits < 16 ? 1u << std::min(bits, 8) : 0;
  const uint32_t count = std::min(entries, capacity);
  if (count) std::memcpy(image.palette, bgr0, size_t(count) * 4);
  for (uint32_t i = 0; i < count; ++i) image.palette[4 * i + 3] = 0;
  image.palette_size = count;
  image.header->colours_used = count;
  if (is_grey_ramp(image.palette, count))
    image.flags |= ORX_IMAGE_GREY;
  else
    image.flags &= ~ORX_IMAGE_GREY;
}

void advise_large_pages(void* block, size_t size) {
  // A big picture is filled once from top to bottom: in 2 MiB pages that is
  // a few hundred page faults instead of tens of thousands. Only a hint;
  // the kernel may ignore it.
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  if (size < 4 * kLargePage) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLargePage - 1);
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)start;
  (void)end;
#endif
}

uint8_t* release_pages(uint8_t* from, uint8_t* to) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(kPage - 1);
  if (end <= start) return from;
  // Pages never read again: their memory goes back now, not when the whole
  // block is freed.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  return reinterpret_cast<uint8_t*>(end);
}

int validate(ImageRecord* image, uint32_t allowed_bits) {
  if (!image || !image->pixels || !image->header) return ORX_IMAGE_BAD_AREA;
  if (image->right < image->left) std::swap(image->left, image->right);
  if (image->bottom < image->top) std::swap(image->top, image->bottom);
  const ORXBitmapInfoHeader& h = *image->header;
  const int bits = h.bit_count;
  const int32_t side_limit = bits == 1 ? 65535 : 32768;
  if (image->left < 0 || image->top < 0) return ORX_IMAGE_BAD_AREA;
  if (h.width <= 0 || h.height <= 0) return ORX_IMAGE_BAD_AREA;
  if (image->right >= h.width || image->right >= side_limit) return ORX_IMAGE_BAD_AREA;
  if (image->bottom >= h.height || image->bottom >= 32768) return ORX_IMAGE_BAD_AREA;
  if (image->pitch <= 0 || int64_t(image->pitch) < (int64_t(h.width) * bits + 7) / 8)
    return ORX_IMAGE_BAD_AREA;
  if (h.compression != 0) return ORX_IMAGE_COMPRESSED;
  if (!(bits_mask(bits) & allowed_bits)) return ORX_IMAGE_BAD_BITS;
  return ORX_IMAGE_OK;
}

}  // namespace image

using namespace image;

extern "C" {

ORX_API int allocimage(ImageRecord* image, int32_t width, int32_t height, int32_t bits) {
  if (!image) return ORX_IMAGE_BAD_AREA;
  std::memset(image, 0, sizeof *image);
  if (bits == 4) bits = 8;
  if (bits != 1 && bits != 8 && bits != 16 && bits != 24) return ORX_IMAGE_BAD_BITS;
  if (width <= 0 || height <= 0) return ORX_IMAGE_BAD_AREA;
  const int64_t pitch = dib_pitch(width, bits);
  const uint32_t entries = bits < 16 ? 1u << bits : 0;
  const int64_t pixel_bytes = pitch * height;
  // The pitch must fit its 32-bit field and the block must stay addressable
  // by 32-bit offsets as the file formats' own size fields are.
  if (pitch > INT32_MAX || pixel_bytes > int64_t(INT32_MAX) - 40 - 1024) return ORX_IMAGE_BAD_AREA;
  const size_t block = size_t(40 + entries * 4 + pixel_bytes);
  auto* memory = static_cast<uint8_t*>(std::calloc(1, block));
  if (!memory) return ORX_IMAGE_NO_MEMORY;
  advise_large_pages(memory, block);
  auto* header = reinterpret_cast<ORXBitmapInfoHeader*>(memory);
  header->size = 40;
  header->width = width;
  header->height = height;
  header->planes = 1;
  header->bit_count = uint16_t(bits);
  header->compression = 0;
  header->size_image = uint32_t(pixel_bytes);
  header->colours_used = entries;
  image->header = header;
  image->palette = memory + 40;
  image->palette_size = entries;
  image->pixels = memory + 40 + entries * 4;
  image->left = 0;
  image->top = 0;
  image->right = width - 1;
  image->bottom = height - 1;
  image->pitch = int32_t(pitch);
  if (bits <= 8) {
    const int step = grey_step(bits);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t v = uint8_t(i * step);
      image->palette[4 * i + 0] = v;
      image->palette[4 * i + 1] = v;
      image->palette[4 * i + 2] = v;
    }
  }
  image->flags = ORX_IMAGE_GREY;  // the grey ramp, or a 16-bit grey image
  return ORX_IMAGE_OK;
}

ORX_API int freeimage(ImageRecord* image) {
  if (!image) return ORX_IMAGE_BAD_AREA;
  if (!image->header) {
    std::memset(image, 0, sizeof *image);
    return ORX_IMAGE_OK;
  }
  std::free(image->header);  // the block begins with the header
  std::memset(image, 0, sizeof *image);
  return ORX_IMAGE_OK;
}

ORX_API int viewimage(void*, void*, void** palette_out, int32_t, int32_t, ImageRecord*) {
  if (palette_out) *palette_out = nullptr;
  return ORX_IMAGE_NO_MEMORY;
}

ORX_API int ORXVICInit(void) {
  static std::once_flag once;
  int result = 1;
  std::call_once(once, [&] { result = 2; });
  return result;
}

}  // extern "C"
