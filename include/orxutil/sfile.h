/*
 * Sound input (SFile) and the audio compression stream (CSFile).
 *
 * An SFile reads the sound of a WAV file, a raw PCM file described by a
 * format word, an audio track of a Glinter animation (also inside a
 * self-contained player program), or a list file or numbered sequence of
 * these, as one stream of PCM sample frames converted on the fly to the
 * rate, sample size and channel count the caller asks for.
 *
 * A CSFile reads an SFile and appends one Glinter audio chunk per
 * CSFilePut to an ORXFile: delta coding with small Huffman trees (lossless
 * at level 0, lossy above), or uncompressed PCM; with a lead-in of
 * silence, a fixed length (padded or looped) and endless repetition.
 *
 * The leading fields of both records may be read directly; their order and
 * widths are part of the interface. The SFile record continues past them
 * with private state, so callers never copy or allocate one themselves.
 */
#ifndef ORXUTIL_SFILE_H
#define ORXUTIL_SFILE_H

#include "orxutil/huff.h"
#include "orxutil/orxutil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Source kinds (SFile.source_kind). 6 is not read by this build. */
#define SFILE_KIND_WAVE 1
#define SFILE_KIND_GLINTER 2
#define SFILE_KIND_AVI 3
#define SFILE_KIND_LIST 4
#define SFILE_KIND_QUICKTIME 5
#define SFILE_KIND_DORN 6

/* The sample rates (Hz) the sound input plays. A source that announces a
 * rate outside them is damaged (a Glinter track word holds any 24-bit
 * rate): it is refused at open with a message naming the rate. */
#define SFILE_MIN_RATE 1000
#define SFILE_MAX_RATE 384000

/* Status callback: text and kind (0 progress, 1 first progress line of a
 * run, 2 error, 4 warning); a non-zero answer to a progress line asks to
 * cancel. The same type as the media input's. */
typedef uint8_t (*SFileStatusCallback)(const char* text, uint32_t kind);

typedef struct SFile {
  char name[128];      /* the file actually opened */
  char kind_name[128]; /* "Wave", "Glinter", "List"; empty for a track chosen by number */
  uint32_t end_of_data;
  uint32_t output_rate, output_bits, output_channels;
  uint32_t output_frame_bytes;
  uint32_t source_rate, source_bits, source_channels, source_frame_bytes;
  uint32_t input_frames_read;
  uint8_t* buffer;        /* the refill buffer */
  uint32_t buffer_end;    /* bytes of data in it */
  uint32_t buffer_cursor; /* next byte to convert */
  uint32_t buffer_size;
  uint32_t glinter_track_mask; /* 1 << (track + 13) */
  uint32_t source_kind;
  int32_t next_left, next_right;         /* next input sample frame, signed 16-bit values */
  int32_t position_left, position_right; /* interpolation, 10 fraction bits */
  int32_t step_left, step_right;
  SFileStatusCallback status;
  uint64_t bytes_remaining; /* source bytes still to be read */
  uint64_t bytes_total;     /* source bytes of the selected range */
  ORXFile* source_file;     /* WAV or raw source */
  uint64_t data_start;      /* offset of the first sample byte in it */
  int32_t program_file;     /* descriptor of a self-contained player, or -1 */
  void* glint;              /* the Glinter animation */
  void *dorn, *dorn_track;  /* a Dorn source: the animation and its track decoder */
  uint64_t bytes_to_skip;   /* decoded bytes still to drop before the range */
  uint32_t output_frames_produced;
  ORXFile* list_file;
  struct SFile* list_entry;
  char sequence_pattern[128];
  int32_t current_number, end_number;
  void* avi_stream; /* reserved for AVI audio */
  uint32_t stream_start, stream_position, stream_start_position;
  void* quicktime_sound; /* reserved for QuickTime sound */
  uint32_t quicktime_start_time;
  int32_t repeat_count;
  char repeated_name[256];
  int32_t repeated_first, repeated_last;
} SFile;

