// Writing a whole file without destroying what was there: the bytes go to
// a new temporary file in the same directory (unpredictable name, created
// exclusively, so a planted symbolic link is never followed) that replaces
// the target only once everything is written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orx {

inline bool write_file_safely(const std::string& path, const std::string& data) {
  const size_t slash = path.find_last_of('/');
  std::string temporary =
      (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.orx-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool ok = done == data.size() && close(fd) == 0;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace orx
