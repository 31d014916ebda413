#include "platform/safe_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace glint::platform {

namespace {

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

SafeOutput::~SafeOutput() { safe_output_abandon(*this); }

bool safe_output_open(SafeOutput& output, const std::string& target) {
  safe_output_abandon(output);
  struct stat info {};
  if (target.empty() || target.back() == '/') return false;
  if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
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
  return true;
}

bool safe_output_commit(SafeOutput& output) {
  if (!output.file) return false;
  bool ok = std::ferror(output.file) == 0;
  ok = std::fflush(output.file) == 0 && ok;
  ok = std::fclose(output.file) == 0 && ok;
  output.file = nullptr;
  if (ok) ok = std::rename(output.temporary.c_str(), output.target.c_str()) == 0;
  if (!ok) unlink(output.temporary.c_str());
  output.temporary.clear();
  return ok;
}

void safe_output_abandon(SafeOutput& output) {
  if (output.file) {
    std::fclose(output.file);
    output.file = nullptr;
  }
  if (!output.temporary.empty()) {
    unlink(output.temporary.c_str());
    output.temporary.clear();
  }
}

}  // namespace glint::platform
