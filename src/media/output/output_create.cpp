// OGFileCreate: the kind from the name and depth (through the output
// table), the overwrite question, and the writer of the kind.
#include <algorithm>
#include <cstring>
#include <new>

#include "media/flic/flic_writer.h"
#include "media/output/output_state.h"
#include "orxutil/orxutil.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace media::output {

namespace {

// Limits checked in OGFileCreateWith. The area cap of 2^28 pixels binds before the side cap for
// square frames, since 32768 x 32768 is 2^30. At 24 bits it keeps one frame under 768 MiB.
constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxArea = uint64_t(1) << 28;

// Truncates to capacity - 1 characters and always terminates; capacity must be at least 1.
void copy_text(char* destination, size_t capacity, const std::string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

// Asks about replacing `name` unless the flags say to replace it; false
// after telling the caller that the user declined.
bool may_write(const OGFile& ogfile, const std::string& name, uint32_t flags) {
  if (flags & OGFILE_OVERWRITE) return true;
  if (overwrite(name.c_str(), (flags & OGFILE_ASK_IN_DIALOG) ? 1 : 0)) return true;
  report(ogfile, "", GFILE_STATUS_DECLINED);
  return false;
}

// Asks about overwriting, works out the frame period, refuses oversized .fli frames, opens the
// writer and allocates the padded frame buffer that put_flic fills.
bool create_flic(OutputState& state, uint32_t flags) {
  OGFile& o = state.pub;
  if (!may_write(o, o.name, flags)) return false;
  // The period in 10-microsecond units, as FLC headers keep it.
  const uint64_t period = uint64_t(100000) * o.rate_denominator / o.rate_numerator;
  // Clamped before negation: 1000000/1 gives 0 and becomes 1, and 1/100000 gives 10^10 and becomes
  // INT32_MAX.
  const int32_t frame_period = -int32_t(std::clamp<uint64_t>(period, 1, INT32_MAX));
  // The width is rounded up to a multiple of 4, so 321 becomes 324.
  const uint32_t padded = (o.width + 3) & ~3u;
  // A .fli name gets true FLI data, which holds 320 x 200 at most: larger
  // frames are refused rather than written as FLC under an FLI name.
  if (media::flic::is_fli_name(o.name) && !media::flic::fli_fits(o.name, padded, o.height)) {
    const std::string text = "FLI holds pictures up to 320 x 200 (these are " +
                             std::to_string(padded) + " x " + std::to_string(o.height) +
                             "): write .flc for larger ones.";
    report(o, text.c_str(), GFILE_STATUS_ERROR);
    return false;
  }
  o.flic = ORXOFlicCreate(o.name, padded, o.height, frame_period);
  if (!o.flic) {
    report(o, "Error creating the output flic.", GFILE_STATUS_ERROR);
    return false;
  }
  try {
    // Zero-filled once: put_flic copies only `width` bytes per row, so the padding columns stay
    // zero in every frame.
    state.frame = new std::vector<uint8_t>(size_t(padded) * o.height, 0);
  } catch (const std::bad_alloc&) {
    report(o, "Out of memory.", GFILE_STATUS_ERROR);
    return false;
  }
  return true;
}

// Builds a single bitmap in state.bitmap (header, a 256-entry palette for 8 bits, then the pixels)
// and points the public bitmap fields into it before it opens the writer.
bool create_avi(OutputState& state, uint32_t flags) {
  OGFile& o = state.pub;
  if (!may_write(o, o.name, flags)) return false;
  const uint32_t bits = o.output_bits;
  // Rows are rounded up to 4 bytes. Width 101 at 8 bits gives (808 + 31) / 32 * 4 = 104, and at 24
  // bits (2424 + 31) / 32 * 4 = 304.
  const uint64_t stride = (uint64_t(bits) * o.width + 31) / 32 * 4;
  const uint64_t image_size = stride * o.height;
  const size_t colours = bits == 8 ? 256 : 0;
  try {
    state.bitmap =
        new std::vector<uint8_t>(sizeof(ORXBitmapInfoHeader) + 4 * colours + image_size, 0);
  } catch (const std::bad_alloc&) {
    report(o, "Out of memory.", GFILE_STATUS_ERROR);
    return false;
  }
  auto* header = reinterpret_cast<ORXBitmapInfoHeader*>(state.bitmap->data());
  header->size = 40;
  header->width = int32_t(o.width);
  header->height = int32_t(o.height);  // positive: rows bottom-up
  header->planes = 1;
  header->bit_count = uint16_t(bits);
  header->size_image = uint32_t(image_size);
  header->colours_used = uint32_t(colours);
  o.bitmap = header;
  o.bitmap_stride = int32_t(stride);
  // The pixels follow the header and palette; put_avi writes the palette just past the header.
  o.bitmap_bits = state.bitmap->data() + sizeof(ORXBitmapInfoHeader) + 4 * colours;
  // The top picture row is the last row in memory, and copy_frame steps back by the stride for
  // each later row.
  o.bitmap_top_row = o.bitmap_bits + (o.height - 1) * stride;

  avi::VideoFormat video;
  video.width = o.width;
  video.height = o.height;
  video.bits = uint16_t(bits);
  video.rate_numerator = o.rate_numerator;
  video.rate_denominator = o.rate_denominator;
  // An RLE compression request wins over avi_codec 2, so it yields rle8 even when MJPEG was
  // chosen.
  video.codec = state.options.avi_codec == 1 || state.options.compression == OGFILE_COMPRESS_RLE
                    ? avi::VideoCodec::rle8
                : state.options.avi_codec == 2 ? avi::VideoCodec::mjpeg
                                               : avi::VideoCodec::none;
  video.jpeg_quality = o.jpeg_quality;
  std::string error;
  avi::Writer* writer = avi::avi_create(glint::platform::host_path(o.name), video, error);
  if (!writer) {
    // The writer's own message, if any, goes to the callback before the general one.
    if (!error.empty()) report(o, error.c_str(), GFILE_STATUS_ERROR);
    report(o, "Error creating the output AVI file.", GFILE_STATUS_ERROR);
    return false;
  }
  o.avi_file = writer;
  // File and stream are the same writer; OGFileClose and OGFilePut cast avi_file back to it.
  o.avi_video_stream = writer;
  o.avi_ready = 1;
  return true;
}

// Allocates the image record at the output depth and starts it at its last row, so copy_frame
// writes bottom-up. It then makes the list of written names and, only when asked, the animation.
// Overwriting is checked last and only for the name of frame 0.
bool create_series(OutputState& state, uint32_t flags) {
  OGFile& o = state.pub;
  if (allocimage(&o.image, int32_t(o.width), int32_t(o.height), int32_t(o.output_bits)) !=
      ORX_IMAGE_OK) {
    report(o, "Out of memory.", GFILE_STATUS_ERROR);
    return false;
  }
  o.image_stride = o.image.pitch;
  o.image_first_row = o.image.pixels + int64_t(o.height - 1) * o.image.pitch;
  try {
    state.written = new std::vector<std::string>;
    if (state.options.animate) state.animation = new AnimatedGif;
  } catch (const std::bad_alloc&) {
    report(o, "Out of memory.", GFILE_STATUS_ERROR);
    return false;
  }
  return may_write(o, file_name(*state.pattern, 0), flags);
}

}  // namespace

void report(const OGFile& ogfile, const char* text, uint32_t kind) {
  // Without a callback, messages are dropped.
  if (ogfile.callback) ogfile.callback(text, kind);
}

}  // namespace media::output

