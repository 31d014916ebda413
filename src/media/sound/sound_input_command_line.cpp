// SFileCommandLine: the sound input's switches.
#include "media/sound/sound_input.h"

extern "C" ORX_API uint32_t SFileCommandLine(char* command_line, int32_t* rate, int32_t* bits,
                                             int32_t* channels, int32_t* start, int32_t* end,
                                             int32_t* track, uint32_t* raw_format,
                                             uint64_t* raw_offset) {
  // A switch that is absent leaves 0 in its output.
  if (rate) *rate = GetSwitchNum(command_line, 'R', 0);
  if (bits) *bits = GetSwitchNum(command_line, 'B', 0);
  if (channels) *channels = GetSwitchNum(command_line, 'C', 0);
  if (start) *start = GetSwitchNum(command_line, 'S', 0);
  if (end) *end = GetSwitchNum(command_line, 'E', 0);
  if (track) *track = GetSwitchNum(command_line, 'T', 0);
  uint32_t format = 0;
  uint64_t offset = 0;
  // The raw switches are read only when the caller asks for the format or the offset.
  if (raw_format || raw_offset) {
    const int32_t kind = GetSwitchNum(command_line, 'Y', 0);
    if (kind >= 1 && kind <= 5) {
      // n = 1 8-bit mono, 2 8-bit stereo, 3 16-bit mono, 4 16-bit stereo.
      const int32_t sample_rate = GetSwitchNum(command_line, 'D', 11025);
      // For example, /Y4 with no /D gives 11025 x 8 + 3 = 88203; the low three bits hold the kind
      // and the rest the rate.
      format = uint32_t(sample_rate) * 8 + uint32_t(kind - 1);
      offset = uint32_t(GetSwitchNum(command_line, 'K', 0));
    } else {
      // Any other /Y value, 0 when absent, is passed on as the format unchanged, with offset 0.
      format = uint32_t(kind);
    }
  }
  if (raw_format) *raw_format = format;
  if (raw_offset) *raw_offset = offset;
  // The caller gets the format even when both raw pointers are null.
  return format;
}
