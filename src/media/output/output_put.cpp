// OGFilePut: one frame into the image record (series), the FLIC writer or
// the AVI frame bitmap.
#include <cstring>
#include <new>
#include <vector>

#include "media/output/output_dither.h"
#include "media/output/output_kinds.h"
#include "media/output/output_state.h"
#include "platform/paths.h"

namespace media::output {

namespace {

// The frame's grey level of a pixel, from true colour (blue, green, red) or
// through the palette (red, green, blue).
inline uint8_t grey_of(uint8_t r, uint8_t g, uint8_t b) {
  return uint8_t((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

struct PixelSource {
  const uint8_t* pixels;
  const uint8_t* palette;  // 768 bytes, 8-bit frames
  size_t pitch_bytes;
  bool true_colour;
  const uint8_t* row(uint32_t y) const { return pixels + size_t(y) * pitch_bytes; }
  // Blue, green, red of pixel x of `row`.
  void bgr(const uint8_t* r, uint32_t x, uint8_t out[3]) const {
    if (true_colour) {
      std::memcpy(out, r + 4 * size_t(x), 3);
    } else {
      const uint8_t* p = palette + 3 * size_t(r[x]);
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  }
};

// Copies the frame (rows top first) into rows bottom-up: row y of the
// picture lands at `top_row - y * stride`. 1-bit rows are made from the
// grey levels as `dither` (OGFILE_DITHER_*) asks.
void copy_frame(const PixelSource& src, uint32_t width, uint32_t height, uint32_t bits,
                uint32_t dither, uint8_t* top_row, ptrdiff_t stride) {
  if (bits == 1) {
    std::vector<uint8_t> grey(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* in = src.row(y);
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t c[3];
        src.bgr(in, x, c);
        grey[size_t(y) * width + x] = grey_of(c[2], c[1], c[0]);
      }
    }
    to_black_and_white(grey.data(), width, height, dither, top_row, stride);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = src.row(y);
    uint8_t* out = top_row - ptrdiff_t(y) * stride;
    switch (bits) {
      case 24:
        for (uint32_t x = 0; x < width; ++x) src.bgr(in, x, out + 3 * size_t(x));
        break;
      case 8:
        std::memcpy(out, in, width);
        break;
      case 16:
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t c[3];
          src.bgr(in, x, c);
          const uint16_t v = uint16_t(grey_of(c[2], c[1], c[0]) * 257u);
          std::memcpy(out + 2 * size_t(x), &v, 2);
        }
        break;
    }
  }
}

void set_palette_bgr0(uint8_t* destination, const uint8_t* palette_rgb) {
  for (int i = 0; i < 256; ++i) {
    destination[4 * i + 0] = palette_rgb[3 * i + 2];
    destination[4 * i + 1] = palette_rgb[3 * i + 1];
    destination[4 * i + 2] = palette_rgb[3 * i + 0];
    destination[4 * i + 3] = 0;
  }
}

// Whether a frame's palette (red, green, blue) is the grey ramp: entry i
// is (i, i, i) for all 256 entries, so an index is its own grey level.
bool palette_is_grey_ramp(const uint8_t* palette_rgb) {
  for (int i = 0; i < 256; ++i)
    if (palette_rgb[3 * i] != i || palette_rgb[3 * i + 1] != i || palette_rgb[3 * i + 2] != i)
      return false;
  return true;
}

void describe(OGFile& o, const std::string& first, const std::string& latest) {
  const std::string a = name_and_extension(first), b = name_and_extension(latest);
  std::string text = first == latest ? latest : a + " to " + b;
  if (text.size() >= sizeof o.description) text.resize(sizeof o.description - 1);
  std::memcpy(o.description, text.c_str(), text.size() + 1);
}

void put_series(OutputState& state, const PixelSource& src) {
  OGFile& o = state.pub;
  ImageRecord& image = o.image;
  if (o.output_bits == 8 && !o.true_colour) {
    set_palette_bgr0(image.palette, src.palette);
    image.palette_size = 256;
    // A grey picture stays grey (PNG colour type 0, one JPEG component, TIFF
    // photometric 1): the flag follows the frame's palette, not the
    // allocation's ramp.
    if (palette_is_grey_ramp(src.palette))
      image.flags |= ORX_IMAGE_GREY;
    else
      image.flags &= ~ORX_IMAGE_GREY;
  } else if (o.output_bits == 1) {
    // Black and white, whatever the frame's colours.
    std::memset(image.palette, 0, 8);
    std::memset(image.palette + 4, 255, 3);
    image.palette_size = 2;
  }
  copy_frame(src, o.width, o.height, o.output_bits, state.options.dither, o.image_first_row,
             o.image_stride);
  if (state.animation) {
    if (!put_animation_frame(state)) o.error = 1;
    return;
  }
  const std::string name = file_name(*state.pattern, o.frames_written);
  if (state.output_kind->write_still(state, name.c_str()) != ORX_IMAGE_OK) {
    o.error = 1;
    return;
  }
  state.written->push_back(name);
  o.bytes_written += file_size(name);
  if (o.frames_written == 0) {
    const size_t n = std::min(name.size(), sizeof o.first_image_name - 1);
    std::memcpy(o.first_image_name, name.c_str(), n);
    o.first_image_name[n] = '\0';
  }
  describe(o, o.first_image_name, name);
}

void put_flic(OutputState& state, const PixelSource& src) {
  OGFile& o = state.pub;
  // The writer takes rows of its own (padded) width: the caller's rows are
  // copied by their pitch and the padding stays zero.
  const uint32_t padded = o.flic->width;
  uint8_t* frame = state.frame->data();
  for (uint32_t y = 0; y < o.height; ++y)
    std::memcpy(frame + size_t(y) * padded, src.row(y), o.width);
  ORXOFlicPutNext(o.flic, frame, src.palette);
  if (o.flic->error) o.error = 1;
  o.bytes_written = o.flic->file ? ORXFileGetPos(o.flic->file) : 0;
  describe(o, o.name, o.name);
}

void put_avi(OutputState& state, const PixelSource& src) {
  OGFile& o = state.pub;
  if (o.output_bits == 8) set_palette_bgr0(reinterpret_cast<uint8_t*>(o.bitmap + 1), src.palette);
  copy_frame(src, o.width, o.height, o.output_bits, state.options.dither, o.bitmap_top_row,
             o.bitmap_stride);
  const int64_t added =
      avi::avi_put_frame(static_cast<avi::Writer*>(o.avi_file), o.bitmap_bits,
                         o.output_bits == 8 ? reinterpret_cast<uint8_t*>(o.bitmap + 1) : nullptr);
  if (added < 0) {
    o.error = 1;
    report(o, "Error writing frame...", GFILE_STATUS_PROGRESS);
    return;
  }
  o.bytes_written += uint64_t(added);
  describe(o, o.name, o.name);
}

}  // namespace

}  // namespace media::output

using namespace media::output;

extern "C" ORX_API void OGFilePut(OGFile* ogfile, const uint8_t* pixels, const uint8_t* palette) {
  if (!ogfile) return;
  OutputState& state = state_of(ogfile);
  OGFile& o = state.pub;
  if (!pixels || (!o.true_colour && !palette)) {
    o.error = 1;
    return;
  }
  const PixelSource src{pixels, palette, size_t(o.source_pitch) * (o.true_colour ? 4 : 1),
                        o.true_colour != 0};
  try {
    if (state.output_kind->series)
      put_series(state, src);
    else if (o.kind == OGFILE_KIND_FLIC)
      put_flic(state, src);
    else
      put_avi(state, src);
  } catch (const std::bad_alloc&) {
    o.error = 1;
  }
  ++o.frames_written;
}
