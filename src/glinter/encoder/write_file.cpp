#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "glinter/encoder/glint_encoder.h"
#include "glinter/encoder/gnt_stream.h"
#include "platform/paths.h"
#include "platform/safe_output.h"

namespace glint::glinter {

bool write_file_atomically(const std::string& name, const std::vector<uint8_t>& bytes,
                           std::string& error) {
  const std::string path = glint::platform::host_path(name);
  struct stat info {};
  if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot write " + name + ": it is a directory";
    return false;
  }
  glint::platform::SafeOutput output;
  if (path.empty() || !glint::platform::safe_output_open(output, path)) {
    error = "cannot write " + name + ": " + std::strerror(errno ? errno : EINVAL);
    return false;
  }
  errno = 0;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), output.file);
  // On disk before it replaces the old file, so a crash leaves one or the
  // other whole.
  if (std::fflush(output.file) == 0) fsync(fileno(output.file));
  if (!glint::platform::safe_output_commit(output)) {
    error = "cannot write " + name + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool write_gnt_file(GntStream& stream, const std::array<std::optional<EncoderTrack>, 7>& tracks,
                    const std::string& name, std::string& error) {
  const std::string path = glint::platform::host_path(name);
  struct stat info {};
  if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot write " + name + ": it is a directory";
    return false;
  }
  platform::SafeOutput output;
  if (path.empty() || !platform::safe_output_open(output, path)) {
    error = "cannot write " + name + ": " + std::strerror(errno ? errno : EINVAL);
    return false;
  }
  GntSink sink;
  sink.file = output.file;
  errno = 0;
  if (!gnt_stream_finish(stream, tracks, sink, error)) {  // the temporary goes
    if (sink.failed || !stream.failure.empty()) error = "cannot write " + name + ": " + error;
    return false;
  }
  if (std::fflush(output.file) == 0) fsync(fileno(output.file));
  if (!platform::safe_output_commit(output)) {
    error = "cannot write " + name + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace glint::glinter