using namespace media::output;

extern "C" {

// Returns the OGFILE_KIND_* that the name's extension selects, or -1. The low three bits of format
// being zero mean true colour, as in OGFileCreateWith.
ORX_API int OGFileOutputKind(const char* name, uint32_t format) {
  if (!name) return -1;
  try {
    const OutputKind* kind = kind_for(extension_of(name), (format & 7) == 0);
    return kind ? kind->kind : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Writes the file name that frame `index` would get. A series is numbered when frame_count exceeds
// 1, and a bare name gets its kind's extension. Returns 0 when the name plus its terminator does
// not fit: capacity 8 holds 7 characters.
ORX_API int OGFileOutputName(const char* name, uint32_t frame_count, uint32_t format,
                             uint32_t index, char* destination, uint32_t capacity) {
  if (!name || !destination || capacity == 0) return 0;
  try {
    const std::string extension = extension_of(name);
    const OutputKind* kind = kind_for(extension, (format & 7) == 0);
    if (!kind) return 0;
    std::string result = name;
    if (kind->series)
      result = file_name(make_pattern(name, extension, frame_count, frame_count > 1), index);
    else if (extension.empty() && kind->bare_name_extension)
      result += kind->bare_name_extension;
    if (result.size() >= capacity) return 0;
    std::memcpy(destination, result.c_str(), result.size() + 1);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Validates everything before it creates anything. The steps are: allocate the state, copy the
// options, check size, rate and name, choose kind and depth, check compression, fill the public
// fields, then open the kind's writer. Every failure releases the state and returns null. Success
// returns the state's public part as the handle.
ORX_API OGFile* OGFileCreateWith(void* /*owner_window*/, const char* name, uint32_t frame_count,
                                 uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width,
                                 uint32_t height, uint32_t source_pitch,
                                 GFileStatusCallback callback, uint32_t flags, uint32_t format,
                                 const OGFileOptions* options) {
  OutputState* state = nullptr;
  try {
    state = new OutputState{};
    OGFile& o = state->pub;
    o.callback = callback;
    if (options)
      std::memcpy(&state->options, options, std::min<size_t>(options->size, sizeof(OGFileOptions)));
    state->options.size = sizeof(OGFileOptions);
    const bool true_colour = (format & 7) == 0;
    // Sizes the writers can hold, rates that mean something, and rows no
    // shorter than a frame: anything else would read outside the frames.
    if (!name || !*name || std::strlen(name) >= sizeof o.name || width == 0 || height == 0 ||
        width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxArea ||
        rate_numerator == 0 || rate_denominator == 0 || source_pitch < width) {
      report(o, "Error creating the output file: bad size, rate or name.", GFILE_STATUS_ERROR);
      release(state);
      return nullptr;
    }
    const std::string extension = extension_of(name);
    const OutputKind* kind = kind_for(extension, true_colour);
    // An output_bits of 0 means the kind's default depth.
    const uint32_t asked = kind && state->options.output_bits ? state->options.output_bits
                           : kind                             ? default_depth(*kind, true_colour)
                                                              : 0;
    // A fixed depth overrides any request: FLIC is always written at 8.
    const uint32_t bits = kind && kind->fixed_depth ? kind->fixed_depth : asked;
    if (!kind || (!kind->fixed_depth && !depth_allowed(*kind, bits, true_colour)) ||
        (state->options.animate && !kind->animates)) {
      // With the dialog flag set, the rejection returns null without a message.
      if (!(flags & OGFILE_ASK_IN_DIALOG))
        report(o, "Unsupported output file type or color depth.", GFILE_STATUS_ERROR);
      release(state);
      return nullptr;
    }
    state->output_kind = kind;
    // Checked against the final depth, after fixed_depth applies.
    if (!compression_allowed(*kind, bits, state->options.compression)) {
      report(o, "The compression asked for is not available for this output.", GFILE_STATUS_ERROR);
      release(state);
      return nullptr;
    }
    copy_text(o.name, sizeof o.name, name);
    o.true_colour = true_colour ? 1 : 0;
    o.width = width;
    o.height = height;
    o.frame_count = frame_count;
    o.rate_numerator = rate_numerator;
    o.rate_denominator = rate_denominator;
    o.source_pitch = source_pitch;
    o.kind = uint32_t(kind->kind);
    o.output_bits = bits;
    // A positive option is capped at 100. Otherwise the profile value is used, clamped to 1 to
    // 100, and it defaults to 100.
    o.jpeg_quality =
        state->options.jpeg_quality > 0
            ? std::min(state->options.jpeg_quality, 100)
            : std::clamp(glint::platform::profile_int("ORX Video Tools", "JPEGLevel", 100), 1, 100);
    bool created = false;
    if (kind->series) {
      state->pattern = new NamePattern(
          make_pattern(name, extension, frame_count, frame_count > 1 && !state->options.animate));
      // The public name becomes the printf-style pattern, with a '%' in the user's name doubled.
      copy_text(o.name, sizeof o.name, pattern_text(*state->pattern));
      created = create_series(*state, flags);
    } else if (kind->kind == OGFILE_KIND_FLIC) {
      created = create_flic(*state, flags);
    } else {
      created = create_avi(*state, flags);
    }
    if (!created) {
      // Closes a writer that opened before a later step failed, such as the FLIC frame buffer
      // allocation.
      if (o.flic) media::flic::abandon(o.flic);
      if (o.avi_file) media::avi::avi_abandon(static_cast<media::avi::Writer*>(o.avi_file));
      release(state);
      return nullptr;
    }
    return &o;
  } catch (const std::bad_alloc&) {
    // Without a state there is no callback to tell.
    if (state) report(state->pub, "Out of memory.", GFILE_STATUS_ERROR);
    release(state);
    return nullptr;
  }
}

ORX_API OGFile* OGFileCreate(void* owner_window, const char* name, uint32_t frame_count,
                             uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width,
                             uint32_t height, uint32_t source_pitch, GFileStatusCallback callback,
                             uint32_t flags, uint32_t format) {
  // Null options give all-zero options, apart from the size field.
  return OGFileCreateWith(owner_window, name, frame_count, rate_numerator, rate_denominator, width,
                          height, source_pitch, callback, flags, format, nullptr);
}

}  // extern "C"
