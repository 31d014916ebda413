// What the media output needs of the FLIC writer beyond its C interface.
#pragma once

#include "orxutil/flic.h"

namespace media::flic {

// Frees the writer without putting the file in place: an older file of
// that name stays as it was.
void abandon(ORXOFlic* flic);

}  // namespace media::flic
