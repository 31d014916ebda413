// The format of a page: the compression table, then the colour model's
// layout, each check naming what it refuses.
#include "image/tiff/tiff_format.h"

#include <cstdio>

#include "orxutil/image.h"

namespace image::tiff {

namespace {

struct Compression {
  uint32_t number;
  Codec codec;
  // Used by page_format to decide whether tag 317 is checked at all.
  bool predictor;  // horizontal differencing (tag 317 = 2) applies to its rows
};

// clang-format off
constexpr Compression kCompressions[] = {
    {1, Codec::none, false},   {2, Codec::fax, false},      {3, Codec::fax, false},
    {4, Codec::fax, false},    {5, Codec::lzw, true},       {6, Codec::jpeg, false},
    {7, Codec::jpeg, false},   {8, Codec::deflate, true},   {32946, Codec::deflate, true},
    {32773, Codec::packbits, false},
};
// clang-format on

const char* photometric_name(int32_t p) {
  // Only adds a name to refusal messages.
  switch (p) {
    case 4:
      return " (transparency mask)";
    case 8:
    case 9:
    case 10:
      return " (CIE L*a*b*)";
    case 32844:
    case 32845:
      return " (LogLuv)";
    default:
      return "";
  }
}

// The layout of rows in the colour model of the page, or a refusal.
bool colour_layout(const Directory& d, int32_t photometric, Codec codec, PageFormat& f,
                   char (&reason)[120]) {
  // Only the first sample's bits are read; sample_checks has already refused unequal bits.
  const uint32_t bits = d.bits[0], spp = samples_per_pixel(d);
  RowFormat& row = f.row;
  row.wide = false;
  switch (photometric) {
    case 0:
    case 1:
    case 3: {
      const bool palette = photometric == 3;
      const bool sub_byte = bits < 8;
      // Grey and palette take one or two samples, but sub-byte depths take exactly one.
      if (spp > 2 || (sub_byte && spp != 1)) {
        std::snprintf(reason, sizeof reason, "TIFF %s pictures with %u samples are not supported",
                      palette ? "palette" : "grey", spp);
        return false;
      }
      if (palette && bits == 16) {
        std::snprintf(reason, sizeof reason, "TIFF palette pictures of 16 bits are not supported");
        return false;
      }
      // sample_checks leaves only 1, 2, 4, 8 or 16 bits, so `words` means 16.
      row.layout = bits == 1   ? Layout::bilevel
                   : bits == 2 ? Layout::crumbs
                   : bits == 4 ? Layout::nibbles
                   : bits == 8 ? Layout::bytes
                               : Layout::words;
      // Only photometric 0 at 1 or 16 bits is marked inverted.
      row.invert = photometric == 0 && (bits == 1 || bits == 16);
      return true;
    }
    case 2:
    case 5: {
      // RGB (2) needs at least 3 samples and CMYK (5) at least 4; more samples are allowed.
      const uint32_t needed = photometric == 2 ? 3 : 4;
      if (spp < needed || bits < 8) {
        std::snprintf(reason, sizeof reason, "TIFF %s with %u samples of %u bits is not supported",
                      photometric == 2 ? "RGB" : "CMYK", spp, bits);
        return false;
      }
      row.layout = photometric == 2 ? Layout::rgb : Layout::cmyk;
      // `bits` is 8 or 16 here, since it is at least 8 and from the allowed set.
      row.wide = bits == 16;
      return true;
    }
    case 6:
      if (bits != 8 || spp != 3) {
        std::snprintf(reason, sizeof reason,
                      "TIFF YCbCr with %u samples of %u bits is not supported", spp, bits);
        return false;
      }
      row.layout = Layout::rgb;
      // JPEG skips the subsampling and planar checks, and `ycbcr` stays false.
      if (codec == Codec::jpeg) return true;  // the JPEG decoder gives RGB
      if (d.planar != 1 ||
          (d.subsampling[0] != 1 && d.subsampling[0] != 2 && d.subsampling[0] != 4) ||
          (d.subsampling[1] != 1 && d.subsampling[1] != 2 && d.subsampling[1] != 4)) {
        std::snprintf(reason, sizeof reason, "TIFF YCbCr subsampling %ux%u%s is not supported",
                      d.subsampling[0], d.subsampling[1], d.planar != 1 ? " in planes" : "");
        return false;
      }
      f.ycbcr = true;
      f.sub_x = d.subsampling[0];
      f.sub_y = d.subsampling[1];
      return true;
    default:
      std::snprintf(reason, sizeof reason, "TIFF photometric interpretation %d%s is not supported",
                    int(photometric), photometric_name(photometric));
      return false;
  }
}

// The compression, sample and layout checks that do not depend on the
// colour model.
bool sample_checks(const Directory& d, Codec codec, char (&reason)[120]) {
  // Format 4 is accepted along with 1, and formats 2 and 3 get named refusals.
  const uint32_t bits = d.bits[0];
  if (d.sample_format == 2 || d.sample_format == 3) {
    std::snprintf(reason, sizeof reason, "TIFF %s samples are not supported",
                  d.sample_format == 2 ? "signed integer" : "floating-point");
    return false;
  }
  if (d.sample_format != 1 && d.sample_format != 4) {
    std::snprintf(reason, sizeof reason, "TIFF sample format %u is not supported", d.sample_format);
    return false;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    std::snprintf(reason, sizeof reason, "TIFF with %u-bit samples is not supported", bits);
    return false;
  }
  // With `bits_count` 0 or 1 the loop does not run.
  for (uint32_t i = 1; i < d.bits_count; ++i)
    if (d.bits[i] != bits) {
      std::snprintf(reason, sizeof reason,
                    "TIFF samples of unequal bits (%u and %u) are not supported", bits,
                    unsigned(d.bits[i]));
      return false;
    }
  if (d.planar != 1 && d.planar != 2) {
    std::snprintf(reason, sizeof reason, "TIFF planar configuration %u is not supported", d.planar);
    return false;
  }
  if (codec == Codec::fax && (bits != 1 || samples_per_pixel(d) != 1)) {
    std::snprintf(reason, sizeof reason, "TIFF fax compression of %u-bit samples is not supported",
                  bits);
    return false;
  }
  // Bit value 2 of T.4 options marks uncompressed mode, which only compression 3 reads.
  if (codec == Codec::fax && d.compression == 3 && (d.t4_options & 2)) {
    std::snprintf(reason, sizeof reason, "TIFF fax data in uncompressed mode is not supported");
    return false;
  }
  // JPEG takes contiguous 8-bit samples, refusing 2 samples and more than 3.
  if (codec == Codec::jpeg &&
      (bits != 8 || d.planar != 1 || samples_per_pixel(d) == 2 || samples_per_pixel(d) > 3)) {
    std::snprintf(reason, sizeof reason,
                  "TIFF JPEG compression of %u samples of %u bits%s is not supported",
                  samples_per_pixel(d), bits, d.planar != 1 ? " in planes" : "");
    return false;
  }
  if (d.planar == 2 && samples_per_pixel(d) > 1 && bits < 8) {
    std::snprintf(reason, sizeof reason, "TIFF planes of %u-bit samples are not supported", bits);
    return false;
  }
  return true;
}

}  // namespace

// The order is compression, sample checks, colour layout, predictor, tile width, then sizes. `f`
// is reset first. A refusal returns ORX_IMAGE_UNSUPPORTED with `reason` set; success returns
// ORX_IMAGE_OK with `reason` empty.
int page_format(const Directory& d, bool big_endian, PageFormat& f, char (&reason)[120]) {
  f = PageFormat{};
  reason[0] = 0;
  const Compression* compression = nullptr;
  for (const Compression& c : kCompressions)
    if (c.number == d.compression) compression = &c;
  if (!compression) {
    std::snprintf(reason, sizeof reason, "TIFF compression %u is not supported", d.compression);
    return ORX_IMAGE_UNSUPPORTED;
  }
  f.codec = compression->codec;
  if (!sample_checks(d, f.codec, reason)) return ORX_IMAGE_UNSUPPORTED;
  const int32_t photometric = photometric_of(d);
  if (!colour_layout(d, photometric, f.codec, f, reason)) return ORX_IMAGE_UNSUPPORTED;
  f.bits = d.bits[0];
  const uint32_t spp = samples_per_pixel(d);
  // With planar configuration 2 each block holds one sample of every pixel.
  f.block_samples = d.planar == 2 ? 1 : spp;
  // Only codecs marked `predictor` (LZW and deflate) check tag 317, and 1 means no predictor.
  if (compression->predictor && d.predictor != 1) {
    if (d.predictor != 2) {
      std::snprintf(reason, sizeof reason, "TIFF predictor %u%s is not supported", d.predictor,
                    d.predictor == 3 ? " (floating point)" : "");
      return ORX_IMAGE_UNSUPPORTED;
    }
    if ((f.bits != 8 && f.bits != 16) || f.ycbcr) {
      std::snprintf(reason, sizeof reason, "TIFF predictor 2 on %u-bit %s is not supported", f.bits,
                    f.ycbcr ? "YCbCr samples" : "samples");
      return ORX_IMAGE_UNSUPPORTED;
    }
    f.predictor = true;
  }
  const uint64_t bw = block_width(d);
  // A tile's rows must be whole bytes. For example, a 12-pixel tile of 1-bit samples has 12-bit
  // rows and is refused.
  if (d.tiled && (bw * f.bits * f.block_samples) % 8 != 0) {
    std::snprintf(reason, sizeof reason,
                  "TIFF tiles %u pixels wide of %u-bit samples are not supported", unsigned(bw),
                  f.bits);
    return ORX_IMAGE_UNSUPPORTED;
  }
  f.row.width = d.width;
  f.row.big_endian = big_endian;
  if (f.ycbcr) {
    f.row.samples = 3;
    f.row.row_bytes = size_t(d.width) * 3;
    // Each group of sub_x pixels across takes sub_x × sub_y luma bytes plus 2 chroma bytes and
    // covers sub_y rows. Example: bw 100 at 2×2 gives 50 groups × 6 = 300 bytes.
    f.block_row_bytes = size_t((bw + f.sub_x - 1) / f.sub_x * (f.sub_x * f.sub_y + 2));
  } else {
    // JPEG strips come out as 1 or 3 samples whatever the tags say.
    f.row.samples = f.codec == Codec::jpeg && spp >= 3 ? 3 : spp;
    // The JPEG decoder delivers `row.samples` per pixel, so block sizes follow it.
    if (f.codec == Codec::jpeg) f.block_samples = f.row.samples;
    // Rows round up to whole bytes, e.g. width 10 at 1 bit and 1 sample gives 2 bytes.
    f.row.row_bytes = size_t((uint64_t(d.width) * f.bits * f.row.samples + 7) / 8);
    f.block_row_bytes = size_t((bw * f.bits * f.block_samples + 7) / 8);
  }
  return ORX_IMAGE_OK;
}

uint64_t block_bytes(const PageFormat& f, uint32_t rows) {
  // For YCbCr, rows round up to whole groups of sub_y rows, e.g. 5 rows at sub_y 2 gives 3 ×
  // block_row_bytes.
  if (f.ycbcr) return (uint64_t(rows) + f.sub_y - 1) / f.sub_y * f.block_row_bytes;
  return uint64_t(rows) * f.block_row_bytes;
}

}  // namespace image::tiff
