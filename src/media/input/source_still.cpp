// Still images that one loader call reads whole (BMP, PCX, TGA, PNG, JPEG;
// GIF, TIFF and RLA have sources of their own): one frame at 15 frames/s,
// loaded into an image record by the format's loader.
#include <cstring>
#include <vector>

#include "image/image_validate.h"
#include "image/load_note.h"
#include "image/pcx_tga_writers.h"
#include "image/png/png.h"
#include "media/input/gfile_readers.h"
#include "media/input/image_palette.h"
#include "media/input/still_describe.h"
#include "orxutil/image.h"
#include "platform/paths.h"

namespace media {

namespace {

struct StillFormat {
  uint32_t kind;
  const char* kind_name;
  // Reads the file's size, the bits of the image to allocate (1, 8 or 24)
  // and whether it carries an 8-bit alpha channel; false when the file is
  // not of this format.
  bool (*info)(const char* path, int32_t& width, int32_t& height, int& bits, bool& alpha);
  int (*load)(const char* path, ImageRecord* image);
  int (*load_alpha)(const char* path, ImageRecord* alpha8);  // or null
  void (*describe)(const char* path, GFileDescription& out);
};

struct StillSource : SourceData {
  const StillFormat* format = nullptr;
  std::string path;  // host path for the loader
  int32_t width = 0, height = 0;
  int bits = 8;
  ImageRecord image{};
  ImageRecord alpha{};             // with alpha wanted and present
  std::vector<uint32_t> combined;  // colour and alpha as 32-bit pixels
  bool with_alpha = false;
  bool loaded = false;
  ~StillSource() override {
    freeimage(&image);
    freeimage(&alpha);
  }
};

// What the loader's note and result code say about the picture: a cut
// picture keeps its rows, a refused or failed one is named by its reason.
void note_load_damage(GFileState& state, int result_code) {
  const image::LoadNote& note = image::last_load_note();
  if (note.damage == image::LoadDamage::cut)
    note_frame_damage(state, GFILE_DAMAGE_CUT, "%s", note.reason);
  else if (note.damage == image::LoadDamage::undecodable)
    note_frame_damage(state, GFILE_DAMAGE_UNDECODABLE, "%s", note.reason);
  else if (result_code != ORX_IMAGE_OK)
    note_frame_damage(state, GFILE_DAMAGE_UNDECODABLE, "the picture could not be decoded (code %d)",
                      result_code);
}

bool read_still(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<StillSource&>(*state.source);
  gfile.frame_bytes = uint32_t(std::min<uint64_t>(gfile.file_size / std::max(1u, gfile.source_frame_count), UINT32_MAX));
  bool ok = true;
  if (!source.loaded) {
    // One column more than the picture, as the loaders' callers always did.
    const int result = allocimage(&source.image, source.width + 1, source.height, source.bits);
    if (result != ORX_IMAGE_OK) {
      report(state, GFILE_STATUS_ERROR, "Out of memory");
      return true;
    }
    const int result_code = source.format->load(source.path.c_str(), &source.image);
    ok = result_code == ORX_IMAGE_OK;
    note_load_damage(state, result_code);
    if (source.with_alpha && allocimage(&source.alpha, source.width + 1, source.height, 8) == 0)
      ok = source.format->load_alpha(source.path.c_str(), &source.alpha) == ORX_IMAGE_OK && ok;
    source.loaded = true;
    copy_image_palette(source.image, gfile.input_palette);
    state.frame_palette_changed = true;
  }
  if (!source.image.pixels) return ok;
  const ImageRecord& image = source.image;
  // Bottom-up rows: the top row is the last in memory.
  state.view = FrameView{image.pixels + int64_t(source.height - 1) * image.pitch,
                         -ptrdiff_t(image.pitch), source.bits, gfile.input_palette, source.width,
                         source.height};
  if (source.with_alpha && source.alpha.pixels) {
    // Colour and alpha together, as 32-bit pixels with alpha in the top byte.
    if (source.combined.empty()) {
      source.combined.resize(size_t(source.width) * size_t(source.height));
      for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* alpha_row =
            source.alpha.pixels + int64_t(source.height - 1 - y) * source.alpha.pitch;
        for (int32_t x = 0; x < source.width; ++x)
          source.combined[size_t(y) * size_t(source.width) + size_t(x)] =
              (read_pixel(state.view, x, y) & 0xFFFFFFu) | uint32_t(alpha_row[x]) << 24;
      }
    }
    state.view = FrameView{reinterpret_cast<const uint8_t*>(source.combined.data()),
                           ptrdiff_t(source.width) * 4, 32, nullptr, source.width, source.height};
  }
  return ok;
}

void reset_still(GFile&, GFileState&) {}

void describe_still(const GFile&, const GFileState& state, GFileDescription& out) {
  const auto& source = static_cast<const StillSource&>(*state.source);
  source.format->describe(source.path.c_str(), out);
}

constexpr SourceOps kStillOps{read_still, reset_still, describe_still};

int image_bits_for(int file_bits) { return file_bits <= 1 ? 1 : file_bits <= 8 ? 8 : 24; }

bool bmp_info(const char* path, int32_t& width, int32_t& height, int& bits, bool&) {
  ORXBitmapInfoHeader info{};
  if (bmpinfo(path, &info) != ORX_IMAGE_OK) return false;
  width = info.width;
  height = info.height;
  bits = image_bits_for(info.bit_count);
  return true;
}

bool pcx_info(const char* path, int32_t& width, int32_t& height, int& bits, bool&) {
  PcxInfo info{};
  if (pcxinfo(path, &info) != ORX_IMAGE_OK) return false;
  width = info.width;
  height = info.height;
  bits = info.image_bits;
  return true;
}

bool tga_info(const char* path, int32_t& width, int32_t& height, int& bits, bool& alpha) {
  TgaInfo info{};
  if (tgainfo(path, &info) != ORX_IMAGE_OK) return false;
  width = info.width;
  height = info.height;
  bits = info.image_bits;
  alpha = info.image_bits == 24 && info.pixel_depth == 32 && info.alpha_bits == 8;
  return true;
}

bool png_info(const char* path, int32_t& width, int32_t& height, int& bits, bool& alpha) {
  PngInfo info{};
  if (pngheader(path, &info) != ORX_IMAGE_OK) return false;
  width = info.width;
  height = info.height;
  bits = info.image_bits;
  alpha = info.has_alpha != 0;
  return true;
}

bool jpeg_info(const char* path, int32_t& width, int32_t& height, int& bits, bool&) {
  JpegInfo info{};
  if (jpeginfo(path, &info) != ORX_IMAGE_OK) return false;
  if (info.precision != 8) {
    image::note_undecodable("JPEG with %d-bit samples is not supported", int(info.precision));
    return false;
  }
  width = info.width;
  height = info.height;
  bits = info.image_bits;
  return true;
}

// One record per format, two lines each.
// clang-format off
constexpr StillFormat kBmp{GFILE_KIND_BMP, "BMP still image", bmp_info, loadbmp, nullptr,
                          describe_bmp};
constexpr StillFormat kPcx{GFILE_KIND_PCX, "PCX still image", pcx_info, loadpcx, nullptr,
                          describe_pcx};
constexpr StillFormat kTga{GFILE_KIND_TGA, "TGA still image", tga_info, loadtga, loadtga_alpha,
                          describe_tga};
constexpr StillFormat kPng{GFILE_KIND_PNG, "PNG still image", png_info, readpng, readpng_alpha,
                          describe_png};
constexpr StillFormat kJpeg{GFILE_KIND_JPEG, "JPEG still image", jpeg_info, loadjpg, nullptr,
                           describe_jpeg};
// clang-format on

Probe open_still(const StillFormat& format, GFile& gfile, GFileState& state,
                 const std::string& candidate) {
  auto source = std::make_unique<StillSource>();
  source->format = &format;
  source->path = glint::platform::host_path(candidate);
  int32_t width = 0, height = 0;
  int bits = 0;
  bool alpha = false;
  image::clear_load_note();
  if (!format.info(source->path.c_str(), width, height, bits, alpha)) {
    // A file of this format with a feature the loader lacks: named at open.
    const image::LoadNote& note = image::last_load_note();
    if (note.damage == image::LoadDamage::undecodable && state.refusal.empty())
      state.refusal = note.reason;
    return Probe::refused;
  }
  if (width <= 0 || height <= 0 || uint32_t(width) > kMaxStillSide ||
      uint32_t(height) > kMaxStillSide || uint64_t(width) * uint64_t(height) > kMaxArea)
    return Probe::refused;
  if (bits != 1 && bits != 8 && bits != 24) return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, format.kind, format.kind_name);
  source->width = width;
  source->height = height;
  source->bits = bits;
  gfile.source_width = uint32_t(width);
  gfile.source_height = uint32_t(height);
  gfile.source_frame_count = 1;
  gfile.source_rate_num = 15;
  gfile.source_rate_den = 1;
  gfile.source_bits = bits <= 8 ? 8 : 24;
  // A picture with an alpha channel (a 24-bit TGA with 8 alpha bits, a PNG
  // with alpha) is loaded with its alpha when alpha is wanted, which makes
  // the input one with alpha.
  source->with_alpha = alpha && gfile.alpha_wanted && format.load_alpha;
  if (source->with_alpha) {
    gfile.has_alpha = 1;
    gfile.source_bits = 32;
  }
  state.source = std::move(source);
  state.ops = &kStillOps;
  return Probe::accepted;
}

