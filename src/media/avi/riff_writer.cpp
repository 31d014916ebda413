/*
 * Writes little-endian numbers and RIFF chunks into a growing byte vector, and appends such
 * buffers to a file whose end position is kept in 64 bits. begin_chunk leaves a zero size and
 * returns where it sits; end_chunk fills it from the bytes appended since, so nested chunks must
 * end innermost first. FileSink::patch seeks back to an earlier field and then back to pos, so
 * later writes keep appending; a failed write or seek sets failed, and every later call returns
 * false.
 */
#include "media/avi/riff_writer.h"

#include <sys/types.h>

namespace media::avi {

void ByteBuilder::u16(uint32_t v) {
  u8(v);
  u8(v >> 8);
}

void ByteBuilder::u32(uint32_t v) {
  u16(v);
  u16(v >> 16);
}

void ByteBuilder::u64(uint64_t v) {
  u32(uint32_t(v));
  u32(uint32_t(v >> 32));
}

size_t ByteBuilder::begin_chunk(uint32_t id) {
  u32(id);
  const size_t at = bytes.size();
  u32(0);
  return at;
}

size_t ByteBuilder::begin_list(uint32_t id, uint32_t type) {
  const size_t at = begin_chunk(id);
  u32(type);
  return at;
}

void ByteBuilder::end_chunk(size_t size_at) {
  // The size counts the bytes after the 4-byte size field, and the pad byte is added after it so
  // it is not counted: a 3-byte payload gets size 3 and then one zero byte.
  const size_t size = bytes.size() - size_at - 4;
  set32(size_at, uint32_t(size));
  if (size & 1) u8(0);
}

void ByteBuilder::set32(size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = uint8_t(v >> (8 * k));
}

bool FileSink::write(const void* data, size_t n) {
  if (failed || !file) return false;
  if (n && std::fwrite(data, 1, n, file) != n) {
    failed = true;
    return false;
  }
  pos += n;
  return true;
}

bool FileSink::patch(uint64_t at, const void* data, size_t n) {
  if (failed || !file) return false;
  if (fseeko(file, off_t(at), SEEK_SET) != 0 || std::fwrite(data, 1, n, file) != n ||
      fseeko(file, off_t(pos), SEEK_SET) != 0) {
    failed = true;
    return false;
  }
  return true;
}

bool FileSink::patch32(uint64_t at, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return patch(at, b, 4);
}

}  // namespace media::avi
