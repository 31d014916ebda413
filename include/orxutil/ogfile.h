/*
 * Media output: a sequence of equally sized frames (and, for AVI, a sound
 * track) written as an AVI file, a FLIC animation or a numbered series of
 * still images.
 *
 * Frames come as GFileGet delivers them: 8-bit palette indices with a
 * palette of 256 red, green, blue entries, or 32-bit pixels of blue, green,
 * red and an ignored fourth byte. The kind follows from the output name's
 * extension and the frames' depth:
 *   8-bit frames, no extension, .flc or .fli   FLIC (FLC data)
 *   .avi                                       AVI (8- or 24-bit frames)
 *   .bmp .jpg/.jpeg .png .tga .tif/.tiff        still series (TGA always 24-bit)
 *   .pcx .gif                                  still series of 8-bit frames
 * A single frame is written under exactly the given name; more frames as a
 * numbered series: out.bmp with 250 frames writes out000.bmp to out249.bmp.
 *
 * Every file is written to a temporary file in its directory and put in
 * place only when it is complete: a failed or abandoned output leaves any
 * older file of that name as it was.
 *
 * The leading fields of OGFile may be read directly; their order and widths
 * are part of the interface. The record continues with private state, so
 * callers never copy or allocate one themselves.
 */
#ifndef ORXUTIL_OGFILE_H
#define ORXUTIL_OGFILE_H

#include "orxutil/flic.h"
#include "orxutil/gfile.h"
#include "orxutil/image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* OGFile.kind. Kinds 1 to 15 are still-image series. */
#define OGFILE_KIND_FLIC 0
#define OGFILE_KIND_BMP 1
#define OGFILE_KIND_JPEG 2
#define OGFILE_KIND_TGA 3
#define OGFILE_KIND_TIFF 4
#define OGFILE_KIND_PCX 5
#define OGFILE_KIND_GIF 6
#define OGFILE_KIND_PNG 7
#define OGFILE_KIND_AVI 128

/* OGFileCreate flags */
#define OGFILE_ASK_IN_DIALOG 0x1u /* ask in a dialog; do not report an unsupported kind */
#define OGFILE_OVERWRITE 0x2u     /* replace existing files without asking */

/* OGFileCreate format: 0 in the low 3 bits is true colour (written as
 * 24-bit), any other value 8-bit frames. */
#define OGFILE_FORMAT_8BIT 0x1u

typedef struct OGFile {
  char name[128];             /* the output name; for a series the pattern (a '%' of the
                                 name doubled) with its number format */
  char first_image_name[128]; /* the first file written */
  char description[256];      /* the file written, or "FIRST to LATEST" for a series */
  uint32_t true_colour;       /* 1: frames are 32-bit; 0: 8-bit */
  uint32_t width, height;
  uint32_t frame_count; /* frames the caller will write */
  uint32_t rate_numerator, rate_denominator;
  uint32_t source_pitch;   /* row distance of the caller's frames, in pixels */
  uint32_t frames_written; /* also the number of the next image file */
  uint32_t kind;
  uint32_t output_bits; /* 1, 8, 16 or 24 */
  uint64_t bytes_written;
  uint32_t error;     /* 1 once a write failed */
  uint32_t avi_ready; /* 1 once the AVI video stream exists */
  GFileStatusCallback callback;
  ORXOFlic* flic;
  ImageRecord image; /* the frame for a still series (rows bottom-up) */
  int32_t image_stride;
  uint8_t* image_first_row;
  void* avi_file; /* our AVI writer */
  void* avi_video_stream;
  void* avi_uncompressed_stream; /* unused: the writer compresses itself */
  int32_t bitmap_stride;
  uint8_t* bitmap_top_row;
  uint8_t* bitmap_bits;
  ORXBitmapInfoHeader* bitmap; /* header, 256 colours of blue, green, red, 0, pixels */
  void* avi_sound_stream;
  uint64_t sound_bytes_total, sound_bytes_remaining, sound_bytes_written;
  uint32_t sound_writes;
  uint32_t sound_lead;      /* bytes of three quarters of a second */
  uint64_t sound_position;  /* in sample frames */
  uint8_t sound_format[18]; /* PCM wave format: tag 1, channels, rate, bytes/s, align, bits, 0 */
  int32_t jpeg_quality;
} OGFile;

