// The still-image writers that the media output uses. Each writes the
// image's working area to a named file through a temporary file, so a
// failed write leaves any old file as it was.
#pragma once

#include "orxutil/image.h"

namespace image {

// A 1-, 8- or 24-bit image as an uncompressed BMP, or with `run_length` an
// 8-bit image as RLE8. 0, or -1/-12/-26/-42 from validation, -9 run-length
// asked for an image that is not 8-bit, -10 the file cannot be created,
// -3 a write failed, -73 the file would exceed 4 GiB.
int writebmp(const char* name, ImageRecord* image, int run_length);

}  // namespace image
