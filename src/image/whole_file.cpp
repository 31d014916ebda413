#include "image/whole_file.h"

#include <sys/stat.h>

#include <new>

namespace image {

InputFile::~InputFile() {
  if (file) std::fclose(file);
}

bool open_input(InputFile& input, const char* name) {
  if (!name || !*name) return false;
  input.file = std::fopen(name, "rb");
  if (!input.file) return false;
  struct stat info {};
  if (fstat(fileno(input.file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  input.size = uint64_t(info.st_size);
  return true;
}

bool read_bytes(InputFile& input, uint64_t offset, uint64_t count, FileBytes& out) {
  out.data.release();
  out.size = 0;
  if (offset >= input.size) return true;
  if (count > input.size - offset) count = input.size - offset;
  if (count > SIZE_MAX / 2) return false;
  // Uninitialised on purpose: only the bytes read are ever looked at.
  if (!out.data.allocate(size_t(count))) return false;
  if (fseeko(input.file, off_t(offset), SEEK_SET) != 0) return false;
  out.size = std::fread(out.data.get(), 1, size_t(count), input.file);
  return !std::ferror(input.file);
}

bool read_exact(InputFile& input, uint64_t offset, uint8_t* out, size_t count) {
  if (offset > input.size || count > input.size - offset) return false;
  if (fseeko(input.file, off_t(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, input.file) == count;
}

}  // namespace image
