// Inflates arbitrary bytes as a zlib stream with ours and with zlib (one
// call, the same output room): both must agree on success, and on the bytes
// produced up to a fault.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the output room, so full buffers are tried too.
  if (size < 1) return 0;
  const size_t room = size_t(data[0]) * 257 + 1;
  const std::vector<uint8_t> stream(data + 1, data + size);

  std::vector<uint8_t> ours(room);
  size_t written = 0;
  const image::InflateStatus status = image::zlib_inflate(stream, ours, written);
  if (written > room) std::abort();

  std::vector<uint8_t> theirs(room);
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = theirs.data();
  z.avail_out = uInt(room);
  const int rc = inflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  inflateEnd(&z);

  if ((status == image::InflateStatus::done) != (rc == Z_STREAM_END)) std::abort();
  if (status == image::InflateStatus::done && written != produced) std::abort();
  const size_t common = std::min(written, produced);
  if (!std::equal(ours.begin(), ours.begin() + common, theirs.begin())) std::abort();
  return 0;
}
