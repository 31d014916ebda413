#include "util/large_buffer.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace util {

#if defined(__linux__)
namespace {
constexpr size_t kMapFrom = size_t(4) << 20;  // smaller blocks come from the heap
}
#endif

bool LargeBuffer::allocate(size_t size) {
  release();
  if (size == 0) return true;
#if defined(__linux__)
  if (size >= kMapFrom) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    madvise(p, size, MADV_HUGEPAGE);  // advice only: refused is fine
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    mapped_ = true;
    return true;
  }
#endif
  data_ = new (std::nothrow) uint8_t[size];
  if (!data_) return false;
  size_ = size;
  return true;
}

void LargeBuffer::release() {
  if (!data_) return;
#if defined(__linux__)
  if (mapped_) munmap(data_, size_);
#endif
  if (!mapped_) delete[] data_;
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace util
