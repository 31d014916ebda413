// Our own AVI writer: one video stream of device-independent bitmaps (8-bit
// with a 256-entry palette, or 24-bit), optionally one PCM sound stream,
// `idx1` with key-frame flags, and the OpenDML extension (`AVIX` RIFFs,
// super and standard indexes) once the file passes 1 GB, so files of any
// length stay valid. The file is written to a temporary file in the target's
// directory and renamed only by `avi_commit`: a failed or abandoned output
// leaves any old file untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace media::avi {

enum class VideoCodec : uint8_t {
  none,   // uncompressed DIB frames ('DIB ' handler, '00db' chunks)
  rle8,   // 8-bit frames only: RLE8 ('mrle' handler, '00dc' chunks)
  mjpeg,  // Motion JPEG (MJPG handler and compression, 00dc chunks; frames coded at jpeg_quality)
};

struct VideoFormat {
  uint32_t width = 0, height = 0;                      // 1..32768 each
  uint16_t bits = 24;                                  // 8 or 24
  uint32_t rate_numerator = 15, rate_denominator = 1;  // frames per second, both > 0
  VideoCodec codec = VideoCodec::none;
  int jpeg_quality = 85;  // for mjpeg
  // The first RIFF ends and `AVIX` RIFFs follow once a RIFF would pass this
  // size; tests lower it to exercise the extension with small files.
  uint64_t riff_limit = uint64_t(1) << 30;
};

struct SoundFormat {
  uint16_t channels = 2;         // 1 or 2
  uint32_t sample_rate = 44100;  // > 0
  uint16_t bits = 16;            // 8 or 16
  uint32_t initial_frames = 0;   // the stream header's lead, in samples
};

struct Writer;  // opaque

// Creates the temporary output for `path`. Null with `error` set (one line,
// naming no path) when the format is refused or the file cannot be created.
Writer* avi_create(const std::string& path, const VideoFormat& video, std::string& error);

// Adds the sound stream; must come before the first avi_put_sound. False when
// the format is refused or a sound stream exists already.
bool avi_add_sound(Writer* writer, const SoundFormat& sound);

// Writes the next frame as a key frame. `dib` holds height rows of
// ((bits * width + 31) / 32) * 4 bytes, bottom row first; for 8-bit frames
// `palette` is 256 entries of blue, green, red, reserved (a change from the
// previous frame's palette is written as a palette-change chunk). Returns
// the bytes added to the file, or -1 on failure (the writer stays usable
// for further calls, which fail too once the file is broken).
int64_t avi_put_frame(Writer* writer, const uint8_t* dib, const uint8_t* palette);

// Appends whole sample frames of sound (bytes is a multiple of the block
// align); returns the bytes taken, or -1 on failure.
int64_t avi_put_sound(Writer* writer, const uint8_t* data, size_t bytes);

// Finishes the headers and indexes, renames over the target and frees the
// writer. Returns the file's size, or -1 (the target untouched, the
// temporary removed) on failure.
int64_t avi_commit(Writer* writer);

// Removes the temporary file and frees the writer; the target stays as it was.
void avi_abandon(Writer* writer);

}  // namespace media::avi
