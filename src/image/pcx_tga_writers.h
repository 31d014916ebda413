// The PCX and TGA writers (used by the still-image output), the locks that
// serialise each format's functions, and the alpha channel of 32-bit TGA
// files for the media input.
#pragma once

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

FormatLock& pcx_lock();
FormatLock& tga_lock();

}  // namespace image

// Writes the area of a 1- or 8-bit image as a run-length coded PCX file.
// ORX_IMAGE_OK, or ORX_IMAGE_BAD_BITS (other depths), ORX_IMAGE_CANNOT_CREATE (cannot create),
// ORX_IMAGE_TOO_LARGE (a side above 65535), ORX_IMAGE_SHORT_WRITE (short write), or a validation
// code. A failed write leaves any old file.
int writepcx(const char* name, ImageRecord* image);

// Writes the area of a 24-bit image as a TGA file, run-length coded when
// `run_length` is non-zero. Codes as writepcx.
int writetga(const char* name, ImageRecord* image, int run_length);

// Loads the 8-bit alpha channel of a 32-bit true-colour TGA file (alpha bits
// 8) into the area of an 8-bit image, under the geometry rules of loadtga;
// the image gets the grey ramp. ORX_IMAGE_TGA_VARIANT when the file has no such channel.
int loadtga_alpha(const char* name, ImageRecord* alpha8);
