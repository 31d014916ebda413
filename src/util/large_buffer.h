// Scratch memory for tens of megabytes that is filled once and dropped
// (a whole image's inflated rows): taken straight from the system and, on
// Linux, offered huge pages, so filling it costs a few hundred page faults
// rather than one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer() { release(); }

  // Replaces the contents with `size` bytes (uninitialised). False when the
  // memory is not there.
  bool allocate(size_t size);
  void release();
  uint8_t* get() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace util
