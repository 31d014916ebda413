/*
 * Still-image codecs: the image record and its operations, and the readers
 * of each still format.
 *
 * An image is a device-independent bitmap in memory: rows bottom row first
 * (image row y, 0 = top, starts at pixels + (height - 1 - y) * pitch), the
 * pitch ((width * bits + 31) / 32) * 4 bytes, 1-bit pixels packed most
 * significant bit first, 24-bit pixels blue, green, red, 16-bit pixels grey.
 * The record also carries a working area (inclusive corners) that the codecs
 * load into, save from and convert. Every codec follows one pattern: an
 * information function fills a format record without decoding pixels; a
 * load function decodes into an image the caller allocated with allocimage;
 * a save function writes the image's area.
 *
 * Results: 0 is success, failures are the negative codes below. Each
 * format's functions are serialised by a lock of their own; different
 * formats may be used from different threads at once.
 */
#ifndef ORXUTIL_IMAGE_H
#define ORXUTIL_IMAGE_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes shared by every image operation. */
#define ORX_IMAGE_OK 0
#define ORX_IMAGE_BAD_AREA (-1)       /* bad area or argument, missing palette */
#define ORX_IMAGE_SHORT_WRITE (-3)    /* a write wrote less than asked */
#define ORX_IMAGE_CANNOT_READ (-4)    /* the file cannot be opened or read */
#define ORX_IMAGE_RANGE (-5)          /* an argument is out of its range */
#define ORX_IMAGE_UNSUPPORTED (-9)    /* BMP: bits/compression or a vertical RLE move */
#define ORX_IMAGE_CANNOT_CREATE (-10) /* the output file cannot be created */
#define ORX_IMAGE_COMPRESSED (-12)    /* the image header describes compressed pixels */
#define ORX_IMAGE_NO_MEMORY (-14)     /* out of memory (or no window system) */
#define ORX_IMAGE_NOT_PCX (-16)       /* not a PCX file, or an unsupported plane layout */
#define ORX_IMAGE_TGA_VARIANT (-25)   /* TGA variant not supported */
#define ORX_IMAGE_BAD_BITS (-26)      /* bits per pixel not allowed for this operation */
#define ORX_IMAGE_NOT_BMP (-27)       /* no "BM" signature, or a short header */
#define ORX_IMAGE_BAD_ADDRESS (-42)   /* the pixel address cannot be read */
#define ORX_IMAGE_TOO_LARGE (-73)     /* a side above 65535 for a format that cannot hold it */

#define ORX_IMAGE_GREY 0x1u /* ImageRecord.flags: a grey-scale image */

/* The 40-byte Windows bitmap information header, little-endian fields. */
typedef struct ORXBitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height; /* positive: bottom-up */
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression; /* 0 none, 1 RLE8, 2 RLE4, 3 bit fields */
  uint32_t size_image;
  int32_t x_pels_per_meter;
  int32_t y_pels_per_meter;
  uint32_t colours_used;
  uint32_t colours_important;
} ORXBitmapInfoHeader;

/* The image record. The caller owns it; allocimage fills it, freeimage
 * clears it. On this platform images are plain memory: dib_section is
 * always null. */
typedef struct ImageRecord {
  uint8_t *pixels;
  int32_t left, top, right, bottom; /* working area, inclusive */
  int32_t pitch;                    /* bytes per row */
  uint8_t *palette;                 /* entries of blue, green, red, 0 */
  uint32_t palette_size;            /* entries */
  uint32_t flags;                   /* ORX_IMAGE_GREY */
  ORXBitmapInfoHeader *header;      /* describes the pixels */
  void *dib_section;
} ImageRecord;

/* bits 1, 4 (gives 8), 8, 16 (grey) or 24. 0, -1 (width or height not
 * positive, or pitch x height too large), -14, -26. */
ORX_API int allocimage(ImageRecord *image, int32_t width, int32_t height, int32_t bits);
ORX_API int freeimage(ImageRecord *image);
/* There is no window system behind the library: always -14. */
ORX_API int viewimage(void *window, void *device_context, void **palette_out, int32_t column,
                      int32_t row, ImageRecord *image);
ORX_API int convertpaltorgb(ImageRecord *source, ImageRecord *destination);
ORX_API int convertrgbtopal(int32_t palette_size, ImageRecord *source, ImageRecord *destination);
/* The platform class: 2 on the first call (images are plain memory here),
 * 1 on later calls. */
ORX_API int ORXVICInit(void);

