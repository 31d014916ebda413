// The lock every TIFF function holds while it reads or writes.
#pragma once

#include "image/image_validate.h"

namespace image::tiff {

FormatLock& tiff_lock();

}  // namespace image::tiff
