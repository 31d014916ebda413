/*
 * Media input: one source of equally sized frames over every input kind.
 *
 * GFileOpen detects the kind of a file (or opens a list file or a numbered
 * sequence) and sets up the geometry, frame range and rates; GFileGet then
 * delivers the frames one at a time into the record's output buffer, as
 * 8-bit palette indices with an output palette or as 32-bit true colour
 * (red in bits 16-23, green 8-15, blue 0-7, alpha 24-31 when wanted).
 *
 * The leading fields of GFile may be read directly; their order and widths
 * are part of the interface. The record continues past them with private
 * state, so callers never copy or allocate a GFile themselves.
 */
#ifndef ORXUTIL_GFILE_H
#define ORXUTIL_GFILE_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kind codes (GFile.kind). Codes below 32 are still images. */
#define GFILE_KIND_BMP 3
#define GFILE_KIND_GIF 4
#define GFILE_KIND_TIF 5
#define GFILE_KIND_JPEG 6
#define GFILE_KIND_TGA 7
#define GFILE_KIND_PNG 8
#define GFILE_KIND_PCX 9
#define GFILE_KIND_AVI 32
#define GFILE_KIND_QUICKTIME 33
#define GFILE_KIND_FLIC 128
#define GFILE_KIND_GLINTER 129
#define GFILE_KIND_RAW 130
#define GFILE_KIND_DORN 131
#define GFILE_KIND_RLA 132
#define GFILE_KIND_LIST 256
#define GFILE_KIND_SOUND_ONLY 512

/* GFileOpen flags */
#define GFILE_8BIT_MASK 0x7u          /* 1-7: 8-bit output, palette-change mode = value - 1 */
#define GFILE_ALPHA 0x100u            /* keep alpha; still loaders load it */
#define GFILE_HALF_HEIGHT 0x200u
#define GFILE_HALF_WIDTH 0x400u
#define GFILE_DEINTERLACE_1 0x800u    /* keep the field of the first row */
#define GFILE_DEINTERLACE_2 0x1000u   /* keep the field of the second row (wins) */
#define GFILE_DEINTERLACE_BLEND 0x2000u
#define GFILE_FILTER_TRIANGLE 0x4000u
#define GFILE_FILTER_BOX 0x8000u      /* bit 14 wins when both are set */
/* Beyond the classic flags: with 8-bit output of true-colour frames, refine
 * each chosen palette at 8 bits per component (k-means passes over the
 * frames' colours seeded with the chosen palette; reserved entries and
 * entries outside the palette range stay) and map the pixels to it at full
 * precision. Off by default: the chosen palette is then exactly the
 * classic one. */
#define GFILE_REFINE_PALETTE 0x10000u

/* Status callback kinds */
#define GFILE_STATUS_PROGRESS 0
#define GFILE_STATUS_FIRST_PROGRESS 1
#define GFILE_STATUS_ERROR 2
#define GFILE_STATUS_DECLINED 3
#define GFILE_STATUS_WARNING 4

/* A non-zero answer to a progress line asks to cancel. */
typedef uint8_t (*GFileStatusCallback)(const char *text, uint32_t kind);

typedef struct GFile {
  char name[128];      /* the file actually opened */
  char kind_name[128]; /* "Glinter", "BMP still image", ... */
  uint32_t output_32bit;
  uint32_t alpha_wanted;
  uint32_t kind;
  uint32_t canvas_width, canvas_height;
  uint32_t source_width, source_height;
  uint32_t has_sound;
  uint32_t has_alpha;
  uint32_t entry_flags; /* open flags passed on to list entries */
  int32_t output_period; /* -(100000 x den / num): 10-microsecond units */
  uint32_t output_rate_num, output_rate_den;
  uint32_t read_rate_num, read_rate_den;
  uint32_t source_rate_num, source_rate_den;
  uint32_t frame_count;        /* source frames used */
  uint32_t frames_read;        /* source frames fetched so far */
  uint32_t output_frame_count; /* frames GFileGet will deliver */
  uint32_t frames_delivered;
  uint32_t scaled_width, scaled_height;
  int32_t requested_width, requested_height;
  void *resampler[2];
  uint32_t filter; /* 0 cubic, 1 triangle, 2 box */
  uint8_t *work_buffer[2];
  uint8_t *frame; /* start of the current working frame */
  uint32_t working_bits;
  uint32_t frame_bits;
  uint32_t source_bits;
  uint8_t *output; /* the canvas; the caller may set it before the first GFileGet */
  uint32_t output_pitch;
  uint32_t frame_bytes;
  uint64_t file_size;
  uint32_t source_frame_count;
  uint8_t output_palette[768];
  uint32_t end_of_input;
  uint32_t first_column, first_row;
  int32_t place_x, place_y;
  uint32_t columns_shown, rows_shown;
  uint32_t excess_x, excess_y;
  int32_t offset_x, offset_y;
  uint32_t palette_changed;
  uint8_t input_palette[768];
} GFile;

