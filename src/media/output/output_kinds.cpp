// The output table and what reads it; the public query of the table.
#include "media/output/output_kinds.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "orxutil/ogfile.h"

namespace media::output {

namespace {

// Lets no compression be asked for at any depth; kinds whose rules omit it (PCX, GIF, PNG) take
// only their listed compressions or the default.
constexpr CompressionRule kNone{OGFILE_COMPRESS_NONE, kAnyDepth};

// In the order help lists them.
constexpr OutputKind kOutputKinds[] = {
    {OGFILE_KIND_AVI,
     "AVI",
     "avi",
     kDepth8 | kDepth24,
     0,
     {kNone, {OGFILE_COMPRESS_RLE, kDepth8}},
     false,
     false,
     true,
     nullptr,
     nullptr},
    {OGFILE_KIND_FLIC, "FLIC", "flc/fli", kDepth8, 8, {kNone}, false, false, true, ".flc", nullptr},
    {OGFILE_KIND_BMP,
     "BMP",
     "bmp",
     kDepth1 | kDepth8 | kDepth24,
     0,
     {kNone, {OGFILE_COMPRESS_RLE, kDepth8}},
     true,
     false,
     true,
     nullptr,
     write_bmp},
    {OGFILE_KIND_PCX,
     "PCX",
     "pcx",
     kDepth1 | kDepth8,
     0,
     {{OGFILE_COMPRESS_RLE, kAnyDepth}},
     true,
     false,
     true,
     nullptr,
     write_pcx},
    {OGFILE_KIND_TGA,
     "TGA",
     "tga",
     kDepth24,
     0,
     {kNone, {OGFILE_COMPRESS_RLE, kAnyDepth}},
     true,
     false,
     false,
     nullptr,
     write_tga},
    {OGFILE_KIND_GIF,
     "GIF",
     "gif",
     kDepth1 | kDepth8,
     0,
     {{OGFILE_COMPRESS_LZW, kAnyDepth}},
     true,
     true,
     true,
     nullptr,
     write_gif},
    {OGFILE_KIND_PNG,
     "PNG",
     "png",
     kAnyDepth,
     0,
     {{OGFILE_COMPRESS_DEFLATE, kAnyDepth}},
     true,
     false,
     true,
     nullptr,
     write_png,
     true,
     true},
    {OGFILE_KIND_TIFF,
     "TIFF",
     "tif/tiff",
     kAnyDepth,
     0,
     {kNone,
      {OGFILE_COMPRESS_LZW, kDepth1 | kDepth8 | kDepth24},
      {OGFILE_COMPRESS_PACKBITS, kDepth1 | kDepth8},
      {OGFILE_COMPRESS_G3, kDepth1},
      {OGFILE_COMPRESS_G4, kDepth1},
      {OGFILE_COMPRESS_RLE, kDepth1},  // modified Huffman
      {OGFILE_COMPRESS_DEFLATE, kAnyDepth}},
     true,
     false,
     true,
     nullptr,
     write_tiff},
    {OGFILE_KIND_JPEG,
     "JPEG",
     "jpg/jpeg",
     kDepth8 | kDepth24,
     0,
     {kNone},
     true,
     false,
     true,  // 8-bit frames as their colours, or one grey component under the grey ramp
     nullptr,
     write_jpeg},
};

constexpr uint32_t compression_bit(uint32_t compression) {
  // Values of 32 or more give an empty bit, so they match no rule instead of shifting out of
  // range.
  return compression < 32 ? uint32_t(1) << compression : 0;
}

bool same_letters(const char* a, const char* b, size_t n) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether `extension` (with its dot) is one of the kind's.
bool has_extension(const OutputKind& kind, const std::string& extension) {
  // Needs the dot and at least one letter after it.
  if (extension.size() < 2 || extension[0] != '.') return false;
  const char* wanted = extension.c_str() + 1;
  const size_t length = extension.size() - 1;
  // Walks the '/'-separated list: for "tif/tiff", ".TIFF" fails on "tif" by length and then
  // matches "tiff".
  for (const char* p = kind.extensions; *p;) {
    const char* end = std::strchr(p, '/');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n == length && same_letters(p, wanted, n)) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

std::span<const OutputKind> output_kinds() { return kOutputKinds; }

const OutputKind* find_kind(int kind) {
  for (const OutputKind& k : kOutputKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The first record in table order wins. True colour skips kinds without 24 bits (FLIC, PCX, GIF).
// An empty extension picks the first kind with a bare-name extension, FLIC, so a bare name for
// true-colour frames gets no kind.
const OutputKind* kind_for(const std::string& extension, bool true_colour) {
  for (const OutputKind& k : kOutputKinds) {
    if (true_colour && !(k.depths & kDepth24)) continue;
    if (extension.empty() ? k.bare_name_extension != nullptr : has_extension(k, extension))
      return &k;
  }
  return nullptr;
}

uint32_t default_depth(const OutputKind& kind, bool true_colour) {
  // TGA, which lacks 8, gets 24 even for 8-bit frames.
  if (true_colour || !(kind.depths & kDepth8)) return 24;
  return 8;
}

bool depth_allowed(const OutputKind& kind, uint32_t bits, bool true_colour) {
  // True-colour frames cannot become palette indices; 1 and 16 bits remain open to them.
  if (bits == 8 && true_colour) return false;
  return (kind.depths & depth_bit(bits)) != 0;
}

bool compression_allowed(const OutputKind& kind, uint32_t bits, uint32_t compression) {
  // The default is accepted for every kind and depth.
  if (compression == OGFILE_COMPRESS_DEFAULT) return true;
  return (compressions_at(kind, bits) & compression_bit(compression)) != 0;
}

uint32_t compressions_at(const OutputKind& kind, uint32_t bits) {
  uint32_t set = 0;
  // A rule's zero compression skips the zero-filled tail of the seven entries.
  for (const CompressionRule& rule : kind.compressions)
    if (rule.compression && (rule.depths & depth_bit(bits)))
      set |= compression_bit(rule.compression);
  return set;
}

}  // namespace media::output

using namespace media::output;

extern "C" {

// Fills a complete record, then copies only as much as the caller's size allows. Its compressions
// are the union over all depths. Returns 0 for a null record or an index past the table.
ORX_API int OGFileOutputDescribe(uint32_t index, OGFileOutputInfo* info) {
  const std::span<const OutputKind> kinds = output_kinds();
  if (!info || index >= kinds.size()) return 0;
  const OutputKind& k = kinds[index];
  OGFileOutputInfo out{};
  out.size = sizeof out;
  out.kind = k.kind;
  out.name = k.name;
  out.extensions = k.extensions;
  out.depths = k.depths;
  for (const CompressionRule& rule : k.compressions)
    if (rule.compression) out.compressions |= compression_bit(rule.compression);
  out.series = k.series;
  out.animates = k.animates;
  out.keeps_palette = k.keeps_palette;
  out.fixed_bits = k.fixed_depth;
  out.interlaces = k.interlaces;
  out.deflate_levels = k.deflate_levels;
  const size_t n = std::min<size_t>(info->size, sizeof out);
  std::memcpy(info, &out, n);
  // Reports the bytes actually filled, when the size field itself was among them.
  if (n >= sizeof info->size) info->size = uint32_t(n);
  return 1;
}

ORX_API uint32_t OGFileOutputCompressions(int kind, uint32_t bits) {
  const OutputKind* k = find_kind(kind);
  // An unknown kind writes nothing, so it gets 0.
  return k ? compressions_at(*k, bits) : 0;
}

}  // extern "C"
