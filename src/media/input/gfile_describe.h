// Helpers for the readers' describe hooks (GFileDescribe): text fields and
// the names of four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "orxutil/gfile.h"

namespace media {

template <size_t N>
void set_text(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// A four-character code as text ("MJPG", "rle "), trailing blanks dropped;
// bytes that are not printable become '?'.
std::string fourcc_text(uint32_t little_endian_code);

// The chroma sampling of the raw YUV codings named by four-character codes
// ("4:2:0" for I420 and YV12, "4:2:2" for YUY2 and UYVY); "" for others.
const char* fourcc_sampling(const std::string& code);

// "4:2:0" and the like from the sampling factors of a picture's luma and
// chroma (JPEG's h and v); "" when they fit no common name.
std::string sampling_name(int luma_h, int luma_v, int chroma_h, int chroma_v);

}  // namespace media