/* ------------------------------------------------------------------------
 * BMP, PCX and TGA.
 * ---------------------------------------------------------------------- */

/* bmpinfo fills the information header as read and normalised: a 12-byte
 * core header widened, colours used 0 made 2^bits below 16 bits, colours
 * important 0 made colours used, a negative (top-down) height made
 * positive, an image size of 0 computed. */
ORX_API int bmpinfo(const char *file_name, ORXBitmapInfoHeader *info);
ORX_API int loadbmp(const char *file_name, ImageRecord *image);

typedef struct PcxInfo {
  int32_t version;
  int32_t width;  /* xmax - xmin + 1 */
  int32_t height; /* ymax - ymin + 1 */
  int32_t bits;   /* bits per pixel per plane */
  int32_t planes;
  int32_t bytes_per_line;
  int32_t palette_info;
  int32_t image_bits; /* bits of the image to allocate */
} PcxInfo;

ORX_API int pcxinfo(const char *file_name, PcxInfo *info);
ORX_API int loadpcx(const char *file_name, ImageRecord *image);

typedef struct TgaInfo {
  int32_t id_length;
  int32_t width;
  int32_t height;
  int32_t colour_map_type;
  int32_t image_type;
  int32_t colour_map_entry_bits;
  int32_t x_origin;
  int32_t y_origin;
  int32_t pixel_depth;
  int32_t alpha_bits; /* descriptor bits 0 to 3 */
  int32_t origin;     /* descriptor bits 4 and 5 */
  int32_t interleave; /* descriptor bits 6 and 7 */
  int32_t image_bits; /* bits of the image to allocate: 8 or 24 */
} TgaInfo;

ORX_API int tgainfo(const char *file_name, TgaInfo *info);
ORX_API int loadtga(const char *file_name, ImageRecord *image);


/* ------------------------------------------------------------------------
 * PNG. The operations are the library's own (media input and output), not
 * exported; the record and codes describe what they report.
 * ---------------------------------------------------------------------- */

#define ORX_IMAGE_PNG_BAD (-63)      /* PNG: bad signature, chunk, CRC, header or data */
#define ORX_IMAGE_PNG_DEFLATE (-64)  /* PNG: the image data could not be compressed */

/* What pngheader reads: the header, the derived sizes and the ancillary
 * chunks seen (a field is meaningful when its `has_` flag is set). */
typedef struct PngInfo {
  int32_t width;
  int32_t height;
  int32_t bit_depth;
  int32_t colour_type; /* 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha */
  int32_t interlace;   /* 0 none, 1 Adam7 */
  int32_t compression; /* compression method (0) */
  int32_t filter;      /* filter method (0) */
  int32_t row_bits;    /* bits per pixel of a row sample */
  int32_t row_bytes;   /* bytes of one unfiltered row (without its filter byte) */
  int32_t image_bits;  /* bits of the image to allocate: 1, 8 or 24 */
  int32_t palette_entries;
  int32_t significant_bits; /* sBIT: up to four bytes, first channel lowest */
  int32_t has_physical, pixels_per_unit_x, pixels_per_unit_y, physical_unit; /* pHYs */
  int32_t has_offset, offset_x, offset_y, offset_unit;                     /* oFFs */
  int32_t gamma;                                                           /* gAMA x 100000, 0 none */
  int32_t transparency_entries; /* tRNS: palette alpha entries, or 1 for a grey/RGB key */
  int32_t transparent_key;      /* tRNS of grey (value) or RGB (0xRRGGBB, high bytes) */
  int32_t has_background;
  int32_t background; /* bKGD: palette index, grey value or 0xRRGGBB (high bytes) */
  int32_t has_alpha;  /* colour types 4 and 6 */
} PngInfo;

/* ------------------------------------------------------------------------
 * GIF (87a and 89a).
 * ---------------------------------------------------------------------- */

#define ORX_IMAGE_NOT_GIF (-17) /* no "GIF" signature, or an LZW code size outside 1..8 */
#define ORX_IMAGE_BAD_LZW (-62) /* corrupt LZW data */

/* The first image of a GIF file. A file whose trailer comes before any
 * image gives width, height and code size 0 and transparent -1. */
typedef struct GifInfo {
  int32_t width;
  int32_t height;
  int32_t colour_resolution; /* bits, 1 to 8, from the logical screen */
  int32_t table_bits;        /* of the colour table that applies (local, else global) */
  int32_t transparent;       /* index, -1 when there is none */
  int32_t interlaced;
  int32_t code_size; /* LZW minimum code size */
  int32_t version;   /* 87 or 89 */
  int32_t image_bits; /* bits of the image to allocate: 1 for 1-bit tables, else 8 */
} GifInfo;

