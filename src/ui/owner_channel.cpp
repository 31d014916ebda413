#include "ui/owner_channel.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace glint::ui {

namespace {

std::atomic<int> channel{-2};  // -2: not yet looked up

int current() {
  int fd = channel.load();
  if (fd == -2) {
    const char* text = std::getenv("ORX_STATUS_FD");
    char* end = nullptr;
    const long n = text && *text ? std::strtol(text, &end, 10) : -1;
    fd = (end && *end == '\0' && n >= 0 && n < 65536) ? int(n) : -1;
    channel.store(fd);
  }
  return fd;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

int owner_set_channel(int fd) {
  channel.store(fd < 0 ? -1 : fd);
  return current();
}

bool owner_send(uint32_t tag, const void* data, uint32_t size) {
  const int fd = current();
  if (fd < 0) return true;
  std::vector<uint8_t> record;
  put32(record, tag);
  put32(record, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size) record.insert(record.end(), bytes, bytes + size);
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace glint::ui
