// The JPEG codec's library-internal interface: decoding a datastream held in
// memory (for loadjpg and for the TIFF reader's JPEG strips), the writer, and
// the quality the still-image output uses.
//
// The decoder keeps all its state in locals, so jpeg_decode may run on any
// thread without the JPEG lock; jpeginfo, loadjpg and writejpg hold it as
// every format's entry points do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

FormatLock& jpeg_lock();

// Bounds a frame header must keep. The defaults take any picture the image
// record can hold; callers that decode untrusted data with little memory
// (the fuzz target) set smaller ones.
struct JpegLimits {
  uint32_t max_width = 65535;
  uint32_t max_height = 65535;
  uint64_t max_pixels = uint64_t(1) << 28;  // width x height
};

// How the decoder turns three components into red, green and blue.
enum class JpegColour {
  automatic,  // YCbCr, unless an Adobe segment announces no transform
  ycbcr,      // always YCbCr to RGB (TIFF strips of photometric YCbCr)
  none,       // the components are red, green and blue (TIFF RGB strips)
};

// Byte order of the decoded pixels in the destination.
enum class JpegPixels {
  grey,  // one byte per pixel; needs a one-component datastream
  bgr,   // three bytes, blue first (the image record's 24-bit layout)
  rgb,   // three bytes, red first; needs 3 or 4 components
};

// Where the decoded picture goes: `top_row` is the address of the
// destination's top row and `stride` the distance in bytes from one row to
// the next one down (negative for a bottom-up image). Only the top-left
// min(file, width) x min(file, height) pixels are written.
struct JpegDestination {
  uint8_t* top_row = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  JpegPixels pixels = JpegPixels::rgb;
};

// The tables stream is read first; tables the data defines again replace
// its ones. Four components are converted to RGB as CMYK (inverted when an
// Adobe segment is present) or, with Adobe transform 2, as YCCK.
struct JpegDecodeRequest {
  std::span<const uint8_t> data;    // SOI ... EOI
  std::span<const uint8_t> tables;  // optional: SOI, DQT/DHT segments, EOI (TIFF's JPEG tables)
  JpegColour colour = JpegColour::automatic;
  JpegLimits limits{};
  // Components sampled at half the width or height are brought back to
  // full size by interpolating between neighbouring samples (3:1 weights,
  // across block and MCU-row edges) instead of repeating each sample. TIFF
  // readers show JPEG strips this way; the whole picture's samples are then
  // held until the end of the data.
  bool smooth_chroma = false;
};

// What the decoder reports beside the result code.
struct JpegDecodeReport {
  int32_t width = 0;  // of the frame
  int32_t height = 0;
  int32_t components = 0;  // 1, 3 or 4
  // The data ended early: a sequential picture is grey where the data did
  // not reach, a progressive one shows the scans that came.
  bool truncated = false;
  int32_t truncated_row = 0;  // with truncated: the rows above it are whole
};

// Decodes the datastream into `destination`. Returns 0 (also for truncated
// data, see the report), ORX_IMAGE_JPEG_BAD (unsupported or corrupt data: lossless and
// hierarchical frames, precision other than 8,
// component counts other than 1, 3 and 4, broken tables or scans; pixels
// decoded before a fault in the entropy-coded data stay), ORX_IMAGE_BAD_AREA (a side of 0
// or beyond the limits), ORX_IMAGE_BAD_BITS (the pixel layout does not fit the
// components), ORX_IMAGE_NO_MEMORY (no memory). Holds no lock: the state is all local.
int jpeg_decode(const JpegDecodeRequest& request, const JpegDestination& destination,
                JpegDecodeReport* report = nullptr);

// Decodes into the area of an 8-bit (one component; gets the grey ramp) or
// 24-bit (3 or 4 components) image record, as loadjpg does. Codes as
// jpeg_decode, plus the image validation codes.
int jpeg_decode_image(const JpegDecodeRequest& request, ImageRecord* image,
                      JpegDecodeReport* report = nullptr);

// Writer flags.
inline constexpr int kJpegProgressiveMask = 0x0F;  // 1 or 2: progressive scans
inline constexpr int kJpegThumbnail = 0x10;        // a JFXX thumbnail after the JFIF segment
// Keep quantisation entries above 255 (quality 23 and lower) as 16-bit
// tables, which makes the file extended rather than baseline. Without it
// they are clamped to 255, as common encoders do, so every baseline
// decoder reads the file.
inline constexpr int kJpegExtendedTables = 0x20;

// The largest side of a written thumbnail; the other side keeps the aspect.
inline constexpr int kJpegThumbnailSide = 80;

// Writes the area of an 8- or 24-bit image. An 8-bit image with the grey
// flag is written as one grey component, other 8-bit images through their
// palette as colour; colour is YCbCr with chrominance halved both ways.
// quality: 1 to 100 (outside, the scaling clamps as described at
// jpeg_quality_scale). ORX_IMAGE_OK,
// ORX_IMAGE_BAD_AREA/ORX_IMAGE_BAD_BITS/ORX_IMAGE_BAD_ADDRESS/ORX_IMAGE_COMPRESSED (validation),
// ORX_IMAGE_TOO_LARGE (a side above 65535), ORX_IMAGE_JPEG_THUMBNAIL (thumbnail too large or with a
// zero side), ORX_IMAGE_CANNOT_CREATE (cannot create), ORX_IMAGE_SHORT_WRITE (short write),
// ORX_IMAGE_NO_MEMORY (no memory). A failed write leaves any old file as it was.
int writejpg(const char* file_name, ImageRecord* image, int quality, int flags);
// The same datastream appended to `out` instead of a file (Motion JPEG
// frames); the codes of writejpg but ORX_IMAGE_CANNOT_CREATE and ORX_IMAGE_SHORT_WRITE. Holds no
// lock.
int jpeg_encode(ImageRecord* image, int quality, int flags, std::vector<uint8_t>& out);

// The quantisation scale in percent for a quality: 5000 for q <= 0,
// 5000 / q below 50, 200 - 2q from 50 to 100, 0 above 100.
int jpeg_quality_scale(int quality);

// The quantisation table (natural order) for a base table and a scale:
// (scale x base + 50) / 100, at least 1. True when an entry reached 256
// (the table must then be written with 16-bit entries).
bool jpeg_scaled_table(const uint8_t base[64], int scale, uint16_t out[64]);

// Whether the codec may use its AVX2 code where the processor has it (the
// default). Tests and benchmarks switch it off to run the plain code; the
// results are the same. Returns whether AVX2 code is now in use.
bool jpeg_set_simd(bool enabled);

// The quality the still-image output writes with: the profile key
// "JPEGLevel" of section "ORX Video Tools", 100 when absent.
int jpeg_profile_quality();

}  // namespace image
