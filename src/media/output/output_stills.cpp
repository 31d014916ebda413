// The still writers' glue: the frame in the image record, written by the
// image library's writer of each still kind with the output's options.
#include "image/gif/gif_writer.h"
#include "image/image_writers.h"
#include "image/jpeg/jpeg.h"
#include "image/pcx_tga_writers.h"
#include "image/png/png.h"
#include "image/tiff/tiff.h"
#include "media/output/output_kinds.h"
#include "media/output/output_state.h"

namespace media::output {

// RLE is asked for only when the compression option is RLE and the output has 8 bits per pixel, so
// any other depth is written uncompressed even with RLE chosen.
int write_bmp(OutputState& state, const char* path) {
  OGFile& o = state.pub;
  return image::writebmp(path, &o.image,
                         state.options.compression == OGFILE_COMPRESS_RLE && o.output_bits == 8);
}

// Unlike BMP, TGA takes the RLE option at every output depth.
int write_tga(OutputState& state, const char* path) {
  return writetga(path, &state.pub.image, state.options.compression == OGFILE_COMPRESS_RLE);
}

int write_pcx(OutputState& state, const char* path) { return writepcx(path, &state.pub.image); }

int write_gif(OutputState& state, const char* path) { return writegif(path, &state.pub.image); }

// Deflate levels above 10 become 0; bit 0 carries the interlace flag, so level 7 with interlace
// gives 1 | 7 << 4 = 113.
int write_png(OutputState& state, const char* path) {
  // Option bits 4 to 7: the deflate level plus one, as the options hold it.
  const uint32_t level = state.options.deflate_level <= 10 ? state.options.deflate_level : 0;
  return writepng(path, &state.pub.image, (state.options.interlace ? 1 : 0) | int(level << 4));
}

// The quality comes from the public record rather than from the options.
int write_jpeg(OutputState& state, const char* path) {
  return image::writejpg(path, &state.pub.image, state.pub.jpeg_quality, 0);
}

int write_tiff(OutputState& state, const char* path) {
  const uint32_t compression = state.options.compression;
  // Each compression option maps to one TIFF scheme, RLE to the Modified Huffman fax scheme, and
  // any other value, none included, to an uncompressed file.
  const int option = compression == OGFILE_COMPRESS_LZW        ? kTiffLzw
                     : compression == OGFILE_COMPRESS_PACKBITS ? kTiffPackBits
                     : compression == OGFILE_COMPRESS_G3       ? kTiffFaxG3
                     : compression == OGFILE_COMPRESS_G4       ? kTiffFaxG4
                     : compression == OGFILE_COMPRESS_RLE      ? kTiffFaxMh
                     : compression == OGFILE_COMPRESS_DEFLATE  ? kTiffDeflate
                                                               : kTiffNone;
  // Only a predictor option of exactly 2 turns the predictor on; it is ORed into the same flags as
  // the compression.
  const int predictor = state.options.predictor == 2 ? kTiffPredictor : 0;
  return writetif(path, &state.pub.image, option | predictor, -1);
}

}  // namespace media::output
