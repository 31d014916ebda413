// Detection: the readers in their fixed order, the first that accepts the
// file decides.
#include <cstring>

#include "media/input/gfile_readers.h"
#include "orxutil/orxutil.h"

namespace media {

namespace {

// The readers in detection order: WAV (sound only), FLIC,
// Glinter, Dorn, self-contained player, RLA, BMP, PCX, TGA, QuickTime (with
// alpha wanted), PNG, AVI, TIFF, JPEG, QuickTime, GIF, sound, raw frames.
const Reader* const kOrder[] = {
    &kWavReader,       &kFlcReader,  &kFliReader,  // FLIC
    &kGlinterReader,   &kDornReader, &kProgramReader, &kRlaReader,
    &kBmpReader,       &kPcxReader,  &kTgaReader,     &kQuickTimeAlphaReader,
    &kPngReader,       &kAviReader,  &kTiffReader,    &kJpegReader,
    &kQuickTimeReader, &kGifReader,  &kSoundReader,   &kRawReader,
};

bool exists(const std::string& name) {
  ORXFile* file = ORXFileOpen(0, name.c_str(), ORXFILE_READ);
  if (!file) return false;
  ORXFileClose(file);
  return true;
}

std::string upper_extension(const std::string& name) {
  const char* dot = HasExtension(name.c_str());
  if (!dot) return {};
  std::string extension(dot);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return extension;
}

}  // namespace

std::span<const Reader* const> readers() { return kOrder; }

bool set_opened_name(GFile& gfile, const std::string& name) {
  if (name.size() >= sizeof gfile.name) return false;
  std::memset(gfile.name, 0, sizeof gfile.name);
  std::memcpy(gfile.name, name.data(), name.size());
  return true;
}

void set_kind(GFile& gfile, uint32_t kind, const char* kind_name) {
  gfile.kind = kind;
  std::memset(gfile.kind_name, 0, sizeof gfile.kind_name);
  std::strncpy(gfile.kind_name, kind_name, 16);
}

bool rate_from_period(int64_t period, uint32_t& num, uint32_t& den) {
  if (period == 0) return false;
  // Magnitudes: a period of INT32_MIN has no positive 32-bit form.
  const uint64_t magnitude = period < 0 ? uint64_t(-period) : uint64_t(period);
  if (period < 0) {
    num = 100000;
  } else {
    num = 1000;
  }
  den = magnitude > UINT32_MAX ? UINT32_MAX : uint32_t(magnitude);
  int32_t a = int32_t(num), b = int32_t(den > INT32_MAX ? INT32_MAX : den);
  GCDNums(&a, &b);
  num = uint32_t(a);
  den = uint32_t(b);
  return true;
}

bool detect(GFile& gfile, GFileState& state, const std::string& name) {
  OpenRequest request{name, HasExtension(name.c_str()) != nullptr, upper_extension(name)};
  if (request.has_extension && !exists(name)) return false;
  bool movie_next = false;
  for (const Reader* entry : readers()) {
    const Reader& reader = *entry;
    if (movie_next && (entry == &kTiffReader || entry == &kJpegReader)) continue;
    std::string candidate = name;
    if (!request.has_extension) {
      if (!reader.default_extension) continue;
      candidate += reader.default_extension;
      if (!exists(candidate)) continue;
    }
    Probe probe = Probe::refused;
    try {
      probe = reader.open(gfile, state, request, candidate);
    } catch (const DecodeFault&) {
      probe = Probe::refused;
    }
    if (probe == Probe::accepted) return true;
    if (probe == Probe::refused_movie_next) movie_next = true;
    state.source.reset();
    state.ops = nullptr;
  }
  return false;
}

}  // namespace media