Probe open_bmp(GFile& g, GFileState& s, const OpenRequest&, const std::string& c) {
  return open_still(kBmp, g, s, c);
}
Probe open_pcx(GFile& g, GFileState& s, const OpenRequest&, const std::string& c) {
  return open_still(kPcx, g, s, c);
}
Probe open_tga(GFile& g, GFileState& s, const OpenRequest&, const std::string& c) {
  return open_still(kTga, g, s, c);
}

Probe open_png(GFile& g, GFileState& s, const OpenRequest&, const std::string& c) {
  return open_still(kPng, g, s, c);
}

// JPEG is tried at any size for files whose extension is not a movie's
// (movies are left to the movie reader).
Probe open_jpeg(GFile& g, GFileState& s, const OpenRequest& request, const std::string& c) {
  if (request.extension == ".MOV" || request.extension == ".QT") return Probe::refused;
  return open_still(kJpeg, g, s, c);
}

}  // namespace

const Reader kBmpReader{"BMP", ".bmp", open_bmp};
const Reader kPcxReader{"PCX", ".pcx", open_pcx};
const Reader kTgaReader{"TGA", ".tga", open_tga};
const Reader kPngReader{"PNG", ".png", open_png};
const Reader kJpegReader{"JPEG", ".jpg", open_jpeg};

}  // namespace media