/* Returns the record or null (after "Error opening: NAME" or "No files in
 * the list file." through the callback). Arguments 3 to 23 as documented in
 * docs/ARCHITECTURE.md ("Media input"). */
ORX_API GFile *GFileOpen(const char *name, uint32_t flags, int32_t read_rate_num,
                         int32_t read_rate_den, int32_t output_rate_num, int32_t output_rate_den,
                         int32_t output_width, int32_t output_height, int32_t place_x,
                         int32_t place_y, int32_t canvas_width, int32_t canvas_height,
                         int32_t first_frame, int32_t last_frame, int32_t frames_per_palette,
                         int32_t palette_first, int32_t palette_size, int32_t palette_alternation,
                         int32_t system_colour_mode, int32_t dither_mode,
                         const char *palette_file, const char *status_prefix,
                         GFileStatusCallback status);

/* 1 when a frame was delivered; 0 when the callback cancelled or the
 * output cannot be made. blur: low 16 bits horizontal, high 16 bits
 * vertical, in 1/256 percent. */
ORX_API int GFileGet(GFile *gfile, int32_t median, int32_t blur, int32_t contrast,
                     int32_t brightness, float gamma, int32_t black_level);
ORX_API void GFileReset(GFile *gfile);

/* Damage of the frame the last GFileGet delivered (0 when it decoded
 * cleanly). The frame is delivered in every case: a cut frame keeps the
 * rows the data held, an undecodable one shows what the decoder could make
 * of it (often blank), a fell-back one what the fault left. */
#define GFILE_DAMAGE_NONE 0
#define GFILE_DAMAGE_FELL_BACK 1   /* a decoder fault was contained */
#define GFILE_DAMAGE_CUT 2         /* the data ends inside the frame */
#define GFILE_DAMAGE_UNDECODABLE 3 /* the frame's data cannot be decoded here */

/* Returns the damage code of the last delivered frame and, when `reason`
 * is given, copies a one-line reason into it (at most reason_size bytes,
 * NUL-terminated; "" without damage). */
ORX_API uint32_t GFileFrameDamage(const GFile *gfile, char *reason, uint32_t reason_size);

/* What the reader knows of the input's pictures, as it found them in the
 * file (nothing is decoded for it). Text fields are NUL-terminated and ""
 * when the reader does not know; numbers 0. */
typedef struct GFileDescription {
  uint32_t size;     /* sizeof(GFileDescription), set by the caller */
  uint32_t bits;     /* bits per sample (per index for palettes) */
  char coding[48];   /* the codec or compression: "JPEG baseline", "TIFF LZW", "AVI MJPG" */
  char colour[24];   /* "RGB", "RGBA", "grey", "palette", "CMYK", "YCbCr" */
  char sampling[16]; /* chroma sampling of YCbCr data: "4:2:0", "4:2:2", "4:4:4" */
  uint32_t pages;    /* pages of a multi-page still (TIFF), else 0 */
  uint32_t reserved;
} GFileDescription;

/* Fills `description` for the input of `gfile`: 1 when the reader told
 * something, 0 when it has nothing to tell (a list, a sound-only input) or
 * the arguments are wrong (a null pointer, `size` too small). */
ORX_API int GFileDescribe(const GFile* gfile, GFileDescription* description);