/* Choices beyond the classic create, for OGFileCreateWith. Zero means the
 * default everywhere; `size` is sizeof(OGFileOptions) for later growth. */
typedef struct OGFileOptions {
  uint32_t size;
  uint32_t avi_codec;   /* 0 uncompressed, 1 RLE8 (8-bit frames), 2 Motion JPEG */
  int32_t jpeg_quality; /* 1-100; 0: the profile's "JPEGLevel" of "ORX Video Tools" (100) */
  uint32_t compression; /* OGFILE_COMPRESS_*; 0: each format's own default */
  uint32_t interlace;   /* PNG Adam7, GIF interlaced rows */
  uint32_t output_bits; /* 0: 24 for true colour, 8 for 8-bit frames (TGA: 24);
                           1 and 16 (grey) where the format holds them */
  uint32_t animate;     /* GIF: one animated file instead of a series */
  int32_t loop_count;   /* animated GIF: 0 for ever, negative none */
  uint32_t predictor;   /* TIFF LZW and Deflate at 8, 16 and 24 bits: 2 stores each
                           sample as the difference from its left neighbour; 0 or 1 none */
  uint32_t dither;        /* 1-bit output: OGFILE_DITHER_* (0: each pixel against mid-grey) */
  uint32_t deflate_level; /* kinds with deflate levels (PNG): the zlib level plus one, 1 (level
                             0, stored) to 10 (level 9, smallest); 0 the writer's default (6) */
} OGFileOptions;

#define OGFILE_DITHER_NONE 0    /* black where the grey is under half, else white */
#define OGFILE_DITHER_ORDERED 1 /* an 8 x 8 threshold pattern: a fixed dot screen */
#define OGFILE_DITHER_DIFFUSE 2 /* error diffusion: grey levels kept on average */

#define OGFILE_COMPRESS_DEFAULT 0
#define OGFILE_COMPRESS_NONE 1
#define OGFILE_COMPRESS_RLE \
  2 /* BMP and AVI RLE8, TGA run-length, PCX; 1-bit TIFF: modified Huffman */
#define OGFILE_COMPRESS_LZW 3
#define OGFILE_COMPRESS_PACKBITS 4
#define OGFILE_COMPRESS_G3 5
#define OGFILE_COMPRESS_G4 6
#define OGFILE_COMPRESS_DEFLATE 7

/* Returns the record or null after a message through the callback
 * ("Unsupported output file type or color depth.", "Error creating the
 * output flic.", "Error creating the output AVI file.", "Out of memory.";
 * kind 3 with no text when the user declined to overwrite). */
ORX_API OGFile* OGFileCreate(void* owner_window, const char* name, uint32_t frame_count,
                             uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width,
                             uint32_t height, uint32_t source_pitch, GFileStatusCallback callback,
                             uint32_t flags, uint32_t format);
/* As OGFileCreate, with the choices above (options may be null). */
ORX_API OGFile* OGFileCreateWith(void* owner_window, const char* name, uint32_t frame_count,
                                 uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width,
                                 uint32_t height, uint32_t source_pitch,
                                 GFileStatusCallback callback, uint32_t flags, uint32_t format,
                                 const OGFileOptions* options);
/* The name of file `index` of the output that OGFileCreate would make with
 * these arguments (the name itself for single-file kinds). 0 when the kind
 * is not supported or the name does not fit `capacity`, else 1. */
ORX_API int OGFileOutputName(const char* name, uint32_t frame_count, uint32_t format,
                             uint32_t index, char* destination, uint32_t capacity);
