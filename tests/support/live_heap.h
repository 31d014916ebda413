// Bytes the program has allocated and not freed, for tests that check
// memory does not grow with the length of the work.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace glint::test {

// Under AddressSanitizer its own count: the quarantine keeps freed memory
// resident, so the allocator's figures would not fall.
inline size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace glint::test
