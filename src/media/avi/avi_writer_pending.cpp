// Placeholder until the AVI writer lands: every AVI output is refused.
#include "media/avi/avi_writer.h"

namespace media::avi {

Writer* avi_create(const std::string&, const VideoFormat&, std::string& error) {
  error = "AVI output is not available in this build.";
  return nullptr;
}
bool avi_add_sound(Writer*, const SoundFormat&) { return false; }
int64_t avi_put_frame(Writer*, const uint8_t*, const uint8_t*) { return -1; }
int64_t avi_put_sound(Writer*, const uint8_t*, size_t) { return -1; }
int64_t avi_commit(Writer*) { return -1; }
void avi_abandon(Writer*) {}

}  // namespace media::avi
