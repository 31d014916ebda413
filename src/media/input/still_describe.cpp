// The still readers' descriptions: codec or compression, bits per sample,
// colour model and chroma sampling, from the records the format's info
// calls fill (nothing is decoded).
#include "media/input/still_describe.h"

#include <algorithm>
#include <memory>
#include <string>

#include "image/jpeg/jpeg.h"
#include "image/jpeg/jpeg_decoder.h"
#include "image/png/png.h"
#include "image/whole_file.h"
#include "media/input/gfile_describe.h"
#include "orxutil/image.h"

namespace media {

namespace {

// Up to 8 bits is palette, more is RGB: 4 gives "palette", 24 gives "RGB".
const char* index_or_colour(int bits) { return bits <= 8 ? "palette" : "RGB"; }

// Unlisted frame types give an empty string, so the coding then reads just "JPEG " with nothing
// after the space.
const char* jpeg_process(int frame_type) {
  switch (frame_type) {
    case 0:
      return "baseline";
    case 1:
      return "extended";
    case 2:
      return "progressive";
    case 3:
      return "lossless";
    case 9:
      return "arithmetic";
    case 10:
      return "progressive arithmetic";
    case 11:
      return "lossless arithmetic";
    default:
      return "";
  }
}

// TIFF compression codes and their names.
struct TiffCompression {
  int code;
  const char* name;
};
// Searched linearly by describe_tiff; two codes name Deflate, and any code not listed is shown as
// "compression N".
constexpr TiffCompression kTiffCompressions[] = {
    {1, "uncompressed"}, {2, "CCITT RLE"},    {3, "G3 fax"},        {4, "G4 fax"},
    {5, "LZW"},          {6, "old JPEG"},     {7, "JPEG"},          {8, "Deflate"},
    {32946, "Deflate"},  {32773, "PackBits"}, {34712, "JPEG 2000"},
};

// TIFF photometric interpretations and their colour models.
const char* tiff_colour(int photometric, int samples, int bits) {
  // Photometric 0 and 1 both describe grey: 1-bit samples read "black and white", and two samples
  // read "grey with alpha". RGB with 4 or more samples reads "RGBA"; unknown values give an empty
  // string.
  switch (photometric) {
    case 0:
    case 1:
      return bits == 1 ? "black and white" : samples == 2 ? "grey with alpha" : "grey";
    case 2:
      return samples >= 4 ? "RGBA" : "RGB";
    case 3:
      return "palette";
    case 4:
      return "mask";
    case 5:
      return "CMYK";
    case 6:
      return "YCbCr";
    case 8:
      return "CIE L*a*b*";
    default:
      return "";
  }
}

}  // namespace

void describe_bmp(const char* path, GFileDescription& out) {
  ORXBitmapInfoHeader info{};
  if (bmpinfo(path, &info) != ORX_IMAGE_OK) return;
  // Indexed by the compression field, so 1 gives "BMP RLE8", and any value from 4 up is printed as
  // a number, e.g. "BMP compression 6".
  static const char* const kNames[] = {"uncompressed", "RLE8", "RLE4", "bit fields"};
  set_text(out.coding,
           std::string("BMP ") + (info.compression < 4
                                      ? kNames[info.compression]
                                      : "compression " + std::to_string(info.compression)));
  // Reports bits per sample: an 8-bit or smaller count is itself, while deeper pixels count as 8
  // per channel, so 24 gives 8.
  out.bits = info.bit_count <= 8 ? info.bit_count : 8;
  set_text(out.colour, info.bit_count == 32 ? "RGBA" : index_or_colour(info.bit_count));
}

void describe_pcx(const char* path, GFileDescription& out) {
  PcxInfo info{};
  if (pcxinfo(path, &info) != ORX_IMAGE_OK) return;
  set_text(out.coding, "PCX RLE");
  // Bits per pixel are per-plane bits times planes: 8 x 3 = 24 gives 8 bits and "RGB", while 1 x 4
  // = 4 gives 4 bits and "palette".
  const int bits = info.bits * info.planes;
  out.bits = uint32_t(bits <= 8 ? bits : info.bits);
  set_text(out.colour, index_or_colour(bits));
}

void describe_tga(const char* path, GFileDescription& out) {
  TgaInfo info{};
  if (tgainfo(path, &info) != ORX_IMAGE_OK) return;
  // Types 9 and above are the run-length forms; masking with 7 gives the base type (1 palette, 2
  // true colour, 3 grey), so type 10 reads as RLE true colour.
  set_text(out.coding, info.image_type >= 9 ? "TGA RLE" : "TGA uncompressed");
  const int type = info.image_type & 7;
  // True colour is reported as 8 bits per channel; palette and grey report the whole pixel depth.
  out.bits = uint32_t(type == 2 ? 8 : info.pixel_depth);
  set_text(out.colour, type == 1   ? "palette"
                       : type == 3 ? "grey"
                                   : (info.alpha_bits == 8 ? "RGBA" : "RGB"));
}

void describe_png(const char* path, GFileDescription& out) {
  PngInfo info{};
  if (pngheader(path, &info) != ORX_IMAGE_OK) return;
  set_text(out.coding, info.interlace ? "PNG Adam7" : "PNG");
  out.bits = uint32_t(info.bit_depth);
  // Indexed by PNG colour type; the gaps at 1 and 5 are empty, and the range check keeps other
  // values from indexing past the table.
  static const char* const kColours[] = {"grey", "",    "RGB", "palette", "grey with alpha",
                                         "",     "RGBA"};
  if (info.colour_type >= 0 && info.colour_type <= 6)
    set_text(out.colour, kColours[info.colour_type]);
}

void describe_jpeg(const char* path, GFileDescription& out) {
  image::FileBytes bytes;
  image::InputFile input;
  if (!image::open_input(input, path)) return;
  // The frame header is near the start: 1 MiB holds it in any file
  // written by a camera or a tool (thumbnails included).
  if (!image::read_bytes(input, 0, std::min<uint64_t>(input.size, 1u << 20), bytes)) return;
  auto decoder = std::make_unique<image::jpeg::Decoder>();
  image::jpeg::Decoder& d = *decoder;
  d.data = {bytes.data.get(), bytes.size};
  // Starts after the two-byte start-of-image marker that the check below confirms as FF D8.
  d.position = 2;
  bool found_scan = false;
  const uint8_t* start = bytes.data.get();
  if (bytes.size < 2 || start[0] != 0xFF || start[1] != 0xD8) return;
  // The decoder keeps its state in the record: no lock is needed.
  if (image::jpeg::read_markers(d, image::jpeg::Stop::at_frame, found_scan) !=
          image::jpeg::Error::ok ||
      !d.has_frame)
    return;
  // Only the markers up to the frame header are parsed, so precision and components come from that
  // header alone.
  set_text(out.coding, std::string("JPEG ") + jpeg_process(d.frame_type));
  out.bits = uint32_t(d.precision);
  // Component count decides the colour model; three components also name the chroma sampling from
  // the first two components' factors. Any other count leaves the colour unset.
  if (d.component_count == 1) {
    set_text(out.colour, "grey");
  } else if (d.component_count == 4) {
    set_text(out.colour, "CMYK");
  } else if (d.component_count == 3) {
    set_text(out.colour, "YCbCr");
    set_text(out.sampling, sampling_name(d.components[0].h, d.components[0].v, d.components[1].h,
                                         d.components[1].v));
  }
}

void describe_gif(const char* path, GFileDescription& out) {
  GifInfo info{};
  if (gifinfo(path, &info) != ORX_IMAGE_OK) return;
  set_text(out.coding, info.interlaced ? "GIF LZW interlaced" : "GIF LZW");
  // The bit depth of the colour table is reported, not a per-pixel sample depth.
  out.bits = uint32_t(info.table_bits);
  set_text(out.colour, "palette");
}

void describe_tiff(const char* path, uint32_t pages, GFileDescription& out) {
  TiffInfo info{};
  if (tiffinfo(path, &info) != ORX_IMAGE_OK) return;
  // The fallback name stays when no table entry matches; otherwise the table's name replaces it.
  std::string name = "compression " + std::to_string(info.compression);
  for (const TiffCompression& c : kTiffCompressions)
    if (c.code == info.compression) name = c.name;
  set_text(out.coding, "TIFF " + name);
  out.bits = uint32_t(info.bits_per_sample);
  set_text(out.colour, tiff_colour(info.photometric, info.samples_per_pixel, info.bits_per_sample));
  // The page count comes from the caller rather than from this info record.
  out.pages = pages;
}

}  // namespace media
