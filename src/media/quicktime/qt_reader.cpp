// The QuickTime reader: atoms, tracks and sample tables, frame timing and
// sound conversion. The video decoders are in qt_decode.cpp.
#include "media/quicktime/qt_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "image/inflate.h"
#include "media/quicktime/qt_decode.h"
#include "media/quicktime/qt_palette.h"
#include "util/bytes.h"

namespace media::qt {

namespace {

constexpr uint32_t code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

using Bytes = std::span<const uint8_t>;

// Calls visit(type, body) for each atom in `b`; an atom that runs past its
// parent ends the walk.
template <typename Visit>
void atoms(Bytes b, Visit visit) {
  size_t at = 0;
  while (at + 8 <= b.size()) {
    uint64_t size = util::be32(&b[at]);
    const uint32_t type = util::be32(&b[at + 4]);
    size_t header = 8;
    if (size == 1) {
      if (at + 16 > b.size()) return;
      size = util::be64(&b[at + 8]);
      header = 16;
    } else if (size == 0) {
      size = b.size() - at;
    }
    if (size < header || size > b.size() - at) return;
    visit(type, b.subspan(at + header, size_t(size - header)));
    at += size_t(size);
  }
}

Bytes child(Bytes b, uint32_t type) {
  Bytes found;
  bool have = false;
  atoms(b, [&](uint32_t t, Bytes body) {
    if (!have && t == type) found = body, have = true;
  });
  return found;
}

struct Track {
  uint32_t handler = 0;
  uint32_t time_scale = 0;
  uint64_t duration = 0;
  std::vector<uint8_t> entry;     // the first sample description, size and type included
  std::vector<uint64_t> offsets;  // per sample (video) or per chunk (sound)
  std::vector<uint32_t> sizes;    // per sample (video) or per chunk in samples (sound)
  std::vector<uint64_t> starts;   // media time of each sample (video)
  std::vector<uint32_t> sync;     // 1-based sync samples; empty: all
  bool all_sync = true;
  // From the edit list: an empty first edit delays the track by
  // `edit_delay` (movie time); the first edit that plays media starts it at
  // `edit_start` (media time).
  uint64_t edit_delay = 0;
  uint64_t edit_start = 0;
};

// The start of an edit list (`edts`/`elst`, 32- or 64-bit entries): an
// empty first edit (media time -1) and the media time of the edit that
// plays first. Any other edits are not followed.
void parse_edits(Bytes trak, Track& t) {
  const Bytes elst = child(child(trak, code("edts")), code("elst"));
  if (elst.size() < 8) return;
  const bool wide = elst[0] == 1;
  const size_t entry = wide ? 20 : 12;
  const uint64_t count = std::min<uint64_t>(util::be32(&elst[4]), (elst.size() - 8) / entry);
  for (uint64_t k = 0; k < count && k < 2; ++k) {
    const uint8_t* e = &elst[8 + entry * k];
    const uint64_t duration = wide ? util::be64(e) : util::be32(e);
    const int64_t media_time =
        wide ? int64_t(util::be64(e + 8)) : int64_t(int32_t(util::be32(e + 4)));
    if (media_time == -1 && k == 0) {
      t.edit_delay = duration;
      continue;
    }
    if (media_time >= 0) t.edit_start = uint64_t(media_time);
    return;
  }
}

// Parses one track's media; false when its tables are missing or damaged.
bool parse_track(Bytes trak, const QuickTimeLimits& limits, uint64_t file_size, Track& t) {
  parse_edits(trak, t);
  const Bytes mdia = child(trak, code("mdia"));
  const Bytes mdhd = child(mdia, code("mdhd"));
  const Bytes hdlr = child(mdia, code("hdlr"));
  if (hdlr.size() < 12 || mdhd.size() < 24) return false;
  t.handler = util::be32(&hdlr[8]);
  if (mdhd[0] == 1) {
    if (mdhd.size() < 32) return false;
    t.time_scale = util::be32(&mdhd[20]);
    t.duration = util::be64(&mdhd[24]);
  } else {
    t.time_scale = util::be32(&mdhd[12]);
    t.duration = util::be32(&mdhd[16]);
  }
  const Bytes stbl = child(child(mdia, code("minf")), code("stbl"));
  const Bytes stsd = child(stbl, code("stsd"));
  if (stsd.size() < 16 || util::be32(&stsd[4]) == 0) return false;
  const uint32_t entry_size = util::be32(&stsd[8]);
  if (entry_size < 16 || entry_size > stsd.size() - 8) return false;
  t.entry.assign(stsd.begin() + 8, stsd.begin() + 8 + entry_size);

  const Bytes stsz = child(stbl, code("stsz"));
  const Bytes stsc = child(stbl, code("stsc"));
  Bytes stco = child(stbl, code("stco"));
  bool wide = false;
  if (stco.empty()) stco = child(stbl, code("co64")), wide = true;
  if (stsz.size() < 12 || stsc.size() < 8 || stco.size() < 8) return false;
  const uint32_t uniform = util::be32(&stsz[4]);
  const uint64_t count = util::be32(&stsz[8]);
  if (count > limits.max_samples) return false;
  if (uniform == 0 && count * 4 > stsz.size() - 12) return false;
  const uint64_t chunks = util::be32(&stco[4]);
  if (chunks * (wide ? 8 : 4) > stco.size() - 8 || chunks > limits.max_samples) return false;
  const uint64_t rules = util::be32(&stsc[4]);
  if (rules * 12 > stsc.size() - 8) return false;

  const bool sound = t.handler == code("soun");
  uint64_t sample = 0;
  size_t rule = 0;
  bool cut = false;  // a sample outside the file ends the track
  // Samples are parts of the file: together they are no larger than it.
  // Chunk offsets that name the same bytes again and again would make a
  // small file claim any number of frames; the samples past what the file
  // can hold end the track like a sample outside it.
  uint64_t sample_bytes = 0;
  for (uint64_t c = 0; c < chunks && (sound || sample < count) && !cut; ++c) {
    while (rule + 1 < rules && util::be32(&stsc[8 + 12 * (rule + 1)]) <= c + 1) ++rule;
    const uint32_t per = rules ? util::be32(&stsc[8 + 12 * rule + 4]) : 0;
    uint64_t offset = wide ? util::be64(&stco[8 + 8 * c]) : util::be32(&stco[8 + 4 * c]);
    if (sound) {
      if (t.offsets.size() >= limits.max_samples) break;
      t.offsets.push_back(offset);
      t.sizes.push_back(per);
      continue;
    }
    for (uint32_t k = 0; k < per && sample < count; ++k, ++sample) {
      const uint32_t size = uniform ? uniform : util::be32(&stsz[12 + 4 * sample]);
      if (offset > file_size || size > file_size - offset || size > file_size - sample_bytes) {
        cut = true;
        break;
      }
      sample_bytes += size;
      t.offsets.push_back(offset);
      t.sizes.push_back(size);
      offset += size;
    }
  }
  if (sound) return true;
  if (t.offsets.empty()) return false;

  // Sample times.
  const Bytes stts = child(stbl, code("stts"));
  uint64_t time = 0;
  if (stts.size() >= 8) {
    const uint64_t n = util::be32(&stts[4]);
    for (uint64_t k = 0; k < n && 16 + 8 * k <= stts.size() && t.starts.size() < t.offsets.size();
         ++k) {
      const uint32_t repeat = util::be32(&stts[8 + 8 * k]), delta = util::be32(&stts[12 + 8 * k]);
      for (uint32_t j = 0; j < repeat && t.starts.size() < t.offsets.size(); ++j) {
        t.starts.push_back(time);
        time += delta;
      }
    }
  }
  while (t.starts.size() < t.offsets.size()) t.starts.push_back(time++);  // a short table
  const Bytes stss = child(stbl, code("stss"));
  if (stss.size() >= 8) {
    t.all_sync = false;
    const uint64_t n = util::be32(&stss[4]);
    for (uint64_t k = 0; k < n && 12 + 4 * k <= stss.size() && k < limits.max_samples; ++k)
      t.sync.push_back(util::be32(&stss[8 + 4 * k]));
    std::sort(t.sync.begin(), t.sync.end());
  }
  if (t.duration == 0) t.duration = time;
  return !t.offsets.empty();
}

uint64_t gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

// The longest silence a delayed sound track starts with: an hour at
// 768000 bytes a second.
constexpr uint64_t kMaxSoundDelay = uint64_t(3600) * 768000;
// The longest run of black frames a delayed picture track starts with, in
// seconds, as for sound: a few header bytes cannot make millions of frames.
constexpr uint64_t kMaxVideoDelaySeconds = 3600;

struct QtFile {
  FILE* file = nullptr;
  uint64_t size = 0;
  QuickTimeLimits limits;
  bool has_video = false, has_sound = false;
  VideoInfo video;
  SoundInfo sound;
  Track vtrack, strack;
  std::vector<uint64_t> sound_starts;  // converted bytes before each chunk
  uint32_t bytes_per_frame = 0;
  bool swap16 = false;          // 16-bit samples stored big-endian
  bool flip8 = false;           // 8-bit samples stored signed
  Palette palette{};            // indexed pictures
  std::vector<uint8_t> pixels;  // width x height x 4
  std::vector<uint8_t> sample;
  std::vector<uint8_t> scratch;                // a JPEG picture's 3-byte pixels
  int64_t decoded = -1;                        // the sample in `pixels`
  yuv::Layout yuv_layout = yuv::Layout::uyvy;  // for raw YUV samples
  uint32_t last_frame_sample = 0;
  uint32_t movie_time_scale = 0;
  // Video timing in the track's media time: frames are taken at equal steps
  // of `video_span`, black for the first `video_delay`, then from
  // `video_start` on (never before sample `first_sample`).
  uint64_t video_start = 0, video_delay = 0, video_span = 0;
  uint32_t first_sample = 0;
  // Sound: `sound_delay` bytes of silence, then the stored sound from byte
  // `sound_skip` on.
  uint64_t sound_delay = 0, sound_skip = 0;
  uint64_t sound_stored = 0;  // converted bytes of all chunks
};

namespace {

bool read_at(QtFile& f, uint64_t at, void* out, size_t n) {
  if (at > f.size || n > f.size - at) return false;
  if (fseeko(f.file, off_t(at), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f.file) == n;
}

// The `moov` atom's body, read whole (and inflated from `cmov`).
bool read_moov(QtFile& f, std::vector<uint8_t>& moov) {
  uint64_t at = 0;
  while (at + 8 <= f.size) {
    uint8_t h[16];
    if (!read_at(f, at, h, 8)) return false;
    uint64_t size = util::be32(h);
    const uint32_t type = util::be32(h + 4);
    uint64_t header = 8;
    if (size == 1) {
      if (!read_at(f, at + 8, h + 8, 8)) return false;
      size = util::be64(h + 8);
      header = 16;
    } else if (size == 0) {
      size = f.size - at;
    }
    if (size < header || size > f.size - at) return false;
    if (type == code("moov")) {
      if (size - header > f.limits.max_moov) return false;
      moov.resize(size_t(size - header));
      return read_at(f, at + header, moov.data(), moov.size());
    }
    at += size;
  }
  return false;
}

bool inflate_cmov(const std::vector<uint8_t>& moov, const QuickTimeLimits& limits,
                  std::vector<uint8_t>& out) {
  const Bytes cmov = child(moov, code("cmov"));
  if (cmov.empty()) return false;
  const Bytes dcom = child(cmov, code("dcom"));
  const Bytes cmvd = child(cmov, code("cmvd"));
  if (dcom.size() < 4 || util::be32(&dcom[0]) != code("zlib") || cmvd.size() < 4) return false;
  const uint32_t size = util::be32(&cmvd[0]);
  if (size < 8 || size > limits.max_moov) return false;
  std::vector<uint8_t> whole(size);
  size_t written = 0;
  if (image::zlib_inflate(cmvd.subspan(4), whole, written) != image::InflateStatus::done ||
      written != size) {
    return false;
  }
  // The result is a whole `moov` atom.
  Bytes inner = child(whole, code("moov"));
  if (inner.empty()) return false;
  out.assign(inner.begin(), inner.end());
  return true;
}

// Raw YUV sample descriptions.
struct YuvCode {
  uint32_t code;
  yuv::Layout layout;
};

constexpr YuvCode kYuvCodes[] = {
    {code("2vuy"), yuv::Layout::uyvy}, {code("yuv2"), yuv::Layout::yuy2_signed},
    {code("yuvs"), yuv::Layout::yuy2}, {code("y420"), yuv::Layout::i420},
    {code("I420"), yuv::Layout::i420},
};

const YuvCode* find_yuv(uint32_t coding) {
  for (const YuvCode& c : kYuvCodes)
    if (c.code == coding) return &c;
  return nullptr;
}

// Names a coding we cannot decode: its four characters when printable.
std::string unsupported_coding(uint32_t coding, uint16_t depth) {
  char text[80];
  const char c[4] = {char(coding >> 24), char(coding >> 16), char(coding >> 8), char(coding)};
  bool printable = true;
  for (char k : c)
    if (uint8_t(k) < 0x20 || uint8_t(k) > 0x7E || k == '\'') printable = false;
  if (printable) {
    std::snprintf(text, sizeof text,
                  "QuickTime video format '%c%c%c%c' at depth %u is not supported", c[0], c[1],
                  c[2], c[3], unsigned(depth));
  } else {
    std::snprintf(text, sizeof text, "QuickTime video format 0x%08X is not supported",
                  unsigned(coding));
  }
  return text;
}

QtError parse_video(QtFile& f) {
  const std::vector<uint8_t>& e = f.vtrack.entry;
  if (e.size() < 86) return QtError::bad_video;
  VideoInfo& v = f.video;
  v.coding = util::be32(&e[4]);
  v.width = util::be16(&e[32]);
  v.height = util::be16(&e[34]);
  v.depth = uint16_t(util::be16(&e[82]));
  if (v.width == 0 || v.height == 0 || v.width > f.limits.max_side ||
      v.height > f.limits.max_side || uint64_t(v.width) * v.height > f.limits.max_area) {
    return QtError::bad_video;
  }
  const YuvCode* yuv_code = find_yuv(v.coding);
  const bool yuv = yuv_code != nullptr;
  if (yuv) f.yuv_layout = yuv_code->layout;
  const int bits = stored_bits(v.depth);
  const bool known_depth =
      bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  const bool ok = ((v.coding == code("raw ") || v.coding == code("rle ")) && known_depth &&
                   (v.depth <= 32 || is_grey_depth(v.depth))) ||
                  yuv || v.coding == code("png ") || v.coding == code("jpeg");
  if (!ok) return QtError::no_decompressor;
  const bool indexed = v.coding == code("raw ") || v.coding == code("rle ");
  if (indexed && bits <= 8 && !read_palette(e, v.depth, f.palette)) return QtError::bad_video;
  v.has_alpha = v.depth == 32 && !yuv && v.coding != code("jpeg");
  const Track& t = f.vtrack;
  if (t.time_scale == 0 || t.duration == 0) return QtError::bad_video;  // no timing
  // The edit list: a start inside the media drops the samples before the
  // one on screen then; a delay shows black frames first, as many as the
  // track's own rate gives for it (at least one), for a delay of at most an
  // hour. Edits that do not fit are not followed.
  if (t.starts.size() != t.offsets.size()) return QtError::bad_video;
  uint64_t start = t.edit_start < t.duration ? t.edit_start : 0;
  const size_t first =
      size_t(std::upper_bound(t.starts.begin(), t.starts.end(), start) - t.starts.begin()) - 1;
  const uint64_t shown = t.offsets.size() - first, span = t.duration - start;
  uint64_t delay = 0, blank = 0;
  if (t.edit_delay > 0 && f.movie_time_scale > 0) {
    const unsigned __int128 d = (unsigned __int128)t.edit_delay * t.time_scale / f.movie_time_scale;
    const unsigned __int128 b = (d * shown + span / 2) / span;
    const bool within_an_hour = d <= (unsigned __int128)t.time_scale * kMaxVideoDelaySeconds;
    if (d > 0 && within_an_hour && b + shown <= f.limits.max_samples && d <= UINT64_MAX - span) {
      delay = uint64_t(d);
      blank = std::max<uint64_t>(uint64_t(b), 1);
    }
  }
  f.video_start = start;
  f.video_delay = delay;
  f.video_span = delay + span;
  f.first_sample = uint32_t(first);
  v.frame_count = uint32_t(shown + blank);
  uint64_t num = uint64_t(t.time_scale) * v.frame_count, den = f.video_span;
  const uint64_t g = gcd(num, den);
  v.rate_numerator = num / g;
  v.rate_denominator = den / g;
  return QtError::none;
}

// A version 2 description of linear PCM (`lpcm`): rate as a 64-bit float,
// channels, bits per channel, format flags and the packet layout. Only
// packed integer samples of 8 (signed or not) or 16 bits (signed, either
// byte order), one frame per packet, mono or stereo, are delivered.
bool parse_lpcm(QtFile& f, const std::vector<uint8_t>& e) {
  SoundInfo& s = f.sound;
  if (e.size() < 72) return false;
  uint64_t rate_bits = util::be64(&e[40]);
  double rate;
  std::memcpy(&rate, &rate_bits, sizeof rate);
  const uint32_t channels = util::be32(&e[48]), bits = util::be32(&e[56]),
                 flags = util::be32(&e[60]);
  const uint32_t packet_bytes = util::be32(&e[64]), packet_frames = util::be32(&e[68]);
  constexpr uint32_t kFloat = 1, kBigEndian = 2, kSigned = 4;
  if (!(rate >= 1 && rate <= 1e6)) return false;  // also refuses NaN
  s.sample_rate = uint32_t(rate + 0.5);
  s.channels = uint16_t(std::min<uint32_t>(channels, 0xFFFF));
  s.bits = uint16_t(std::min<uint32_t>(bits, 0xFFFF));
  if ((flags & kFloat) || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
    return false;
  if (packet_frames != 1 || packet_bytes != channels * bits / 8) return false;
  if (bits == 16 && !(flags & kSigned)) return false;
  f.swap16 = bits == 16 && (flags & kBigEndian);
  f.flip8 = bits == 8 && (flags & kSigned);
  return true;
}

void parse_sound(QtFile& f) {
  const std::vector<uint8_t>& e = f.strack.entry;
  SoundInfo& s = f.sound;
  if (e.size() < 36) return;
  s.coding = util::be32(&e[4]);
  const uint32_t version = util::be16(&e[16]);
  if (s.coding == code("lpcm")) {
    s.supported = version == 2 && parse_lpcm(f, e);
  } else {
    s.channels = uint16_t(util::be16(&e[24]));
    s.bits = uint16_t(util::be16(&e[26]));
    s.sample_rate = util::be32(&e[32]) >> 16;
    const bool pcm = s.coding == code("twos") || s.coding == code("sowt") ||
                     s.coding == code("NONE") || (s.coding == code("raw ") && s.bits == 8);
    s.supported = version < 2 && pcm && (s.bits == 8 || s.bits == 16) &&
                  (s.channels == 1 || s.channels == 2) && s.sample_rate > 0;
    f.swap16 = s.bits == 16 && s.coding != code("sowt");
    f.flip8 = s.bits == 8 && s.coding != code("raw ");
  }
  if (!s.supported) return;
  f.bytes_per_frame = uint32_t(s.channels) * s.bits / 8;
  uint64_t total = 0;
  Track& t = f.strack;
  // Chunks run over the file's end are cut to it.
  for (size_t k = 0; k < t.offsets.size(); ++k) {
    uint64_t bytes = uint64_t(t.sizes[k]) * f.bytes_per_frame;
    if (t.offsets[k] > f.size) bytes = 0;
    bytes = std::min(bytes, f.size - std::min(t.offsets[k], f.size));
    bytes -= bytes % f.bytes_per_frame;
    f.sound_starts.push_back(total);
    t.sizes[k] = uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
    total += t.sizes[k];
  }
  // The edit list: a start inside the media skips whole sample frames, a
  // delay is silence (at most an hour at 768 kB/s; longer ones are not
  // followed).
  f.sound_stored = total;
  const uint64_t bpf = f.bytes_per_frame;
  if (t.edit_start > 0 && t.time_scale > 0) {
    const unsigned __int128 skip =
        (unsigned __int128)t.edit_start * s.sample_rate / t.time_scale * bpf;
    if (skip < total) f.sound_skip = uint64_t(skip);
  }
  if (t.edit_delay > 0 && f.movie_time_scale > 0) {
    const unsigned __int128 delay =
        (unsigned __int128)t.edit_delay * s.sample_rate / f.movie_time_scale * bpf;
    if (delay <= kMaxSoundDelay) f.sound_delay = uint64_t(delay);
  }
  s.total_bytes = f.sound_delay + (total - f.sound_skip);
}

// The sample on screen at frame `index`'s time; -1 during the delay.
int64_t sample_of_frame(const QtFile& f, uint32_t index) {
  const Track& t = f.vtrack;
  const uint64_t time = uint64_t((unsigned __int128)index * f.video_span / f.video.frame_count);
  if (time < f.video_delay) return -1;
  const uint64_t at = f.video_start + (time - f.video_delay);
  const size_t k =
      size_t(std::upper_bound(t.starts.begin(), t.starts.end(), at) - t.starts.begin());
  return std::max<int64_t>(int64_t(k) - 1, f.first_sample);
}

bool is_sync(const Track& t, uint32_t sample) {
  return t.all_sync || std::binary_search(t.sync.begin(), t.sync.end(), sample + 1);
}

bool decode_sample(QtFile& f, uint32_t s) {
  const uint32_t size = f.vtrack.sizes[s];
  if (size > f.limits.max_sample) return false;
  f.sample.resize(size);
  if (!read_at(f, f.vtrack.offsets[s], f.sample.data(), size)) return false;
  const VideoInfo& v = f.video;
  const Picture picture{f.pixels.data(), v.width, v.height, f.palette.data()};
  const Bytes data(f.sample.data(), size);
  const int bits = stored_bits(v.depth);
  if (v.coding == code("raw ")) return decode_raw(data, bits, picture);
  if (find_yuv(v.coding)) return decode_yuv(data, f.yuv_layout, picture);
  if (v.coding == code("png ")) return decode_png(data, picture);
  if (v.coding == code("jpeg")) return decode_jpeg(data, picture, f.scratch);
  return decode_animation(data, bits, picture);
}

}  // namespace

QtFile* qt_open(const std::string& path, const QuickTimeLimits& limits, QtError& error,
                bool allow_undecodable, std::string* unsupported) {
  error = QtError::cannot_open;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto* f = new QtFile;
  f->file = file;
  f->limits = limits;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    f->size = end > 0 ? uint64_t(end) : 0;
  }
  std::vector<uint8_t> moov;
  error = QtError::not_movie;
  if (!read_moov(*f, moov)) {
    qt_close(f);
    return nullptr;
  }
  std::vector<uint8_t> inflated;
  if (child(moov, code("mvhd")).empty() && inflate_cmov(moov, limits, inflated))
    moov.swap(inflated);
  const Bytes mvhd = child(moov, code("mvhd"));
  if (mvhd.size() >= 24) f->movie_time_scale = util::be32(&mvhd[mvhd[0] == 1 ? 20 : 12]);
  bool video_found = false, sound_found = false;
  atoms(moov, [&](uint32_t type, Bytes body) {
    if (type != code("trak")) return;
    Track t;
    if (!parse_track(body, limits, f->size, t)) return;
    if (t.handler == code("vide") && !video_found) {
      video_found = true;
      f->vtrack = std::move(t);
    } else if (t.handler == code("soun") && !sound_found) {
      sound_found = true;
      f->strack = std::move(t);
    }
  });
  QtError video_error = QtError::none;
  if (video_found) {
    video_error = parse_video(*f);
    f->has_video = video_error == QtError::none;
    if (video_error == QtError::no_decompressor && unsupported)
      *unsupported = unsupported_coding(f->video.coding, f->video.depth);
  }
  if (sound_found) {
    parse_sound(*f);
    f->has_sound = true;
  }
  if (video_found && !f->has_video && !allow_undecodable) {
    error = video_error;
    qt_close(f);
    return nullptr;
  }
  if (!f->has_video && !f->has_sound) {
    error = video_found ? video_error : QtError::no_tracks;
    qt_close(f);
    return nullptr;
  }
  if (f->has_video) f->pixels.assign(size_t(f->video.width) * f->video.height * 4, 0);
  error = QtError::none;
  return f;
}

void qt_close(QtFile* f) {
  if (!f) return;
  if (f->file) std::fclose(f->file);
  delete f;
}

const VideoInfo* qt_video(const QtFile* f) { return f && f->has_video ? &f->video : nullptr; }
const SoundInfo* qt_sound(const QtFile* f) { return f && f->has_sound ? &f->sound : nullptr; }

bool qt_read_frame(QtFile* f, uint32_t index, const uint8_t*& pixels, uint32_t& stored_bytes) {
  pixels = nullptr;
  stored_bytes = 0;
  if (!f || !f->has_video) return false;
  pixels = f->pixels.data();
  if (index >= f->video.frame_count) return false;
  const int64_t shown = sample_of_frame(*f, index);
  if (shown < 0) {  // black until the delayed track starts
    std::fill(f->pixels.begin(), f->pixels.end(), uint8_t(0));
    f->decoded = -1;
    return true;
  }
  const uint32_t target = uint32_t(shown);
  stored_bytes = f->vtrack.sizes[target];
  if (int64_t(target) == f->decoded) return true;
  // From the sync sample at or before the target, or on from the decoded
  // sample when that is nearer.
  int64_t from = target;
  while (from > 0 && !is_sync(f->vtrack, uint32_t(from))) --from;
  if (f->decoded >= from && f->decoded < int64_t(target)) from = f->decoded + 1;
  bool ok = true;
  for (int64_t s = from; s <= int64_t(target); ++s) {
    if (!decode_sample(*f, uint32_t(s))) ok = false;
    f->decoded = s;
  }
  return ok;
}

namespace {

// Up to `bytes` of the stored sound from byte `offset`, converted.
size_t read_stored_sound(QtFile* f, uint64_t offset, uint8_t* dst, size_t bytes) {
  if (offset >= f->sound_stored) return 0;
  const Track& t = f->strack;
  size_t k = size_t(std::upper_bound(f->sound_starts.begin(), f->sound_starts.end(), offset) -
                    f->sound_starts.begin()) -
             1;
  const bool swap = f->swap16, flip = f->flip8;
  size_t done = 0;
  std::vector<uint8_t> buffer;
  while (done < bytes && k < t.offsets.size()) {
    const uint64_t within = offset + done - f->sound_starts[k];
    const size_t n = size_t(std::min<uint64_t>(bytes - done, t.sizes[k] - within));
    // Whole 16-bit samples are read so that a swap has both bytes.
    const uint64_t first = within & ~uint64_t(1);
    const uint64_t last = std::min<uint64_t>((within + n + 1) & ~uint64_t(1), t.sizes[k]);
    buffer.resize(size_t(last - first));
    if (n && !read_at(*f, t.offsets[k] + first, buffer.data(), buffer.size())) break;
    for (size_t j = 0; j < n; ++j) {
      const uint64_t p = within + j - first;
      uint8_t b = buffer[size_t(swap ? p ^ 1 : p)];
      if (flip) b ^= 0x80;
      dst[done + j] = b;
    }
    done += n;
    ++k;
  }
  return done;
}

}  // namespace

size_t qt_read_sound(QtFile* f, uint64_t offset, uint8_t* dst, size_t bytes) {
  if (!f || !f->has_sound || !f->sound.supported || !dst || offset >= f->sound.total_bytes)
    return 0;
  bytes = size_t(std::min<uint64_t>(bytes, f->sound.total_bytes - offset));
  size_t done = 0;
  if (offset < f->sound_delay) {
    done = size_t(std::min<uint64_t>(bytes, f->sound_delay - offset));
    std::memset(dst, f->sound.bits == 8 ? 0x80 : 0, done);
  }
  if (done < bytes)
    done += read_stored_sound(f, offset + done - f->sound_delay + f->sound_skip, dst + done,
                              bytes - done);
  return done;
}

void fit_rate(uint64_t num, uint64_t den, uint64_t most, uint32_t& out_num, uint32_t& out_den) {
  while (num > most || den > most) {
    num = (num + 1) / 2;
    den = (den + 1) / 2;
  }
  out_num = uint32_t(std::max<uint64_t>(num, 1));
  out_den = uint32_t(std::max<uint64_t>(den, 1));
}

}  // namespace media::qt
