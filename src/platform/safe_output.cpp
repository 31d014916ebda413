#include "platform/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace glint::platform {

namespace {

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A file without a name in `directory`, or -1 where the file system (or a
// missing /proc, through which it is linked later) does not allow one.
int open_anonymous(const std::string& directory) {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  // The mode is filtered by the umask, as for any new file.
  return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)directory;
  return -1;
#endif
}

// Gives the nameless file `output` its target's name. A target that is not
// there is linked directly (nothing can be left behind); one that is there
// is replaced through a hidden name renamed over it.
bool link_anonymous(const SafeOutput& output) {
  if (linkat(AT_FDCWD, output.temporary.c_str(), AT_FDCWD, output.target.c_str(),
             AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != EEXIST) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getentropy(random, sizeof random) != 0) return false;
    std::string name = directory_of(output.target) + "/.orx-";
    for (unsigned char c : random) name += "0123456789abcdefghijklmnopqrstuv"[c % 32];
    if (linkat(AT_FDCWD, output.temporary.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(name.c_str(), output.target.c_str()) == 0) return true;
    unlink(name.c_str());
    return false;
  }
  return false;
}

}  // namespace

SafeOutput::~SafeOutput() { safe_output_abandon(*this); }

bool safe_output_open(SafeOutput& output, const std::string& target) {
  safe_output_abandon(output);
  struct stat info {};
  if (target.empty() || target.back() == '/') return false;
  if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  const int anonymous = open_anonymous(directory_of(target));
  if (anonymous >= 0) {
    FILE* file = fdopen(anonymous, "wb");
    if (!file) {
      close(anonymous);
      return false;
    }
    output.file = file;
    output.target = target;
    output.temporary = "/proc/self/fd/" + std::to_string(anonymous);
    output.anonymous = true;
    return true;
  }
  std::string name = directory_of(target) + "/.orx-XXXXXX";
  // mkstemp creates with O_CREAT | O_EXCL: an existing name, symbolic links
  // included, is never opened.
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // Keep the permissions an ordinary new file would get (mkstemp uses 0600).
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(name.c_str());
    return false;
  }
  output.file = file;
  output.target = target;
  output.temporary = name;
  output.anonymous = false;
  return true;
}

bool safe_output_commit(SafeOutput& output) {
  if (!output.file) return false;
  bool ok = std::ferror(output.file) == 0;
  ok = std::fflush(output.file) == 0 && ok;
  if (output.anonymous) {
    // Linked while the descriptor still holds the file; closing it before
    // would destroy it.
    const bool linked = ok && link_anonymous(output);
    const int saved = errno;
    ok = std::fclose(output.file) == 0 && linked;
    if (!linked) errno = saved;
  } else {
    ok = std::fclose(output.file) == 0 && ok;
    if (ok) ok = std::rename(output.temporary.c_str(), output.target.c_str()) == 0;
    if (!ok) unlink(output.temporary.c_str());
  }
  output.file = nullptr;
  output.temporary.clear();
  return ok;
}

void safe_output_abandon(SafeOutput& output) {
  if (output.file) {
    std::fclose(output.file);
    output.file = nullptr;
  }
  // A file without a name went with its descriptor.
  if (!output.temporary.empty() && !output.anonymous) unlink(output.temporary.c_str());
  output.temporary.clear();
  output.anonymous = false;
}

}  // namespace glint::platform
