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

#include "signal_hold.h"

namespace orx {

struct StagedFile {
  std::string temporary;  // never shown to users
  std::string target;
};

// The directory a path names its file in: "." for a bare name.
inline std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `size` bytes at `data` to `fd`. False (errno set) when it
// cannot.
inline bool write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

inline bool write_all(int fd, const std::string& data) {
  return write_all(fd, data.data(), data.size());
}

// Creates a new temporary file beside `path` and lets `write_contents(fd)`
// fill it. False (errno set, nothing left behind) when it cannot.
template <typename WriteContents>
bool stage_file_with(const std::string& path, StagedFile& staged, WriteContents&& write_contents) {
  std::string temporary = directory_of(path) + "/.orx-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  errno = 0;
  bool ok = write_contents(fd);
  int reason = ok ? 0 : (errno ? errno : EIO);
  if (close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = reason;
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


// One file through a file without a name (O_TMPFILE), linked in place when
// complete: a process killed at any moment leaves nothing behind. 1 done,
// 0 failed (errno set), -1 not possible here (the caller stages instead).
// `write_contents(fd)` fills the file.
template <typename WriteContents>
int write_file_unnamed_with(const std::string& path, WriteContents&& write_contents) {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  const std::string directory = directory_of(path);
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOENT || errno == EACCES || errno == ENOSPC ? 0 : -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  errno = 0;
  bool ok = write_contents(fd);
  if (ok && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // An existing file is replaced through a staged name renamed over it.
    ok = false;
    if (errno == EEXIST) {
      // The hidden name lives only between these lines: no signal may end
      // the process there.
      TerminationSignalsHeld held;
      std::string hidden = directory + "/.orx-XXXXXX";
      const int placeholder = mkstemp(hidden.data());
      if (placeholder >= 0) {
        close(placeholder);
        unlink(hidden.c_str());
        ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (ok && std::rename(hidden.c_str(), path.c_str()) != 0) {
          ok = false;
          unlink(hidden.c_str());
        }
      }
    }
  }
  const int saved = errno;
  close(fd);
  errno = saved;
  return ok ? 1 : 0;
#else
  (void)path;
  (void)write_contents;
  return -1;
#endif
}

// The file at `path`, filled by `write_contents(fd)` (a new file open for
// reading and writing), in place only once whole.
template <typename WriteContents>
bool write_file_safely_with(const std::string& path, WriteContents&& write_contents) {
  const int unnamed = write_file_unnamed_with(path, write_contents);
  if (unnamed >= 0) return unnamed == 1;
  // Here the file has a hidden name from the start.
  TerminationSignalsHeld held;
  StagedFile staged;
  if (!stage_file_with(path, staged, write_contents)) return false;
  std::vector<StagedFile> one{staged};
  return commit_staged(one);
}

inline bool write_file_safely(const std::string& path, const std::string& data) {
  return write_file_safely_with(path, [&](int fd) { return write_all(fd, data); });
}

}  // namespace orx