/* rate 0: the source's; bits other than 8 or 16 and channels other than 1
 * or 2: the source's. start and end: milliseconds, or -n for the 1-based
 * picture n of an animation (milliseconds for inputs without pictures);
 * 0, 0 the whole sound. track: Glinter track 1-7 (0 the first with sound).
 * raw_format: 0, or rate x 8 + (1 stereo) + (2 16-bit) for a raw PCM file
 * whose samples start at the 64-bit offset raw_offset_high:low. Null after
 * an error through the callback. */
ORX_API SFile* SFileOpen(const char* name, int32_t rate, int32_t bits, int32_t channels,
                         int32_t start, int32_t end, int32_t track, uint32_t raw_format,
                         uint32_t raw_offset_low, uint32_t raw_offset_high,
                         SFileStatusCallback status);
/* Bytes written: the request cut down to whole output sample frames, fewer
 * only at the end. 16-bit output signed little-endian, 8-bit unsigned,
 * stereo left then right. */
ORX_API uint32_t SFileGet(SFile* sfile, void* destination, uint32_t bytes);
ORX_API void SFileReset(SFile* sfile);
ORX_API void SFileClose(SFile* sfile);
/* Reads /R rate, /B bits, /C channels, /S start, /E end, /T track and the
 * raw format: /Y n with n 1-4 (8-bit mono, 8-bit stereo, 16-bit mono,
 * 16-bit stereo) gives (/D rate, default 11025) x 8 + n - 1 and the raw
 * offset /K; any other n is the format word itself (offset 0). A null
 * pointer leaves its switch in the line. Returns the raw format word. */
ORX_API uint32_t SFileCommandLine(char* command_line, int32_t* rate, int32_t* bits,
                                  int32_t* channels, int32_t* start, int32_t* end, int32_t* track,
                                  uint32_t* raw_format, uint64_t* raw_offset);

typedef struct CSFile {
  SFile* sound;
  void* dorn_encoder; /* the transform coding's encoder, or null */
  uint32_t quality;   /* compression level modulo 100 */
  uint32_t uncompressed;
  uint32_t fill_pattern;                     /* the silence byte in each of four bytes */
  uint64_t lead_in_remaining, lead_in_total; /* bytes */
  uint64_t length_remaining, length_total;   /* bytes, counted from the start of the lead-in */
  uint32_t delta_mask, error_threshold;
  uint32_t loop_within;
  uint32_t repeat;
  ORXFile* output;
  HuffEncoder* encoders[4];
  uint32_t last_decompressed_bytes, last_chunk_bytes;
  uint32_t total_decompressed_bytes, total_chunk_bytes;
} CSFile;

/* level: L / 100 coding choice, L mod 100 quality (0 lossless). lead_in_ms
 * of silence first; length_ms the whole stream (0: the sound's length);
 * loop_within restarts a shorter sound to fill the length; repeat starts
 * the whole over after the length. rate, bits, channels, start, end, track,
 * format_code, raw_offset are SFileOpen's; a non-zero format code reads a
 * raw file at its own format and (above 3) stores it uncompressed. */
ORX_API CSFile* CSFileOpen(const char* name, int32_t level, int32_t loop_within, int32_t repeat,
                           int32_t lead_in_ms, int32_t length_ms, int32_t rate, int32_t bits,
                           int32_t channels, int32_t start, int32_t end, int32_t track,
                           uint32_t format_code, uint32_t raw_offset, SFileStatusCallback status);
ORX_API void CSFileSetOutput(CSFile* csfile, ORXFile* output);
/* Appends one chunk for up to `bytes` bytes of sound; nothing when the
 * stream has ended. */
ORX_API void CSFilePut(CSFile* csfile, uint32_t bytes);
ORX_API void CSFileClose(CSFile* csfile);
/* Reads /L into the level (default 104) and /P into the repeat flag, then
 * the eight sound-input pointers through SFileCommandLine. */
ORX_API uint32_t CSFileCommandline(char* command_line, int32_t* level, int32_t* repeat,
                                   int32_t* rate, int32_t* bits, int32_t* channels, int32_t* start,
                                   int32_t* end, int32_t* track, uint32_t* raw_format,
                                   uint64_t* raw_offset);

#ifdef __cplusplus
}
#endif

#endif /* ORXUTIL_SFILE_H */