/* Limits a caller sets on what an input may make the media input hold,
 * for this process and every open after the call (lists' entries too).
 * max_pixels: pixels of one frame, in the file or after scaling and on the
 * canvas; max_memory: bytes of the frame buffers one open needs (the
 * source frame, the scaled picture and the output, estimated at open). An
 * input over a limit is refused at open, before its pictures are made,
 * with a message naming the limit ("... over the pixel limit of N" or
 * "... over the memory limit of N bytes"). A field of 0 sets the default.
 * `size` is sizeof(GFileLimits): fields added later keep their defaults
 * for callers built before them. */
#define GFILE_DEFAULT_MAX_PIXELS 100000000ull    /* 100 million: a 10000 x 10000 picture */
#define GFILE_DEFAULT_MAX_MEMORY (2048ull << 20) /* 2 GiB */
typedef struct GFileLimits {
  uint32_t size;
  uint32_t reserved;
  uint64_t max_pixels;
  uint64_t max_memory;
} GFileLimits;

/* 1 when the limits were taken; 0 for a null pointer or a size too small. */
ORX_API int GFileSetLimits(const GFileLimits* limits);
/* The limits in force (limits->size set by the caller). */
ORX_API void GFileGetLimits(GFileLimits* limits);

/* Threads each open file may use (process-wide; 1, the default, reads on
 * the caller's thread alone). With 2, the next frame of a movie is decoded
 * on a helper thread while the caller works on the current one; every
 * result is the same as with 1. More than the machine's processors counts
 * as that many. Returns the number in force. */
ORX_API uint32_t GFileSetThreads(uint32_t threads);

/* Chooses the colours of the palette range of `palette` (768 bytes, red,
 * green, blue; on entry the palette in use) for the next run of frames of
 * `gfile` (as many as its frames per palette, or up to a new input palette
 * in palette-change mode 2), reading them itself. The reserved system
 * colours go into entries 0-9 and 246-255 unless the system-colour mode is
 * 2. When `picture` (8-bit indices, width x height at pitch, the frame
 * placed in it by the four placement values as a GFile holds them) is
 * given, the colours are placed so that it changes least. The last six
 * arguments are GFileGet's adjustments. Returns the number of frames
 * counted, 0x10000 when the input ended, 0 when the callback cancelled. */
ORX_API int32_t GFileBestPalette(GFile *gfile, uint8_t *palette, const uint8_t *picture,
                                 int32_t width, int32_t height, int32_t pitch, int32_t offset_x,
                                 int32_t offset_y, int32_t excess_x, int32_t excess_y,
                                 int32_t median, int32_t blur, int32_t contrast,
                                 int32_t brightness, float gamma, int32_t black_level);
ORX_API void GFileClose(GFile *gfile);

/* Reads the input switches out of a command line; a null pointer leaves its
 * switch in the line. Pointers in order: flags; read rate num, den; output
 * rate num, den; median; blur; contrast; brightness; gamma; black level;
 * output width, height; placement x, y; canvas width, height; first frame,
 * last frame; frames per palette; palette first entry, size; the numbers
 * of /$, /D and /T; the text of /& (a buffer of 256 bytes). The flags come
 * from /Z and /; and, beyond the classic switches, /R (refined palette,
 * GFILE_REFINE_PALETTE). */
ORX_API void GFileCommandLine(char *command_line, uint32_t *flags, int32_t *read_rate_num,
                              int32_t *read_rate_den, int32_t *output_rate_num,
                              int32_t *output_rate_den, int32_t *median, int32_t *blur,
                              int32_t *contrast, int32_t *brightness, float *gamma,
                              int32_t *black_level, int32_t *output_width,
                              int32_t *output_height, int32_t *place_x, int32_t *place_y,
                              int32_t *canvas_width, int32_t *canvas_height,
                              int32_t *first_frame, int32_t *last_frame,
                              int32_t *frames_per_palette, int32_t *palette_first,
                              int32_t *palette_size, int32_t *number_dollar,
                              int32_t *number_d, int32_t *number_t, char *text);

#ifdef __cplusplus
}
#endif

#endif /* ORXUTIL_GFILE_H */
