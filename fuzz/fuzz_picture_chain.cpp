// Runs the picture chain with sizes, placement and settings taken from the
// input over a frame made of the rest of it: every depth, stride direction
// and stage, within small sizes so that each run stays quick. Also reads the
// input as a command line through GFileCommandLine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/input/picture_chain.h"
#include "orxutil/gfile.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t byte() { return at < size ? data[at++] : 0; }
  int32_t small(int32_t limit) { return int32_t(byte() % uint32_t(limit)); }
};

void command_line(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
  uint32_t flags;
  int32_t n[24];
  float gamma;
  char text[256];
  GFileCommandLine(line.data(), &flags, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7],
                   &gamma, &n[8], &n[9], &n[10], &n[11], &n[12], &n[13], &n[14], &n[15], &n[16],
                   &n[17], &n[18], &n[19], &n[20], &n[21], &n[22], text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  command_line(data, size);
  Reader in{data, size};
  static const int kDepths[] = {4, 8, 16, 24, 32};
  const int bits = kDepths[in.small(5)];
  const int32_t sw = 1 + in.small(40), sh = 1 + in.small(40);
  media::PictureSettings s;
  s.scaled_width = 1 + in.small(60);
  s.scaled_height = 1 + in.small(60);
  s.filter = in.small(3);
  s.deinterlace_mode = in.small(16);
  s.dither_mode = in.small(3);
  s.output_8bit = in.byte() & 1;
  s.frame_count = in.byte();
  s.median = in.byte() & 1;
  s.blur = int32_t(in.byte() << 8 | in.byte() << 24);
  s.contrast = int32_t(in.byte()) - 128;
  s.brightness = int32_t(in.byte()) * 2 - 100;
  s.gamma = float(in.byte()) / 64.0f;
  s.black_level = in.small(40);
  s.first_column = in.small(s.scaled_width);
  s.first_row = in.small(s.scaled_height);
  s.columns_shown = in.small(s.scaled_width - s.first_column + 1);
  s.rows_shown = in.small(s.scaled_height - s.first_row + 1);
  const bool bottom_up = in.byte() & 1;

  const ptrdiff_t row = ((ptrdiff_t(sw) * bits + 7) / 8 + 3) & ~ptrdiff_t(3);
  std::vector<uint8_t> pixels(size_t(row) * size_t(sh));
  for (auto& b : pixels) b = uint8_t(in.byte());
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
  media::FrameView frame{bottom_up ? pixels.data() + row * (sh - 1) : pixels.data(),
                         bottom_up ? -row : row,
                         bits,
                         palette.data(),
                         sw,
                         sh};
  media::PictureChain chain;
  const media::FrameView out = media::run_picture_chain(chain, frame, s);
  // Touch every pixel of the result's shown part.
  uint32_t sum = 0;
  const int32_t columns = std::min(s.columns_shown, out.width);
  const int32_t rows = std::min(s.rows_shown, out.height);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x) sum += media::read_pixel(out, x, y);
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
