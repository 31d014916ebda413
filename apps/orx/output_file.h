// Writing files without destroying what was there: the bytes go to a new
// temporary file in the same directory (unpredictable name, created
// exclusively, so a planted symbolic link is never followed) that replaces
// the target only once everything is written. A command that writes many
// files stages them all and puts them in place only when all were written,
// so a failure half-way leaves the directory as it was.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace orx {

struct StagedFile {
  std::string temporary;  // never shown to users
  std::string target;
};

// Writes `data` to a new temporary file beside `path`. False (errno set,
// nothing left behind) when it cannot.
inline bool stage_file(const std::string& path, const std::string& data, StagedFile& staged) {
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const int saved = done == data.size() ? 0 : (errno ? errno : EIO);
  const bool ok = saved == 0 && close(fd) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    errno = saved ? saved : errno;
    return false;
  }
  staged = {temporary, path};
  return true;
}

// Puts every staged file in place. False when a rename failed (the rest
// are removed).
inline bool commit_staged(std::vector<StagedFile>& files) {
  bool ok = true;
  for (const StagedFile& f : files) {
    if (ok && std::rename(f.temporary.c_str(), f.target.c_str()) == 0) continue;
    ok = false;
    unlink(f.temporary.c_str());
  }
  files.clear();
  return ok;
}

inline void discard_staged(std::vector<StagedFile>& files) {
  for (const StagedFile& f : files) unlink(f.temporary.c_str());
  files.clear();
}

inline bool write_file_safely(const std::string& path, const std::string& data) {
  StagedFile staged;
  if (!stage_file(path, data, staged)) return false;
  std::vector<StagedFile> one{staged};
  return commit_staged(one);
}

}  // namespace orx
