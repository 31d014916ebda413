// Any bytes as any input kind of the media input: the first byte picks the
// extension the bytes are written under and the open's settings; the input
// is opened (detection runs every reader in turn) and every frame fetched,
// and written through the media output into a kind the size picks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "orxutil/gfile.h"
#include "orxutil/ogfile.h"

namespace {

std::string temp_directory() {
  static std::string directory = [] {
    char name[] = "/tmp/fuzz_gfile_XXXXXX";
    return std::string(mkdtemp(name) ? name : "/tmp");
  }();
  return directory;
}

uint8_t quiet(const char*, uint32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".gnt", ".bmp", ".pcx", ".tga", ".rla",
                                            ".raw", ".EXE", ".lst", "",     ".png"};
  const uint8_t choice = data[0];
  const std::string base = temp_directory() + "/input";
  const std::string name = base + kExtensions[choice % 10];
  const std::string written = name.back() == 't' && choice % 10 == 7 ? base + ".raw" : name;
  FILE* file = std::fopen(choice % 10 == 8 ? (base + ".gnt").c_str() : written.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  if (choice % 10 == 7) {
    // A list naming the bytes (as a raw file) twice, the second time with a
    // range and a repeat, and itself.
    FILE* list = std::fopen(name.c_str(), "wb");
    if (!list) return 0;
    std::fprintf(list, "%s\n%s /S2 /E3 /L2\n%s\n", written.c_str(), written.c_str(), name.c_str());
    std::fclose(list);
  }
  uint32_t flags = (choice & 0x10) ? 0x4000u : (choice & 0x20) ? 0x8000u : 0;
  // Odd lengths ask for 8-bit frames (palette-change modes 0 to 2), which
  // chooses palettes for true-colour and re-paletted frames.
  if (size & 1) flags |= 1 + uint32_t((size >> 1) % 3);
  const int32_t per_palette = (size & 4) ? 3 : 0x10000;
  const int32_t alternation = (size & 8) ? 4 : 0;
  const int32_t width = (choice & 0x40) ? -1500 : 0;
  GFile* gfile = GFileOpen(choice % 10 == 8 ? base.c_str() : name.c_str(), flags, 0, 0, 0, 0, width,
                           0, (choice & 0x80) ? -3 : 0, 0, 0, 0, 0, 0, per_palette, 0, 256,
                           alternation, 0, 0, nullptr, nullptr, quiet);
  if (!gfile) return 0;
  // Huge canvases are slow by nature: open and close only.
  const uint64_t area = uint64_t(gfile->canvas_width) * gfile->canvas_height;
  uint32_t frames = gfile->output_frame_count;
  if (frames > 16) frames = 16;
  if (area > (1u << 20)) frames = 0;
  static const char* const kOutputs[] = {"out.avi", "out.flc", "out.bmp", "out.pcx",
                                         "out.tga", "out.gif", "out.png"};
  OGFile* output = nullptr;
  if (frames && area <= (1u << 16)) {
    const std::string target = temp_directory() + "/" + kOutputs[(size >> 3) % 7];
    const uint32_t bytes_per_pixel = gfile->output_32bit ? 4 : 1;
    output = OGFileCreate(nullptr, target.c_str(), frames, gfile->output_rate_num,
                          gfile->output_rate_den, gfile->canvas_width, gfile->canvas_height,
                          gfile->output_pitch / bytes_per_pixel, quiet, OGFILE_OVERWRITE,
                          gfile->output_32bit ? 0 : OGFILE_FORMAT_8BIT);
  }
  for (uint32_t i = 0; i < frames; ++i) {
    if (GFileGet(gfile, i & 1, 0, i == 2 ? 40 : 0, 100, 1.0f, 0) && output)
      OGFilePut(output, gfile->output, gfile->output_palette);
  }
  if (output) {
    if (size & 2)
      OGFileClose(output);
    else
      OGFileAbandon(output);
  }
  GFileReset(gfile);
  if (frames) GFileGet(gfile, 0, 0, 0, 100, 1.0f, 0);
  GFileClose(gfile);
  return 0;
}
