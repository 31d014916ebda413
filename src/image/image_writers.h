// The still-image writers that the media output uses. Each writes the
// image's working area to a named file through a temporary file, so a
// failed write leaves any old file as it was.
#pragma once

#include "orxutil/image.h"

namespace image {

// A 1-, 8- or 24-bit image as an uncompressed BMP, or with `run_length` an
// 8-bit image as RLE8. ORX_IMAGE_OK, or
// ORX_IMAGE_BAD_AREA/ORX_IMAGE_COMPRESSED/ORX_IMAGE_BAD_BITS/ORX_IMAGE_BAD_ADDRESS from validation,
// ORX_IMAGE_UNSUPPORTED run-length asked for an image that is not 8-bit, ORX_IMAGE_CANNOT_CREATE
// the file cannot be created, ORX_IMAGE_SHORT_WRITE a write failed, ORX_IMAGE_TOO_LARGE the file
// would exceed 4 GiB.
int writebmp(const char* name, ImageRecord* image, int run_length);

}  // namespace image
