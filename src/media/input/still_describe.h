// What the still-image readers know of a file, for GFileDescribe: the
// format's own info records (and the JPEG frame header for its sampling).
#pragma once

#include "orxutil/gfile.h"

namespace media {

void describe_bmp(const char* path, GFileDescription& out);
void describe_pcx(const char* path, GFileDescription& out);
void describe_tga(const char* path, GFileDescription& out);
void describe_png(const char* path, GFileDescription& out);
void describe_jpeg(const char* path, GFileDescription& out);
void describe_gif(const char* path, GFileDescription& out);
void describe_tiff(const char* path, uint32_t pages, GFileDescription& out);

}  // namespace media
