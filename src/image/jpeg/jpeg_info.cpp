// The file entry points: jpeginfo and loadjpg, the image-record form of the
// decoder, and the writer's quality from the profile.
#include <cstring>
#include <mutex>
#include <new>

#include "image/jpeg/jpeg_decoder.h"
#include "image/load_note.h"
#include "image/whole_file.h"
#include "platform/platform.h"

namespace image {

FormatLock& jpeg_lock() {
  static FormatLock lock;
  return lock;
}

namespace {

// The most a JPEG file may weigh here; larger files are refused unread.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

// loadjpg's side limit, beyond which the image record cannot address rows.
constexpr uint32_t kMaxLoadSide = 32767;

int read_file(const char* name, FileBytes& bytes) {
  InputFile input;
  if (!open_input(input, name)) return ORX_IMAGE_CANNOT_READ;
  if (input.size > kMaxFileBytes) return ORX_IMAGE_CANNOT_READ;
  if (!read_bytes(input, 0, input.size, bytes) || bytes.size != input.size)
    return ORX_IMAGE_CANNOT_READ;
  return ORX_IMAGE_OK;
}

int info(const char* name, JpegInfo* out) {
  if (!out) return ORX_IMAGE_BAD_AREA;
  std::memset(out, 0, sizeof *out);
  FileBytes bytes;
  if (const int rc = read_file(name, bytes)) return rc;
  const std::span<const uint8_t> data{bytes.data.get(), bytes.size};
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return ORX_IMAGE_JPEG_BAD;
  auto decoder = std::make_unique<jpeg::Decoder>();
  jpeg::Decoder& d = *decoder;
  d.data = data;
  d.position = 2;
  bool found_scan = false;
  if (jpeg::read_markers(d, jpeg::Stop::at_frame, found_scan) != jpeg::Error::ok || !d.has_frame)
    return ORX_IMAGE_JPEG_BAD;
  out->frame_type = d.frame_type;
  out->width = d.width;
  out->height = d.height;
  out->components = d.component_count;
  out->precision = d.precision;
  for (int i = 0; i < d.component_count; ++i) out->component_ids[i] = d.components[i].id;
  out->image_bits = d.component_count == 1 ? 8 : 24;
  return ORX_IMAGE_OK;
}

int load(const char* name, ImageRecord* image) {
  if (const int rc = validate(image, kBits8_24)) return rc;  // before touching the file
  FileBytes bytes;
  if (const int rc = read_file(name, bytes)) return rc;
  JpegDecodeRequest request;
  request.data = {bytes.data.get(), bytes.size};
  request.limits.max_width = kMaxLoadSide;
  request.limits.max_height = kMaxLoadSide;
  request.limits.max_pixels = uint64_t(kMaxLoadSide) * kMaxLoadSide;
  JpegDecodeReport report;
  const int rc = jpeg_decode_image(request, image, &report);
  if (report.truncated) note_cut(report.truncated_row, report.height);
  return rc;
}

}  // namespace

int jpeg_decode_image(const JpegDecodeRequest& request, ImageRecord* image,
                      JpegDecodeReport* report) {
  if (const int rc = validate(image, kBits8_24)) return rc;
  const int bits = image_bits(*image);
  JpegDestination destination;
  destination.pixels = bits == 8 ? JpegPixels::grey : JpegPixels::bgr;
  destination.top_row = image_row(*image, image->top) + int64_t(image->left) * (bits / 8);
  destination.stride = -ptrdiff_t(image->pitch);
  destination.width = image->right - image->left + 1;
  destination.height = image->bottom - image->top + 1;
  JpegDecodeReport local;
  const int rc = jpeg_decode(request, destination, &local);
  if (report) *report = local;
  // A grey picture gets the grey ramp, whatever palette the image had.
  if (bits == 8 && local.components == 1 && image->palette) {
    uint8_t ramp[256 * 4];
    for (int i = 0; i < 256; ++i) {
      ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = uint8_t(i);
      ramp[4 * i + 3] = 0;
    }
    set_palette(*image, ramp, 256);
  }
  return rc;
}

int jpeg_profile_quality() {
  return glint::platform::profile_int("ORX Video Tools", "JPEGLevel", 100);
}

}  // namespace image

extern "C" {

ORX_API int jpeginfo(const char* file_name, JpegInfo* info) {
  std::lock_guard guard(image::jpeg_lock().mutex);
  try {
    return image::info(file_name, info);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

ORX_API int loadjpg(const char* file_name, ImageRecord* image) {
  std::lock_guard guard(image::jpeg_lock().mutex);
  image::clear_load_note();
  try {
    return image::load(file_name, image);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // extern "C"
