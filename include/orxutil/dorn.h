/*
 * Dorn animations (.drn): open, step, go to a frame and convert the decoded
 * planes to 32-bit pixels; the YUV conversion and blitters.
 *
 * A Dorn record is created by DornOpen and freed by DornClose; its public
 * fields come first and may be read by the caller. The record continues
 * past them with private state, so callers never copy or allocate one.
 *
 * Pixels are 32 bits: bytes blue, green, red and a fourth byte (0, or the
 * alpha plane's value when alpha is asked for).
 */
#ifndef ORXUTIL_DORN_H
#define ORXUTIL_DORN_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Video flags of the file */
#define DORN_VIDEO_ALPHA 0x100000u /* an alpha plane is present */
#define DORN_DOUBLING_SHIFT 28     /* bits 28-30: display doubling mode */
#define DORN_DOUBLING_MASK (7u << DORN_DOUBLING_SHIFT)
/* Doubling modes: 1 or 2 double the height, 3 the width, 4 or 5 both; the
 * blitters also take 6: every second destination row is written. */
#define DORN_DOUBLING_FILE 7 /* DornOpenOptions.doubling: take the file's */

/* Audio format word of a track */
#define DORN_AUDIO_RATE_MASK 0xFFFFu
#define DORN_AUDIO_DCT 0x10000000u /* coded per channel with the DCT */
#define DORN_AUDIO_STEREO 0x20000000u
#define DORN_AUDIO_16BIT 0x40000000u
#define DORN_AUDIO_DFT 0x80000000u /* coded with the real DFT */

#define DORN_MAX_SELECTED_TRACKS 8

/* DornGotoFrame flags: both together land on the frame without decoding
 * the frames that lead to it. */
#define DORN_GOTO_EXACT 0x3u

/* DornCopyToBuffer flags */
#define DORN_COPY_ALPHA 0x100000u /* fourth byte from the alpha plane (when the file has one) */

/* What a header may claim; 0 in a field takes its default. Beyond these a
 * file is refused ("Not a Dorn file."). */
typedef struct DornLimits {
  uint32_t max_side;        /* shown width and height; default 32768 */
  uint64_t max_area;        /* shown pixels; default 2^28 */
  uint32_t max_frames;      /* default 2^24 */
  uint32_t max_tracks;      /* default 64 */
  uint32_t max_frame_bytes; /* largest frame; default 256 MiB */
  uint32_t max_audio_bytes; /* one frame's decoded audio per track; default 16 MiB */
} DornLimits;

/* How to open a file. Fill with DornDefaultOptions, then set one source:
 * `path` (Windows or POSIX form, mapped as every name the library opens), or `fd` (an open
 * descriptor: reading starts at its current position and the descriptor stays open at DornClose),
 * or `memory` with `memory_size` (a file image the caller keeps alive until DornClose). */
typedef struct DornOpenOptions {
  const char* path;
  int fd; /* -1: none */
  const void* memory;
  uint64_t memory_size;
  uint64_t offset;      /* where the Dorn data starts within the source */
  uint32_t buffer_size; /* read-ahead bytes; 0: one second of the largest frames */
  uint32_t whole_file;  /* 1: read the whole file into memory at open */
  uint32_t rate_num;    /* frame-rate override; 0: the file's */
  uint32_t rate_den;
  uint32_t doubling;    /* 0-6 overrides the file's doubling mode; DORN_DOUBLING_FILE keeps it */
  uint32_t want_alpha;  /* 1: decode the alpha plane when the file has one */
  uint32_t track_count; /* audio tracks to open, by identifier (at most 8) */
  uint32_t track_ids[DORN_MAX_SELECTED_TRACKS];
  DornLimits limits;
} DornOpenOptions;

typedef struct Dorn {
  uint32_t width; /* after the doubling mode */
  uint32_t height;
  uint32_t frame_count;
  uint32_t current_frame; /* 1-based */
  uint32_t rate_num;      /* frames per second, num / den */
  uint32_t rate_den;
  uint32_t flags;     /* the file's video flags, doubling mode as used */
  char revision;      /* 'f' to 'i' */
  uint8_t has_alpha;  /* the file has an alpha plane */
  uint8_t can_decode; /* 0: pictures stay at their initial planes */
  uint8_t reserved;
  uint32_t plane_width; /* the decoded picture, before doubling */
  uint32_t plane_height;
  uint32_t track_count;   /* audio tracks in the file */
  uint32_t opened_tracks; /* tracks opened from the selection */
  uint32_t frame_bytes;   /* bytes of the frame decoded last */
  uint32_t largest_frame_bytes;
  uint32_t buffer_bytes; /* read-ahead ring, 0 when the whole file is in memory */
  uint32_t frames_read;  /* frames whose data were read and decoded (statistics) */
  uint32_t frames_rejected;
  uint32_t read_failed; /* a frame could not be read completely */
  uint64_t file_size;   /* bytes of Dorn data */
} Dorn;

