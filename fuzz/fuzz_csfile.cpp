// Random PCM through the audio compression stream at every layout, level
// and stream shape, each chunk decoded back by the player's chunk decoder
// and compared: exact at level 0, within the level's threshold above.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glinter/audio_chunk.h"
#include "media/sound/audio_compress.h"
#include "orxutil/sfile.h"

namespace {

std::string temp_directory() {
  static std::string directory = [] {
    char name[] = "/tmp/fuzz_csfile_XXXXXX";
    return std::string(mkdtemp(name) ? name : "/tmp");
  }();
  return directory;
}

void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

std::string wav(uint32_t channels, uint32_t bits, const uint8_t* data, size_t size) {
  std::string body = "WAVEfmt ";
  put(body, 16, 4);
  put(body, 1, 2);
  put(body, channels, 2);
  put(body, 11025, 4);
  put(body, 11025 * channels * bits / 8, 4);
  put(body, channels * bits / 8, 2);
  put(body, bits, 2);
  body += "data";
  put(body, uint32_t(size), 4);
  body.append(reinterpret_cast<const char*>(data), size);
  std::string out = "RIFF";
  put(out, uint32_t(body.size()), 4);
  return out + body;
}

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 200000) return 0;
  const uint32_t layout = data[0] % 4;
  const uint32_t channels = layout & 1 ? 2 : 1, bits = layout & 2 ? 16 : 8;
  const int32_t level = data[1] % 100;
  uint32_t piece = 1 + data[2] * 37u;
  const bool shaped = data[3] & 1;
  data += 4;
  size -= 4;
  const std::string dir = temp_directory();
  const std::string in_name = dir + "/in.wav", out_name = dir + "/out.bin";
  {
    FILE* file = std::fopen(in_name.c_str(), "wb");
    if (!file) return 0;
    const std::string bytes = wav(channels, bits, data, size);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  const uint32_t align = channels * bits / 8;
  piece = std::max(piece, align);  // a request below one frame writes nothing
  const std::vector<uint8_t> input(data, data + size / align * align);
  // Shaped: a lead-in and a length with loops; the expected sound is built
  // from the same rules.
  const int32_t lead_ms = shaped ? 3 : 0, length_ms = shaped ? 50 : 0;
  CSFile* stream = CSFileOpen(in_name.c_str(), level, shaped, 0, lead_ms, length_ms, 0, 0, 0, 0, 0,
                              0, 0, 0, nullptr);
  if (!stream) return 0;
  ORXFile* out = ORXFileCreate(4096, out_name.c_str());
  CSFileSetOutput(stream, out);
  const uint64_t lead = stream->lead_in_total, length = stream->length_total;
  for (int i = 0; i < 10000; ++i) {
    CSFilePut(stream, piece);
    if (stream->last_decompressed_bytes == 0) break;
  }
  CSFileClose(stream);
  ORXFileClose(out);

  std::string file;
  if (FILE* f = std::fopen(out_name.c_str(), "rb")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.append(chunk, n);
    std::fclose(f);
  }
  std::vector<uint8_t> decoded;
  std::vector<uint32_t> scratch(glint::glinter::kAudioScratchBytes / 4);
  for (size_t at = 0; at + 8 <= file.size();) {
    const uint32_t chunk_size = le32(file, at), length_field = le32(file, at + 4);
    if (chunk_size % 4 || chunk_size < 8 || at + chunk_size > file.size()) __builtin_trap();
    std::vector<uint8_t> pcm(length_field);
    const auto* bits_at = reinterpret_cast<const uint8_t*>(file.data() + at + 8);
    if (glint::glinter::decode_audio_chunk({bits_at, chunk_size - 8}, length_field, scratch,
                                           {pcm.data(), pcm.size()}, 0) != length_field)
      __builtin_trap();
    decoded.insert(decoded.end(), pcm.begin(), pcm.end());
    at += chunk_size;
  }
  std::vector<uint8_t> expected;
  if (!shaped) {
    expected = input;
  } else {
    expected.assign(lead, bits == 8 ? 0x80 : 0);
    while (expected.size() < length && !input.empty())
      expected.insert(
          expected.end(), input.begin(),
          input.begin() + long(std::min<uint64_t>(input.size(), length - expected.size())));
    expected.resize(length, bits == 8 ? 0x80 : 0);
  }
  if (decoded.size() != expected.size()) __builtin_trap();
  const uint32_t threshold = media::sound::level_settings(level, bits == 16).threshold;
  for (size_t i = 0; i + align <= decoded.size(); i += bits / 8) {
    const int a = bits == 16 ? int16_t(uint16_t(expected[i] | expected[i + 1] << 8)) : expected[i];
    const int b = bits == 16 ? int16_t(uint16_t(decoded[i] | decoded[i + 1] << 8)) : decoded[i];
    if (uint32_t(std::abs(a - b)) > threshold) __builtin_trap();
  }
  return 0;
}