/* The kind OGFileCreate would choose for this name and format, or -1 when
 * it would refuse them. */
ORX_API int OGFileOutputKind(const char* name, uint32_t format);
/* What an output kind holds, from the library's table of outputs. */
typedef struct OGFileOutputInfo {
  uint32_t size;          /* sizeof(OGFileOutputInfo), set by the caller */
  int32_t kind;           /* OGFILE_KIND_* */
  const char* name;       /* "TIFF" */
  const char* extensions; /* lower case without dots, '/' between: "tif/tiff" */
  uint32_t depths;        /* OGFILE_DEPTH(bits) of each depth the files hold (1, 8, 16, 24);
                             8 bits only from 8-bit frames, and a kind without 24 takes
                             8-bit frames only */
  uint32_t compressions;  /* OGFILE_COMPRESSION(c) of each OGFILE_COMPRESS_* written at
                             some depth (OGFileOutputCompressions: at one depth) */
  uint32_t series;        /* 1: several frames are a numbered series of files */
  uint32_t animates;      /* 1: several frames may be one animated file instead */
  uint32_t keeps_palette; /* 1: 8-bit frames are stored as indices with their palette */
  uint32_t fixed_bits;    /* frames are written at this depth whatever is asked; 0: as asked */
  uint32_t interlaces;    /* 1: OGFileOptions.interlace is taken */
  uint32_t deflate_levels; /* 1: OGFileOptions.deflate_level is taken */
} OGFileOutputInfo;

#define OGFILE_DEPTH(bits) ((uint32_t)1 << (bits))
#define OGFILE_COMPRESSION(c) ((uint32_t)1 << (c))

/* Output kind number `index` (0, 1, ...; in the order help lists them) into
 * *info, whose size field the caller sets: 1, or 0 past the last kind. */
ORX_API int OGFileOutputDescribe(uint32_t index, OGFileOutputInfo* info);
/* The compressions that kind `kind` writes at `bits` bits per pixel, as
 * OGFILE_COMPRESSION(c) bits (OGFILE_COMPRESS_DEFAULT, which every kind
 * takes, not among them); 0 for an unknown kind. */
ORX_API uint32_t OGFileOutputCompressions(int kind, uint32_t bits);
/* Writes the next frame; failures set the error field. */
ORX_API void OGFilePut(OGFile* ogfile, const uint8_t* pixels, const uint8_t* palette);
/* Sound bytes the caller should write now (AVI; 0 for other kinds). bits 8
 * or 16, channels 1 or 2; the first call fixes the format. */
ORX_API uint32_t OGFilePutSoundAmount(OGFile* ogfile, uint32_t sample_rate, uint32_t bits,
                                      uint32_t channels);
/* Writes whole sample frames of sound (AVI); the bytes taken. */
ORX_API uint32_t OGFilePutSound(OGFile* ogfile, const uint8_t* data, uint32_t bytes);
/* Finishes and frees the output. The AVI file's size, the bytes of an
 * image series, or the FLIC's size; 0 when a write failed (the output is
 * then not put in place). */
ORX_API uint64_t OGFileClose(OGFile* ogfile);
/* Frees the output without putting anything in place: the files of this
 * output are removed and older files of their names stay as they were
 * (a still already replaced in a series is gone, as it would be after a
 * completed output). */
ORX_API void OGFileAbandon(OGFile* ogfile);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(offsetof(OGFile, first_image_name) == 128 && offsetof(OGFile, description) == 256);
static_assert(offsetof(OGFile, true_colour) == 512 && offsetof(OGFile, frames_written) == 540);
static_assert(offsetof(OGFile, bytes_written) == 552);
static_assert(offsetof(OGFile, callback) == 568);
static_assert(offsetof(OGFile, sound_format) + 18 == offsetof(OGFile, jpeg_quality) ||
              offsetof(OGFile, sound_format) + 20 == offsetof(OGFile, jpeg_quality));
#endif

#endif
