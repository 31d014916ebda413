// What the media output needs of the FLIC writer beyond its C interface.
#pragma once

#include <cstdint>
#include <string>

#include "orxutil/flic.h"

namespace media::flic {

// FLI holds pictures up to 320 x 200; larger ones need FLC.
inline constexpr uint32_t kFliMaxWidth = 320, kFliMaxHeight = 200;

// Whether `name`'s extension is .fli (any case).
bool is_fli_name(const std::string& name);
// Whether the writer makes FLI data for `name`: its extension is .fli and
// the frames fit.
bool fli_fits(const std::string& name, uint32_t width, uint32_t height);

// Frees the writer without putting the file in place: an older file of
// that name stays as it was.
void abandon(ORXOFlic* flic);

}  // namespace media::flic