ORX_API void DornDefaultOptions(DornOpenOptions* options);

/* Null on failure; DornOpenError then gives "Error opening file.", "Not a
 * Dorn file.", "The file doesn't contain any compressed frames yet." or
 * "Out of memory.", and DornOpenReason the field that failed. */
ORX_API Dorn* DornOpen(const DornOpenOptions* options);
ORX_API const char* DornOpenError(void);
ORX_API const char* DornOpenReason(void);
ORX_API void DornClose(Dorn* dorn);

/* Decodes the current frame (audio packets, then video) into the current
 * planes. 1 when the picture was decoded; 0 when it was not (no decoder
 * yet, damaged data or a read failure: the planes keep what they had). */
ORX_API int DornDecodeFrame(Dorn* dorn);
/* Moves to the following frame (stays on the last one). */
ORX_API void DornNextFrame(Dorn* dorn);
/* Numbers below 1 become 1, beyond the count the count. Decodes from the
 * nearest key frame (or on from the current frame) up to the frame before
 * the target; DornDecodeFrame then decodes the target. */
ORX_API void DornGotoFrame(Dorn* dorn, int64_t frame, uint32_t flags);

/* Converts the current planes into a caller's buffer of buffer_width x
 * buffer_height 32-bit pixels, the picture's top-left pixel at (x, y),
 * clipped to the buffer. A negative pitch is a bottom-up buffer: `buffer`
 * is its lowest address and the top row lies at the end. The picture is
 * dorn->width x dorn->height (doubled as the file says). Returns the rows
 * written. */
ORX_API uint32_t DornCopyToBuffer(Dorn* dorn, void* buffer, int32_t pitch, uint32_t buffer_width,
                                  uint32_t buffer_height, int32_t x, int32_t y, uint32_t flags);

/* Audio tracks: the format word and identifier of track k (0 when there is
 * no such track or no handle). */
ORX_API uint32_t DornTrackFormat(const Dorn* dorn, uint32_t track);
ORX_API uint32_t DornTrackId(const Dorn* dorn, uint32_t track);

/* ------------------------------------------------------------------------
 * YUV conversion (studio-range BT.601). The tables are built once per
 * process by the first YUV_init (the blitters call it themselves).
 * ---------------------------------------------------------------------- */

typedef struct YUVPlanes {
  const uint8_t* y;
  const uint8_t* u; /* half width, half height */
  const uint8_t* v;
  int32_t y_pitch;
  int32_t uv_pitch;
} YUVPlanes;

/* format: the pixel format code; the exported blitters write 32-bit
 * pixels whatever the code. -1 or the previous code change nothing. */
ORX_API void YUV_init(int32_t format);
/* Converts the width x height rectangle at (source_x, source_y) of the
 * planes (clipped to plane_width x plane_height) to the pixel at
 * destination + 4 x x + pitch x y and on. flags bits 28-30: doubling mode,
 * which scales the destination rectangle. */
ORX_API void YUV_blit_32bpp(void* destination, int32_t x, int32_t y, int32_t pitch,
                            const YUVPlanes* planes, uint32_t source_x, uint32_t source_y,
                            uint32_t width, uint32_t height, uint32_t plane_width,
                            uint32_t plane_height, uint32_t flags);
/* As above, the fourth byte from `alpha` (pitch alpha_pitch, the luminance
 * plane's geometry). */
ORX_API void YUV_blit_32abpp(void* destination, int32_t x, int32_t y, int32_t pitch,
                             const YUVPlanes* planes, uint32_t source_x, uint32_t source_y,
                             uint32_t width, uint32_t height, uint32_t plane_width,
                             uint32_t plane_height, const uint8_t* alpha, int32_t alpha_pitch,
                             uint32_t flags);

#ifdef __cplusplus
}

static_assert(offsetof(Dorn, width) == 0);
static_assert(offsetof(Dorn, height) == 4);
static_assert(offsetof(Dorn, frame_count) == 8);
static_assert(offsetof(Dorn, current_frame) == 12);
static_assert(offsetof(Dorn, rate_num) == 16);
static_assert(offsetof(Dorn, rate_den) == 20);
static_assert(offsetof(Dorn, flags) == 24);
static_assert(offsetof(Dorn, revision) == 28);
static_assert(offsetof(Dorn, plane_width) == 32);
static_assert(offsetof(Dorn, file_size) == 72);
static_assert(sizeof(Dorn) == 80);
#endif

#endif /* ORXUTIL_DORN_H */
