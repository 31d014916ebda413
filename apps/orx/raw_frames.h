// The raw frame file ("RAWB"): a header of frame count, width, height and
// frame period, then per frame 32-bit tags: 0 = a 768-byte palette follows
// (then another tag), 1 = the frame's pixels follow (ending the frame), any
// other tag ends the frame with the previous picture kept.
//
// The file is read one frame at a time into one picture and one palette, so
// the memory it takes is bounded by the file: a picture must fit in the
// file and every frame takes at least one 4-byte tag.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orx {

struct RawFrames {
  FILE* file = nullptr;
  std::string name;
  uint32_t width = 0, height = 0, count = 0;
  int32_t period = 0;  // > 0 units of 10 us; <= 0 magnitude in ms
  uint32_t frames_read = 0;
  std::vector<uint8_t> picture;  // the current frame's picture
  std::vector<uint8_t> palette;  // its palette (768 bytes)
  bool palette_given = false;    // the current frame brought a palette

  RawFrames() = default;
  RawFrames(const RawFrames&) = delete;
  RawFrames& operator=(const RawFrames&) = delete;
  ~RawFrames() {
    if (file) std::fclose(file);
  }
};

inline constexpr uint64_t kRawHeaderBytes = 20;

// The same period as a Glinter frame period (> 0 ms, < 0 units of 10 us).
inline int32_t glinter_period(int32_t raw_period) {
  if (raw_period > 0) return -raw_period;
  return raw_period == INT32_MIN ? INT32_MAX : -raw_period;
}

inline bool read_u32(FILE* file, uint32_t& value) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// Opens the file and checks its header against its size. May throw
// std::bad_alloc (the picture is at most the file's size).
inline bool raw_frames_open(const char* name, RawFrames& raw, std::string& error) {
  raw.name = name;
  raw.file = std::fopen(name, "rb");
  struct stat info {};
  if (!raw.file || fstat(fileno(raw.file), &info) != 0) {
    error = std::string(name) + ": " + (errno == ENOENT ? "No such file" : std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::string(name) + " is a directory";
    return false;
  }
  char magic[4];
  if (std::fread(magic, 1, 4, raw.file) != 4 || std::memcmp(magic, "RAWB", 4) != 0) {
    error = std::string(name) + " is not a raw frame file (RAWB)";
    return false;
  }
  uint32_t period = 0;
  if (!read_u32(raw.file, raw.count) || !read_u32(raw.file, raw.width) ||
      !read_u32(raw.file, raw.height) || !read_u32(raw.file, period)) {
    error = std::string(name) + " is damaged: header cut short";
    return false;
  }
  raw.period = int32_t(period);
  const uint64_t body = uint64_t(info.st_size) - kRawHeaderBytes;
  const uint64_t pixels = uint64_t(raw.width) * raw.height;
  if (raw.count == 0) {
    error = std::string(name) + " holds no frames";
    return false;
  }
  if (raw.count > body / 4) {
    error = std::string(name) + " is damaged: " + std::to_string(raw.count) +
            " frames cannot fit in the file";
    return false;
  }
  if (pixels == 0 || pixels > (uint64_t(1) << 28) || pixels > body) {
    error = std::string(name) + " is damaged: a picture of " + std::to_string(raw.width) + " x " +
            std::to_string(raw.height) + " cannot fit in the file";
    return false;
  }
  raw.picture.assign(pixels, 0);
  raw.palette.assign(768, 0);
  return true;
}

// Reads the next frame into `picture` and `palette`.
inline bool raw_frames_next(RawFrames& raw, std::string& error) {
  const std::string frame = "frame " + std::to_string(raw.frames_read + 1);
  raw.palette_given = false;
  for (;;) {
    uint32_t tag = 0;
    if (!read_u32(raw.file, tag)) {
      error = raw.name + " is damaged: " + frame + " cut short";
      return false;
    }
    if (tag == 0) {
      if (std::fread(raw.palette.data(), 1, 768, raw.file) != 768) {
        error = raw.name + " is damaged: palette of " + frame + " cut short";
        return false;
      }
      raw.palette_given = true;
      continue;
    }
    if (tag == 1 &&
        std::fread(raw.picture.data(), 1, raw.picture.size(), raw.file) != raw.picture.size()) {
      error = raw.name + " is damaged: pixels of " + frame + " cut short";
      return false;
    }
    break;
  }
  ++raw.frames_read;
  return true;
}

}  // namespace orx