ORX_API int gifinfo(const char *file_name, GifInfo *info);
/* Loads the first image into a 1- or 8-bit image's area; -26 for 24 bits,
 * -17 for a code size outside 1 to 8, -62 for corrupt LZW data (the pixels
 * decoded before the damage stay). */
ORX_API int loadgif(const char *file_name, ImageRecord *image);

/* The whole file: logical screen, images and the loop count of a NETSCAPE
 * application extension (-1 when absent, 0 for for ever). */
typedef struct GifAnimationInfo {
  int32_t screen_width;
  int32_t screen_height;
  int32_t images;
  int32_t loop_count;
} GifAnimationInfo;

ORX_API int gifanimationinfo(const char *file_name, GifAnimationInfo *info);

/* ------------------------------------------------------------------------
 * TIFF (both byte orders; uncompressed, LZW, PackBits, fax and JPEG strips).
 * ---------------------------------------------------------------------- */

#define ORX_IMAGE_NOT_TIFF (-6)      /* no TIFF header, a directory of over 512 entries, a malformed tag */
#define ORX_IMAGE_NO_PAGE (-51)      /* TIFF: the page does not exist */
#define ORX_IMAGE_CORRUPT (-62)      /* corrupt or truncated data (same code as GIF's LZW) */
#define ORX_IMAGE_APPEND_MM (-69)    /* TIFF: a page appended to a big-endian file */

/* The first page of a TIFF file, without decoding pixels. */
typedef struct TiffInfo {
  int32_t byte_order; /* 0x4949 "II" or 0x4D4D "MM" */
  int32_t width;
  int32_t height;
  int32_t bits_per_sample; /* the first value */
  int32_t compression;
  int32_t samples_per_pixel;
  int32_t photometric;
  int32_t planar;
  int32_t image_bits; /* bits of the image to allocate: 1, 8, 16 or 24 */
} TiffInfo;

/* 0, -4, -6 or -51. */
ORX_API int tiffinfo(const char *file_name, TiffInfo *info);
/* Loads the first page into a 1-, 8-, 16- or 24-bit image's area: 0, -4,
 * -6, -9 (an unsupported combination), -26 (the image depth does not fit),
 * -62 (corrupt or truncated data; the rows decoded before it stay). */
ORX_API int loadtif(const char *file_name, ImageRecord *image);

/* ------------------------------------------------------------------------
 * JPEG (baseline, extended sequential and progressive; Huffman or arithmetic coded).
 * ---------------------------------------------------------------------- */

#define ORX_IMAGE_JPEG_BAD (-43)       /* JPEG: no SOI, unsupported or corrupt data */
#define ORX_IMAGE_JPEG_THUMBNAIL (-70) /* JPEG writer: thumbnail too large or empty */

/* What jpeginfo reads from the frame header. */
typedef struct JpegInfo {
  int32_t frame_type;    /* low 4 bits of the SOF marker: 0 baseline, 1 extended,
                            2 progressive, 3 lossless, 9 to 11 arithmetic */
  int32_t width;
  int32_t height;
  int32_t components;    /* 1 to 4 */
  int32_t precision;     /* bits per sample */
  int32_t component_ids[4]; /* unused entries 0 */
  int32_t image_bits;    /* bits of the image to allocate: 8 for one component, else 24 */
} JpegInfo;

#ifdef __cplusplus
static_assert(sizeof(JpegInfo) == 10 * 4, "JpegInfo is ten 32-bit fields");
#endif

/* 0, -4 (cannot read), -43 (no SOI first, more than 4 components, or the
 * image ends before a frame header), -1 (no record). */
ORX_API int jpeginfo(const char *file_name, JpegInfo *info);
/* Decodes into the area of an 8-bit (one component, loaded as grey with the
 * grey ramp) or 24-bit (3 or 4 components) image. 0 (also when the data
 * ends early: the rest of the area is grey), -43 (unsupported or corrupt
 * data), -1 (width 0 or above 32767, height 0 or above 32767), -26 (the
 * image depth does not fit the components), -4, -14, or a validation code. */
ORX_API int loadjpg(const char *file_name, ImageRecord *image);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(TiffInfo) == 36 && offsetof(TiffInfo, photometric) == 24 &&
              offsetof(TiffInfo, image_bits) == 32);
#endif

#endif /* ORXUTIL_IMAGE_H */
