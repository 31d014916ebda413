// AVI files as a frame source, through our own reader: the first video
// stream decoded frame by frame, the first sound stream noted for the
// sound input.
#include <algorithm>
#include <cstring>

#include "media/avi/avi_reader.h"
#include "media/input/gfile_describe.h"
#include "media/input/gfile_readers.h"
#include "orxutil/orxutil.h"
#include "platform/paths.h"

namespace media {

namespace {

struct AviSource : SourceData {
  avi::AviFile* file = nullptr;
  uint32_t next = 0;  // the next frame to read
  uint32_t sound_bytes_per_frame = 0;
  ~AviSource() override { avi::avi_close(file); }
};

bool read_avi(GFile& gfile, GFileState& state, bool) {
  auto& source = static_cast<AviSource&>(*state.source);
  const avi::VideoInfo& video = *avi::avi_video(source.file);
  // Reads past the end repeat the last frame.
  const uint32_t index = std::min(source.next, video.frame_count - 1);
  ++source.next;
  avi::DecodedFrame frame;
  const bool ok = avi::avi_read_frame(source.file, index, frame);
  // A frame whose data ends early is cut, not a fault: noted here, so the
  // fault text stays for damaged data.
  const bool cut = frame.rows_held >= 0;
  if (cut) {
    note_frame_damage(state, GFILE_DAMAGE_CUT, "data ends at row %u of %u",
                      uint32_t(frame.rows_held), video.height);
  }
  if (frame.bits == 8 && (frame.palette_changed || state.view.palette == nullptr)) {
    if (std::memcmp(gfile.input_palette, frame.palette, 768) != 0) {
      std::memcpy(gfile.input_palette, frame.palette, 768);
      state.frame_palette_changed = true;
    }
  }
  gfile.frame_bytes = frame.stored_bytes + source.sound_bytes_per_frame;
  state.view = FrameView{frame.first,          frame.stride,
                         frame.bits,           frame.bits == 8 ? gfile.input_palette : nullptr,
                         int32_t(video.width), int32_t(video.height)};
  return ok || cut;
}

void reset_avi(GFile&, GFileState& state) { static_cast<AviSource&>(*state.source).next = 0; }

// The bitmap header's compression: the classic codes, else a
// four-character code; raw YUV codings carry their chroma sampling.
void describe_avi(const GFile&, const GFileState& state, GFileDescription& out) {
  const auto& source = static_cast<const AviSource&>(*state.source);
  const avi::VideoInfo& video = *avi::avi_video(source.file);
  static const char* const kCodes[] = {"uncompressed", "RLE8", "RLE4", "bit fields"};
  const std::string code =
      video.compression < 4 ? kCodes[video.compression] : fourcc_text(video.compression);
  set_text(out.coding, "AVI " + code);
  const char* sampling = fourcc_sampling(code);
  if (sampling[0]) {
    out.bits = 8;
    set_text(out.colour, "YCbCr");
    set_text(out.sampling, sampling);
  } else if (code == "Y800" || code == "GREY" || code == "Y8") {
    out.bits = 8;
    set_text(out.colour, "grey");
  } else if (code == "MJPG") {
    out.bits = 8;
    set_text(out.colour, "YCbCr");
  } else {
    out.bits = video.stored_bits <= 8 ? video.stored_bits : video.stored_bits == 16 ? 5 : 8;
    set_text(out.colour, video.stored_bits <= 8 ? "palette" : "RGB");
  }
}

constexpr SourceOps kAviOps{read_avi, reset_avi, describe_avi};

Probe open_avi(GFile& gfile, GFileState& state, const OpenRequest&, const std::string& candidate) {
  auto source = std::make_unique<AviSource>();
  avi::AviError error = avi::AviError::none;
  avi::AviLimits limits;
  limits.max_side = kMaxSide;
  limits.max_area = kMaxArea;
  std::string unsupported;
  source->file =
      avi::avi_open(glint::platform::host_path(candidate), limits, error, false, &unsupported);
  // A coding without a decoder goes on with the movie reader, past the
  // still images (which would not take an AVI file anyway); when no reader
  // takes the file, the open names the coding.
  if (error == avi::AviError::no_decompressor) {
    if (state.refusal.empty()) state.refusal = unsupported;
    return Probe::refused_movie_next;
  }
  if (!source->file) return Probe::refused;
  const avi::VideoInfo* video = avi::avi_video(source->file);
  if (!video || video->frame_count == 0) return Probe::refused;
  if (!set_opened_name(gfile, candidate)) return Probe::refused;
  set_kind(gfile, GFILE_KIND_AVI, "AVI");
  gfile.source_width = video->width;
  gfile.source_height = video->height;
  gfile.source_frame_count = video->frame_count;
  gfile.source_bits = video->decoded_bits;
  int32_t num = int32_t(std::min<uint32_t>(video->rate, INT32_MAX));
  int32_t den = int32_t(std::min<uint32_t>(video->scale, INT32_MAX));
  if (num <= 0 || den <= 0) num = 15, den = 1;  // a header without a rate
  GCDNums(&num, &den);
  gfile.source_rate_num = uint32_t(num);
  gfile.source_rate_den = uint32_t(den);
  if (const avi::PcmInfo* sound = avi::avi_sound(source->file)) {
    if (sound->pcm && (sound->bits == 8 || sound->bits == 16) &&
        (sound->channels == 1 || sound->channels == 2) && sound->sample_rate > 0) {
      gfile.has_sound = 1;
      source->sound_bytes_per_frame =
          uint32_t(std::min<uint64_t>(sound->total_bytes / video->frame_count, UINT32_MAX));
    }
  }
  // Files past 2 GB read correctly through the extension's indexes; one
  // without them may hide frames that no index reaches.
  if (avi::avi_file_size(source->file) >= (uint64_t(1) << 31) && !avi::avi_extended(source->file)) {
    report(state, GFILE_STATUS_WARNING, "%s",
           "This AVI file is larger than 2 GB.\n\nWindows will not read AVI files larger than 2 "
           "GB, and will crash when the\nORX Video Tools asks it to decompress the first frame "
           "past the 2 GB limit.\n\nYou should re-create this file in a format that supports "
           "greater than 2 GB files\n(like QuickTime) or use a series of still images.\n\nThe ORX "
           "Video Tools will try to use the file anyway unless you cancel the operation...");
  }
  state.source = std::move(source);
  state.ops = &kAviOps;
  state.reads_are_copies = video->compression == 0;  // uncompressed bitmaps
  return Probe::accepted;
}

}  // namespace

const Reader kAviReader{"AVI", ".avi", open_avi};

}  // namespace media
