// GIF input. A file of one image is a still ("GIF still image", loaded
// with loadgif as every still is). A file of several images is an
// animation ("GIF animation", same kind code): each image is composed on
// the logical screen with its disposal method and delivered as a 32-bit
// frame; pixels no image has painted (or that a disposal cleared) are
// transparent black, with alpha 255 elsewhere when alpha is wanted.
//
// Timing: a delay of 0 counts as 10 hundredths of a second (what viewers
// show). The frame rate is 100 / g frames per second, g the greatest common
// divisor of the delays, and each image is delivered delay / g times. When
// that would make more than kMaxTimedFrames frames, the first delay gives
// the rate and each image is delivered once.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "image/gif/gif_format.h"
#include "image/whole_file.h"
#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "media/input/image_palette.h"
#include "media/input/still_describe.h"
#include "orxutil/image.h"
#include "platform/paths.h"

namespace media {

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;
constexpr uint64_t kMaxTimedFrames = 1000000;
constexpr uint16_t kZeroDelay = 10;

// ---- one image: a still through loadgif ----

struct GifStill : SourceData {
  std::string path;
  int32_t width = 0, height = 0;
  int bits = 8;
  ImageRecord image{};
  bool loaded = false;
  ~GifStill() override { freeimage(&image); }
};

bool read_still(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<GifStill&>(*state.source);
  gfile.frame_bytes = uint32_t(std::min<uint64_t>(gfile.file_size, UINT32_MAX));
  bool ok = true;
  if (!source.loaded) {
    source.loaded = true;
    if (allocimage(&source.image, source.width + 1, source.height, source.bits) != ORX_IMAGE_OK) {
      report(state, GFILE_STATUS_ERROR, "Out of memory");
      return true;
    }
    // Damaged LZW data keeps the pixels decoded before it.
    ok = loadgif(source.path.c_str(), &source.image) == ORX_IMAGE_OK;
    copy_image_palette(source.image, gfile.input_palette);
    state.frame_palette_changed = true;
  }
  if (!source.image.pixels) return ok;
  const ImageRecord& image = source.image;
  state.view = FrameView{image.pixels + int64_t(source.height - 1) * image.pitch,
                         -ptrdiff_t(image.pitch),
                         source.bits,
                         gfile.input_palette,
                         source.width,
                         source.height};
  return ok;
}

void reset_still(GFile&, GFileState&) {}

void describe_gif_source(const GFile& gfile, const GFileState&, GFileDescription& out) {
  describe_gif(glint::platform::host_path(gfile.name).c_str(), out);
}

constexpr SourceOps kStillOps{read_still, reset_still, describe_gif_source};

// ---- several images: an animation ----

struct GifAnimation : SourceData {
  std::vector<uint8_t> bytes;
  image::gif::File file;
  int32_t width = 0, height = 0;
  uint32_t opaque = 0;            // alpha of painted pixels
  std::vector<uint32_t> repeats;  // output frames of each image
  std::vector<uint32_t> canvas;   // 0xAARRGGBB, rows top first
  std::vector<uint32_t> saved;    // the canvas before an image that restores it
  std::vector<uint8_t> indices;
  size_t next_image = 0;      // the image to draw next
  uint32_t left_to_show = 0;  // further deliveries of the image drawn last
};

// Undoes the image drawn last as its disposal method says.
void dispose(GifAnimation& a, const image::gif::Frame& f) {
  if (f.disposal == 3 && !a.saved.empty()) {
    a.canvas = a.saved;
    return;
  }
  if (f.disposal != 2) return;
  const int32_t x1 = std::min<int32_t>(a.width, f.left + f.width);
  const int32_t y1 = std::min<int32_t>(a.height, f.top + f.height);
  for (int32_t y = f.top; y < y1; ++y)
    for (int32_t x = f.left; x < x1; ++x) a.canvas[size_t(y) * size_t(a.width) + size_t(x)] = 0;
}

bool draw(GifAnimation& a, const image::gif::Frame& f) {
  if (f.disposal == 3) a.saved = a.canvas;
  const uint64_t total = uint64_t(f.width) * f.height;
  a.indices.assign(total, 0);
  const auto lzw = image::gif::decode(a.bytes, f, a.indices.data());
  // Colours of the table that applies; none at all: the grey ramp.
  uint32_t colour[256];
  const image::gif::Table table = image::gif::table_of(a.file, f);
  for (uint32_t i = 0; i < 256; ++i) {
    if (table.entries == 0) {
      colour[i] = a.opaque | i << 16 | i << 8 | i;
    } else if (i < table.entries) {
      const uint8_t* e = a.bytes.data() + table.offset + 3 * i;
      colour[i] = a.opaque | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    } else {
      colour[i] = a.opaque;
    }
  }
  const int32_t columns = std::max(0, std::min<int32_t>(f.width, a.width - f.left));
  for (int32_t r = 0; r < f.height; ++r) {
    const int32_t y = f.top + (f.interlaced ? image::gif::interlaced_row(r, f.height) : r);
    if (y >= a.height || columns == 0) continue;
    const uint8_t* src = a.indices.data() + uint64_t(r) * f.width;
    uint32_t* dst = a.canvas.data() + size_t(y) * size_t(a.width) + f.left;
    for (int32_t x = 0; x < columns; ++x)
      if (int(src[x]) != f.transparent) dst[x] = colour[src[x]];
  }
  return lzw == image::gif::Lzw::ok;
}

bool read_animation(GFile& gfile, GFileState& state, bool) {
  auto& a = static_cast<GifAnimation&>(*state.source);
  gfile.frame_bytes = uint32_t(a.width) * uint32_t(a.height) * 4;
  state.view = FrameView{reinterpret_cast<const uint8_t*>(a.canvas.data()),
                         ptrdiff_t(a.width) * 4,
                         32,
                         nullptr,
                         a.width,
                         a.height};
  if (a.left_to_show > 0) {
    --a.left_to_show;
    return true;
  }
  if (a.next_image >= a.file.frames.size()) return true;  // past the end: the last picture
  if (a.next_image > 0) dispose(a, a.file.frames[a.next_image - 1]);
  const bool ok = draw(a, a.file.frames[a.next_image]);
  a.left_to_show = a.repeats[a.next_image] - 1;
  ++a.next_image;
  return ok;
}

void reset_animation(GFile&, GFileState& state) {
  auto& a = static_cast<GifAnimation&>(*state.source);
  std::fill(a.canvas.begin(), a.canvas.end(), 0u);
  a.saved.clear();
  a.next_image = 0;
  a.left_to_show = 0;
}

constexpr SourceOps kAnimationOps{read_animation, reset_animation, describe_gif_source};

// The timing rule above: fills the repeats and the source rate.
void set_timing(GFile& gfile, GifAnimation& a) {
  const auto delay = [](const image::gif::Frame& f) { return f.delay ? f.delay : kZeroDelay; };
  uint32_t g = 0;
  for (const auto& f : a.file.frames) g = std::gcd(g, uint32_t(delay(f)));
  uint64_t total = 0;
  for (const auto& f : a.file.frames) total += delay(f) / g;
  a.repeats.assign(a.file.frames.size(), 1);
  if (total <= kMaxTimedFrames) {
    for (size_t i = 0; i < a.file.frames.size(); ++i) a.repeats[i] = delay(a.file.frames[i]) / g;
  } else {
    g = delay(a.file.frames.front());
    total = a.file.frames.size();
  }
  const uint32_t common = std::gcd(100u, g);
  gfile.source_rate_num = 100 / common;
  gfile.source_rate_den = g / common;
  gfile.source_frame_count = uint32_t(total);
}

Probe open_gif(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  const std::string path = glint::platform::host_path(candidate);
  image::InputFile input;
  if (!image::open_input(input, path.c_str()) || input.size > kMaxFileBytes) return Probe::refused;
  uint8_t magic[3];
  if (!image::read_exact(input, 0, magic, 3) || std::memcmp(magic, "GIF", 3) != 0)
    return Probe::refused;
  auto a = std::make_unique<GifAnimation>();
  image::FileBytes bytes;
  if (!image::read_bytes(input, 0, input.size, bytes) || bytes.size != input.size)
    return Probe::refused;
  a->bytes.assign(bytes.data.get(), bytes.data.get() + bytes.size);
  image::gif::GifLimits limits;
  limits.max_frame_pixels = kMaxArea;
  if (image::gif::parse(a->bytes, true, limits, a->file) != image::gif::Error::ok ||
      a->file.frames.empty())
    return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;

  if (a->file.frames.size() == 1) {
    // A still: the image's own size, as gifinfo reports it.
    GifInfo info{};
    if (gifinfo(path.c_str(), &info) != ORX_IMAGE_OK) return Probe::refused;
    if (info.width <= 0 || info.height <= 0 || uint32_t(info.width) > kMaxStillSide ||
        uint32_t(info.height) > kMaxStillSide)
      return Probe::refused;
    auto still = std::make_unique<GifStill>();
    still->path = path;
    still->width = info.width;
    still->height = info.height;
    still->bits = info.image_bits;
    set_kind(gfile, GFILE_KIND_GIF, "GIF still image");
    gfile.source_width = uint32_t(info.width);
    gfile.source_height = uint32_t(info.height);
    gfile.source_frame_count = 1;
    gfile.source_rate_num = 15;
    gfile.source_rate_den = 1;
    gfile.source_bits = 8;
    state.source = std::move(still);
    state.ops = &kStillOps;
    return Probe::accepted;
  }

  // The canvas is the logical screen; a screen of no size takes the first
  // image's extent.
  const auto& first = a->file.frames.front();
  a->width = a->file.width ? a->file.width : first.left + first.width;
  a->height = a->file.height ? a->file.height : first.top + first.height;
  if (a->width <= 0 || a->height <= 0 || uint32_t(a->width) > kMaxSide ||
      uint32_t(a->height) > kMaxSide || uint64_t(a->width) * uint64_t(a->height) > kMaxArea)
    return Probe::refused;
  set_kind(gfile, GFILE_KIND_GIF, "GIF animation");
  gfile.source_width = uint32_t(a->width);
  gfile.source_height = uint32_t(a->height);
  gfile.source_bits = 32;
  bool transparency = false;
  for (const auto& f : a->file.frames)
    transparency |= f.transparent >= 0 || f.disposal == 2 || f.left > 0 || f.top > 0 ||
                    f.left + f.width < a->width || f.top + f.height < a->height;
  if (gfile.alpha_wanted && transparency) {
    gfile.has_alpha = 1;
    a->opaque = 0xFF000000u;
  }
  set_timing(gfile, *a);
  a->canvas.assign(size_t(a->width) * size_t(a->height), 0);
  state.source = std::move(a);
  state.ops = &kAnimationOps;
  return Probe::accepted;
}

}  // namespace

const Reader kGifReader{"GIF", ".gif", open_gif};

}  // namespace media
