/*
 * FLIC animations (.fli and .flc): 8-bit palettised frames stored as deltas
 * from the previous frame.
 *
 * ORXFlic reads them into a caller's frame buffer; ORXOFlic writes FLC files
 * whose last frame (the ring frame) leads back to the first, so that players
 * can loop. The leading fields of both records may be read directly; their
 * order and widths are part of the interface.
 */
#ifndef ORXUTIL_FLIC_H
#define ORXUTIL_FLIC_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ORXFlic {
  uint32_t file_size;     /* as the header gives it */
  uint32_t buffer_width;  /* picture width raised to a multiple of 4: the row pitch */
  uint32_t buffer_height; /* picture height raised to a multiple of 4 */
  uint32_t frame_count;   /* without the ring frame */
  int32_t frame_period;   /* negative: in 10-microsecond units */
  uint32_t width;         /* the picture, at the top-left of the buffer */
  uint32_t height;
  ORXFile* file;
  uint32_t frames_decoded; /* since the first frame */
  uint32_t last_data_size; /* data bytes of the last frame read */
  uint32_t first_frame_offset;
  uint8_t palette[768]; /* red, green, blue */
} ORXFlic;

/* A name without an extension is tried with .flc, then with .fli. */
ORX_API ORXFlic* ORXFlicOpen(const char* name);
/* Decodes the next frame into buffer (buffer_width x buffer_height bytes);
 * after the last frame playback starts again at the first. 2 when the frame
 * changed the palette, 1 otherwise, 0 without a reader or when the frame
 * is damaged (cut short by the end of the file, or a size below 16): the
 * input then ends there until the reader goes back to an earlier frame. */
ORX_API uint8_t ORXFlicGetNext(ORXFlic* flic, uint8_t* buffer);
/* Decodes up to frame (0-based, at most frame_count), so that the next
 * ORXFlicGetNext gives that frame. 2 when a palette changed on the way, 1
 * otherwise, 0 on failure. */
ORX_API uint8_t ORXFlicGoto(ORXFlic* flic, uint32_t frame, uint8_t* buffer);
ORX_API const uint8_t* ORXFlicGetPalette(ORXFlic* flic);
ORX_API const char* ORXFlicGetName(ORXFlic* flic, char* destination);
ORX_API void ORXFlicClose(ORXFlic* flic);

typedef struct ORXOFlic {
  ORXFile* file;
  uint32_t width;
  uint32_t height;
  uint32_t error; /* a write fell short, or more frames than the format holds */
  uint32_t frames_written;
  uint8_t* previous; /* width x height bytes */
  uint8_t* first;    /* width x height bytes, for the ring frame */
  uint8_t* work;     /* width x height bytes of coded chunk data */
  uint32_t second_frame_offset;
  uint8_t palette[768]; /* the palette last written */
} ORXOFlic;

/* width must be even; frame_period negative in 10-microsecond units, else
 * in milliseconds. The file appears under its name only at ORXOFlicClose;
 * until then an older file of that name stays as it was. */
ORX_API ORXOFlic* ORXOFlicCreate(const char* name, uint32_t width, uint32_t height,
                                 int32_t frame_period);
/* frame: width x height bytes, rows top first; palette: 768 bytes of red,
 * green, blue, or null to keep the last one. 1 on success, 0 when the
 * frame could not be written. */
ORX_API uint8_t ORXOFlicPutNext(ORXOFlic* flic, const uint8_t* frame, const uint8_t* palette);
/* Writes the ring frame and the final header and puts the file in place.
 * The file size, or 0 when no file was written (no frames, or a failed
 * write: an older file of that name is then kept). */
ORX_API uint64_t ORXOFlicClose(ORXOFlic* flic);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(offsetof(ORXFlic, frame_period) == 16 && offsetof(ORXFlic, height) == 24);
static_assert(offsetof(ORXFlic, file) == (sizeof(void*) == 8 ? 32 : 28));
static_assert(offsetof(ORXFlic, palette) == offsetof(ORXFlic, first_frame_offset) + 4);
static_assert(sizeof(((ORXFlic*)0)->palette) == 768);
static_assert(offsetof(ORXOFlic, width) == sizeof(void*) &&
              offsetof(ORXOFlic, frames_written) == sizeof(void*) + 12);
static_assert(offsetof(ORXOFlic, second_frame_offset) == offsetof(ORXOFlic, work) + sizeof(void*));
static_assert(offsetof(ORXOFlic, palette) == offsetof(ORXOFlic, second_frame_offset) + 4);
#endif

#endif
