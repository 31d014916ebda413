// Reads arbitrary bytes as a self-contained player program and looks for
// the animation offset in its string-table resource.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/input/program_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("exe", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  uint64_t offset = 0;
  if (media::find_animation_offset("/proc/self/fd/" + std::to_string(fd), offset) ==
          media::ProgramResult::found &&
      offset >= size)
    __builtin_trap();  // a found offset always lies inside the file
  close(fd);
  return 0;
}
