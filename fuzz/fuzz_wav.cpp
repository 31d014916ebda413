// Any bytes through the sound input: the first byte picks how they are
// written (a .wav file, a raw PCM file with a format word, a .gnt file, a
// list naming the .wav twice) and the output format; the sound is opened,
// read to its end (within a bound), reset and read again in part.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orxutil/sfile.h"

namespace {

std::string temp_directory() {
  static std::string directory = [] {
    char name[] = "/tmp/fuzz_wav_XXXXXX";
    return std::string(mkdtemp(name) ? name : "/tmp");
  }();
  return directory;
}

uint8_t quiet(const char*, uint32_t) { return 0; }

bool write(const std::string& name, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

// Reads up to `limit` bytes in pieces of odd sizes.
void drain(SFile* sound, uint64_t limit) {
  std::vector<uint8_t> buffer(4099);
  uint64_t total = 0;
  // Bounded by the sound read too: a rate far below the source's reads
  // thousands of source bytes per output byte.
  for (uint32_t piece = 1;
       total < limit && uint64_t(sound->input_frames_read) * sound->source_frame_bytes < 16 * limit;
       piece = piece * 7 % 4099 + 1) {
    const uint32_t n = SFileGet(sound, buffer.data(), piece);
    if (n > piece || n % sound->output_frame_bytes) __builtin_trap();
    if (n == 0 && piece >= sound->output_frame_bytes) break;
    total += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0], format = data[1];
  data += 2;
  size -= 2;
  const std::string dir = temp_directory();
  std::string name;
  uint32_t raw_format = 0;
  switch (choice % 4) {
    case 0:
      name = dir + "/in.wav";
      break;
    case 1:
      name = dir + "/in.pcm";
      raw_format = (uint32_t(format) * 397 + 1) * 8 + (choice >> 2) % 4;
      break;
    case 2:
      name = dir + "/in.gnt";
      break;
    default:
      name = dir + "/in.lst";
      break;
  }
  const std::string target = choice % 4 == 3 ? dir + "/in.wav" : name;
  if (!write(target, data, size)) return 0;
  if (choice % 4 == 3) {
    const std::string list = dir + "/in.wav /S2\n# note\n" + dir + "/in.wav /E5 /L2\n";
    write(name, reinterpret_cast<const uint8_t*>(list.data()), list.size());
  }
  static const int32_t kRates[] = {0, 8000, 11025, 44100, 3};
  const int32_t rate = kRates[format % 5];
  const int32_t bits = (format >> 3) & 1 ? 8 : (format >> 4) & 1 ? 16 : 0;
  const int32_t channels = int32_t((format >> 5) % 3);
  const int32_t start = (choice >> 4) & 1 ? -int32_t(choice >> 5) : int32_t(choice >> 5) * 3;
  const int32_t end = (choice >> 4) & 1 ? -int32_t(choice >> 5) - 2 : 0;
  SFile* sound = SFileOpen(name.c_str(), rate, bits, channels, start, end, (format >> 6) & 3,
                           raw_format, choice >> 5, 0, quiet);
  if (!sound) return 0;
  drain(sound, 1u << 16);
  SFileReset(sound);
  drain(sound, 1u << 12);
  SFileClose(sound);
  return 0;
}
