// The palette of an image record (entries of blue, green, red, 0) as a
// media input palette: 256 entries of red, green, blue, black past the
// image's own entries.
#pragma once

#include <cstdint>

#include "orxutil/image.h"

namespace media {

inline void copy_image_palette(const ImageRecord& image, uint8_t* rgb768) {
  for (uint32_t i = 0; i < 256; ++i) {
    const bool present = i < image.palette_size;
    rgb768[3 * i + 0] = present ? image.palette[4 * i + 2] : 0;
    rgb768[3 * i + 1] = present ? image.palette[4 * i + 1] : 0;
    rgb768[3 * i + 2] = present ? image.palette[4 * i + 0] : 0;
  }
}

}  // namespace media
