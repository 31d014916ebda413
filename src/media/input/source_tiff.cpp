// TIFF input ("TIF still image"): every page is a frame at 15 frames/s, the
// size of the first page. Frame n shows the page whose page-number tag is
// n, else the page at position n; a page of another size is placed at the
// top-left corner, cut or padded with black. 16-bit grey pages are shown
// rounded to 8 bits. A 24-bit page whose extra sample is alpha carries it
// when alpha is wanted. A damaged or undecodable page is noted as frame
// damage; a first page the reader cannot decode refuses the file, named.
#include <cstring>
#include <vector>

#include "image/load_note.h"
#include "image/tiff/tiff.h"
#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "media/input/image_palette.h"
#include "media/input/still_describe.h"
#include "orxutil/image.h"
#include "platform/paths.h"

namespace media {

namespace {

struct TiffSource : SourceData {
  std::string path;
  int32_t width = 0, height = 0;
  uint32_t pages = 1;
  uint32_t next_frame = 0;
  uint32_t loaded = UINT32_MAX;  // the frame whose page the image holds
  bool with_alpha = false;
  ImageRecord image{};
  ImageRecord alpha{};
  std::vector<uint8_t> grey;       // 16-bit pages as 8-bit rows, top first
  std::vector<uint32_t> combined;  // colour and alpha as 32-bit pixels
  ~TiffSource() override {
    freeimage(&image);
    freeimage(&alpha);
  }
};

// Loads page `position` into the source's image; false on damage. A page
// that cannot be read at all leaves the image (which the view may point at)
// as it was.
bool load(TiffSource& s, GFile& gfile, GFileState& state, uint32_t position) {
  TiffInfo info{};
  bool alpha = false;
  if (image::tiff::info_page(s.path.c_str(), position, info, alpha) != ORX_IMAGE_OK) return false;
  ImageRecord page{}, page_alpha{};
  if (allocimage(&page, s.width + 1, s.height, info.image_bits) != ORX_IMAGE_OK) {
    report(state, GFILE_STATUS_ERROR, "Out of memory");
    return false;
  }
  // The picture fills at most the first page's size.
  page.right = s.width - 1;
  const int result = image::tiff::load_page(s.path.c_str(), position, &page);
  bool ok = result == ORX_IMAGE_OK;
  const image::LoadNote& note = image::last_load_note();
  if (note.damage == image::LoadDamage::cut)
    note_frame_damage(state, GFILE_DAMAGE_CUT, "%s", note.reason);
  else if (note.damage == image::LoadDamage::undecodable)
    note_frame_damage(state, GFILE_DAMAGE_UNDECODABLE, "%s", note.reason);
  else if (!ok)
    note_frame_damage(state, GFILE_DAMAGE_UNDECODABLE, "the page could not be decoded (code %d)",
                      result);
  if (s.with_alpha && alpha && allocimage(&page_alpha, s.width + 1, s.height, 8) == ORX_IMAGE_OK)
    ok = image::tiff::load_page_alpha(s.path.c_str(), position, &page_alpha) == ORX_IMAGE_OK && ok;
  freeimage(&s.image);
  freeimage(&s.alpha);
  s.image = page;
  s.alpha = page_alpha;
  copy_image_palette(s.image, gfile.input_palette);
  state.frame_palette_changed = true;
  return ok;
}

void set_view(TiffSource& s, GFile& gfile, GFileState& state) {
  const ImageRecord& image = s.image;
  const int bits = image.header ? image.header->bit_count : 8;
  const uint8_t* top = image.pixels + int64_t(s.height - 1) * image.pitch;
  state.view =
      FrameView{top, -ptrdiff_t(image.pitch), bits, gfile.input_palette, s.width, s.height};
  if (bits == 16) {
    s.grey.resize(size_t(s.width) * size_t(s.height));
    // Each little-endian sample rounded to 8 bits (v / 257 to nearest).
    for (int32_t y = 0; y < s.height; ++y) {
      const uint8_t* row = top - ptrdiff_t(y) * image.pitch;
      for (int32_t x = 0; x < s.width; ++x)
        s.grey[size_t(y) * size_t(s.width) + size_t(x)] =
            uint8_t(((row[2 * x] | row[2 * x + 1] << 8) + 128) / 257);
    }
    for (uint32_t i = 0; i < 256; ++i) std::memset(gfile.input_palette + 3 * i, int(i), 3);
    state.view =
        FrameView{s.grey.data(), ptrdiff_t(s.width), 8, gfile.input_palette, s.width, s.height};
  }
  if (s.alpha.pixels) {
    s.combined.resize(size_t(s.width) * size_t(s.height));
    for (int32_t y = 0; y < s.height; ++y) {
      const uint8_t* a = s.alpha.pixels + int64_t(s.height - 1 - y) * s.alpha.pitch;
      for (int32_t x = 0; x < s.width; ++x)
        s.combined[size_t(y) * size_t(s.width) + size_t(x)] =
            (read_pixel(state.view, x, y) & 0xFFFFFFu) | uint32_t(a[x]) << 24;
    }
    state.view = FrameView{reinterpret_cast<const uint8_t*>(s.combined.data()),
                           ptrdiff_t(s.width) * 4,
                           32,
                           nullptr,
                           s.width,
                           s.height};
  }
}

bool read_tiff(GFile& gfile, GFileState& state, bool skipping) {
  auto& s = static_cast<TiffSource&>(*state.source);
  gfile.frame_bytes = uint32_t(std::min<uint64_t>(gfile.file_size / s.pages, UINT32_MAX));
  // Past the last page the last page stays.
  const uint32_t frame = std::min(s.next_frame, s.pages - 1);
  if (s.next_frame < UINT32_MAX) ++s.next_frame;
  if (skipping) return true;
  bool ok = true;
  if (frame != s.loaded || !s.image.pixels) {
    uint32_t position = frame;
    if (image::tiff::find_page(s.path.c_str(), frame, position) != ORX_IMAGE_OK) position = frame;
    ok = load(s, gfile, state, position);
    s.loaded = frame;
  }
  if (s.image.pixels) set_view(s, gfile, state);
  return ok;
}

void reset_tiff(GFile&, GFileState& state) {
  auto& s = static_cast<TiffSource&>(*state.source);
  s.next_frame = 0;
  s.loaded = UINT32_MAX;  // the next read loads its page again; the view keeps the picture
}

void describe_tiff_source(const GFile&, const GFileState& state, GFileDescription& out) {
  const auto& s = static_cast<const TiffSource&>(*state.source);
  describe_tiff(s.path.c_str(), s.pages, out);
}

constexpr SourceOps kTiffOps{read_tiff, reset_tiff, describe_tiff_source};

Probe open_tiff(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  auto s = std::make_unique<TiffSource>();
  s->path = glint::platform::host_path(candidate);
  TiffInfo info{};
  bool alpha = false;
  if (image::tiff::info_page(s->path.c_str(), 0, info, alpha) != ORX_IMAGE_OK)
    return Probe::refused;
  // A TIFF in a form the reader does not decode: named at open.
  if (image::tiff::check_page(s->path.c_str(), 0) != ORX_IMAGE_OK) {
    const image::LoadNote& note = image::last_load_note();
    if (note.damage == image::LoadDamage::undecodable && state.refusal.empty())
      state.refusal = note.reason;
    return Probe::refused;
  }
  if (info.width <= 0 || info.height <= 0 || uint32_t(info.width) > kMaxStillSide ||
      uint32_t(info.height) > kMaxStillSide)
    return Probe::refused;
  if (image::tiff::page_count(s->path.c_str(), s->pages) != ORX_IMAGE_OK || s->pages == 0)
    return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_TIF, "TIF still image");
  s->width = info.width;
  s->height = info.height;
  gfile.source_width = uint32_t(info.width);
  gfile.source_height = uint32_t(info.height);
  gfile.source_frame_count = s->pages;
  gfile.source_rate_num = 15;
  gfile.source_rate_den = 1;
  gfile.source_bits = info.image_bits == 24 ? 24 : 8;
  s->with_alpha = alpha && gfile.alpha_wanted;
  if (s->with_alpha) {
    gfile.has_alpha = 1;
    gfile.source_bits = 32;
  }
  state.source = std::move(s);
  state.ops = &kTiffOps;
  return Probe::accepted;
}

}  // namespace

const Reader kTiffReader{"TIFF", ".tif", open_tiff};

}  // namespace media
