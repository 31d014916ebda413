/*
 * QuickTime movies as a frame source (QTFile) and as a sound source
 * (QTSFile), read by the library's own movie reader.
 *
 * A frame source numbers the movie's frames at equal steps of the first
 * video track's time and delivers each as a 32-bit picture (blue, green,
 * red, alpha bytes, top row first). A sound source delivers the first sound
 * track as PCM: 8-bit unsigned or 16-bit little-endian signed samples. The
 * leading fields of both records may be read directly; their order and
 * widths are part of the interface.
 *
 * The reader needs no outside service: it starts on the first open (state
 * running) and ORXQTShutdown stops it; a later open starts it again.
 */
#ifndef ORXUTIL_QTFILE_H
#define ORXUTIL_QTFILE_H

#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QTFile {
  uint32_t width;
  uint32_t height;
  uint32_t pitch; /* bytes per row: width x 4 */
  uint32_t bits;  /* always 32 */
  uint32_t frame_count;
  uint32_t rate_numerator; /* frames per second as a fraction (reduced) */
  uint32_t rate_denominator;
  uint32_t last_frame_bytes; /* stored bytes of the last frame delivered */
  uint32_t has_sound;        /* a sound track the sound source can read */
  uint32_t has_alpha;        /* the pictures carry alpha (depth 32) */
  /* Private to the library. */
  void* movie;
  uint8_t* pixels;      /* the picture: height rows of pitch bytes, top row first */
  uint32_t frame_index; /* the frame the next QTFileGet delivers */
} QTFile;

/* Opens the first video track of a movie. A name without an extension is
 * tried with .mov. The read rate (numerator, denominator; 0, 0 for the
 * movie's own) is accepted for compatibility: every track read here has
 * samples, so the frame count always comes from them. Null when the file
 * is no movie, has no video track or one that cannot be decoded. */
ORX_API QTFile* QTFileOpen(const char* name, int32_t rate_numerator, int32_t rate_denominator);
/* The next QTFileGet delivers frame `index` (0-based). Returns the source. */
ORX_API QTFile* QTFileGoto(QTFile* source, uint32_t index);
/* Decodes the next frame into pixels and advances; 0. Past the last frame
 * the picture keeps the last one delivered; a damaged frame keeps what was
 * decoded of it. */
ORX_API int32_t QTFileGet(QTFile* source);
ORX_API void QTFileClose(QTFile* source);

typedef struct QTSFile {
  uint32_t sample_rate;
  uint32_t channels; /* 1 or 2 */
  uint32_t bits;     /* 8 or 16 */
  uint64_t total_bytes;
  uint32_t frame_bytes; /* bytes of one sample frame */
  uint8_t* buffer;      /* unused: the sound is read straight from the file */
  uint64_t position;    /* bytes from the start of the sound */
  uint64_t remaining;   /* bytes left to deliver */
  uint32_t duration_ms;
  uint32_t current_ms; /* the time of the last QTSFileGoto */
  /* Private to the library. */
  void* movie;
} QTSFile;

/* Opens the first sound track (track 0 or 1). Null when the file is no
 * movie, has no such track, or its sound is no PCM the reader converts
 * (8 or 16 bits, mono or stereo). */
ORX_API QTSFile* QTSFileOpen(const char* name, int32_t track);
/* Moves to `ms` milliseconds from the start: position = ms x rate / 1000
 * sample frames (the end at most); returns that position in sample frames. */
ORX_API uint32_t QTSFileGoto(QTSFile* sound, uint32_t ms);
/* Copies up to `bytes` (never more than remain) to `destination`; returns
 * the bytes delivered. 0 at the end. When the file cannot deliver a byte
 * before the end (a damaged chunk), up to 16 bytes of silence are
 * delivered instead, so that the caller always makes progress. */
ORX_API uint32_t QTSFileGet(QTSFile* sound, uint8_t* destination, uint32_t bytes);
ORX_API void QTSFileClose(QTSFile* sound);

/* Stops the reader when it runs (state running becomes not started). */
ORX_API void ORXQTShutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* ORXUTIL_QTFILE_H */
