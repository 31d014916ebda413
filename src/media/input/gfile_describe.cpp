// GFileDescribe: the reader's own description of the input, through the
// source's describe hook.
#include "media/input/gfile_describe.h"

#include <cstring>

#include "media/input/gfile_state.h"
#include "media/input/read_ahead.h"

namespace media {

// The lowest byte becomes the first character: 0x47504A4D gives "M", "J", "P", "G". Each byte
// outside 0x20 to 0x7E becomes '?', whatever the signedness of char.
std::string fourcc_text(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = char(code >> (8 * i));
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The match is exact and case-sensitive, so "yuv2" and "2vuy" match only in lower case; a code
// found nowhere gives the empty string.
const char* fourcc_sampling(const std::string& code) {
  struct Entry {
    const char* code;
    const char* sampling;
  };
  static constexpr Entry kTable[] = {{"I420", "4:2:0"}, {"IYUV", "4:2:0"}, {"YV12", "4:2:0"},
                                     {"NV12", "4:2:0"}, {"YUY2", "4:2:2"}, {"YUYV", "4:2:2"},
                                     {"UYVY", "4:2:2"}, {"2vuy", "4:2:2"}, {"yuv2", "4:2:2"}};
  for (const Entry& e : kTable)
    if (code == e.code) return e.sampling;
  return "";
}

std::string sampling_name(int luma_h, int luma_v, int chroma_h, int chroma_v) {
  // A factor of zero or less, or a chroma factor that does not divide the luma factor, gives "".
  // For example, luma 2×2 with chroma 1×1 gives h 2 and v 2, which is "4:2:0".
  if (chroma_h <= 0 || chroma_v <= 0 || luma_h % chroma_h || luma_v % chroma_v) return "";
  const int h = luma_h / chroma_h, v = luma_v / chroma_v;
  if (h == 1 && v == 1) return "4:4:4";
  if (h == 2 && v == 1) return "4:2:2";
  if (h == 2 && v == 2) return "4:2:0";
  if (h == 1 && v == 2) return "4:4:0";
  if (h == 4 && v == 1) return "4:1:1";
  if (h == 4 && v == 2) return "4:1:0";
  return "";
}

}  // namespace media

using namespace media;

// Fails without touching anything when the caller's size field is smaller than this build's
// structure. Otherwise the structure is cleared with the caller's size kept, and the hook fills
// it.
extern "C" ORX_API int GFileDescribe(const GFile* gfile, GFileDescription* description) {
  if (!gfile || !description || description->size < sizeof(GFileDescription)) return 0;
  const uint32_t size = description->size;
  std::memset(description, 0, sizeof(GFileDescription));
  description->size = size;
  GFileState& state = state_of(const_cast<GFile*>(gfile));
  read_ahead_settle(state);  // the source comes back from the helper thread
  if (!state.ops || !state.ops->describe || !state.source) return 0;
  try {
    state.ops->describe(*gfile, state, *description);
  } catch (...) {
    // A file that changed since it was opened: nothing to tell.
    std::memset(description, 0, sizeof(GFileDescription));
    description->size = size;
    return 0;
  }
  // Succeeds only when the hook gave at least a coding name or a bit depth.
  return description->coding[0] || description->bits ? 1 : 0;
}
