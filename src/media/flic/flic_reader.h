// The FLIC reader with limits a caller can set (the exported ORXFlicOpen
// uses the defaults).
#pragma once

#include "media/flic/flic_format.h"
#include "orxutil/flic.h"

namespace media::flic {

enum class OpenError { none, cannot_open, bad_header, no_memory };

// Why the last open of this thread failed its header check.
inline thread_local HeaderError last_header_error = HeaderError::none;

ORXFlic* open(const char* name, const FlicLimits& limits, OpenError& error);

}  // namespace media::flic
