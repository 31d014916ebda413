// RLA still images. The whole file is read into memory (it is bounded by
// RlaLimits), the header is checked in one place, and every scanline is
// decoded from its own offset with every length checked against the file,
// so a damaged scanline costs only itself.
#include "media/rla/rla_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/bytes.h"

namespace media {

namespace {

constexpr size_t kHeaderBytes = 740;
constexpr char kAuxLetters[] = "ZEOUNRCBIGTVWM";

// Field offsets of the big-endian header.
constexpr size_t kActiveLeft = 8, kActiveRight = 10, kActiveBottom = 12, kActiveTop = 14;
constexpr size_t kNumChan = 20, kNumMatte = 22, kRevision = 26;
constexpr size_t kChanText = 580, kChanTextBytes = 32;  // the channel description
constexpr size_t kChanBits = 658, kMatteBits = 662;

// More matte channels than this is not a picture we know how to lay out.
constexpr int kMaxMattes = 16;

// Bytes per sample of the auxiliary channels that are drawn.
constexpr size_t kDepthBytes = 4, kUvBytes = 8, kNormalBytes = 4;

// Depths at or beyond this magnitude mark the background (renderers write
// a huge value where no surface was hit).
constexpr float kBackgroundDepth = 1e29f;

int16_t be16s(const uint8_t* p) { return int16_t(util::be16(p)); }

struct Header {
  int32_t width = 0, height = 0;
  bool bottom_up = false;  // scanlines stored bottom row first
  int mattes = 0;
  uint32_t aux = 0;
};

// Checks the header against the limits; fills `out` on success.
RlaError check_header(std::span<const uint8_t> h, const RlaLimits& limits, Header& out) {
  if (h.size() < kHeaderBytes) return RlaError::not_rla;
  const int16_t num_chan = be16s(&h[kNumChan]);
  const int16_t num_matte = be16s(&h[kNumMatte]);
  const int16_t revision = be16s(&h[kRevision]);
  if (num_chan != 3 || be16s(&h[kChanBits]) != 8 || be16s(&h[kMatteBits]) != 8)
    return RlaError::not_rla;
  if (num_matte < 0 || num_matte > kMaxMattes) return RlaError::not_rla;
  if (revision != -2 && revision != -3) return RlaError::not_rla;

  const int32_t left = be16s(&h[kActiveLeft]), right = be16s(&h[kActiveRight]);
  const int32_t bottom = be16s(&h[kActiveBottom]), top = be16s(&h[kActiveTop]);
  const int32_t width = right - left + 1;
  // Rows run from `bottom` to `top` in the file. A window whose bottom lies
  // below its top is stored bottom row first; one written the other way
  // round (top < bottom) is stored top row first and is just as tall.
  const int32_t height = (top >= bottom ? top - bottom : bottom - top) + 1;
  if (width < 1 || width > limits.max_side || height > limits.max_side) return RlaError::bad_size;

  out.width = width;
  out.height = height;
  out.bottom_up = bottom < top;
  out.mattes = num_matte;
  out.aux = 0;
  const uint8_t* text = &h[kChanText];
  const uint8_t* end = text + kChanTextBytes;
  const uint8_t* open = std::find(text, end, uint8_t('('));
  for (const uint8_t* p = open == end ? end : open + 1; p < end && *p && *p != ')'; ++p) {
    const char* hit = std::strchr(kAuxLetters, *p);
    if (hit) out.aux |= 1u << (hit - kAuxLetters);
  }
  return RlaError::none;
}

// Panels beside the picture. U alone gets two panels (u and v): one panel
// could not hold both planes.
int panel_count(uint32_t aux) {
  const bool z = aux & rla_aux_depth, u = aux & rla_aux_uv, n = aux & rla_aux_normal;
  if (n || (z && u)) return 3;
  if (z || u) return 2;
  return 0;
}

// Decodes one run-length block into `dst`. Returns the bytes written;
// clears `clean` when the data ends early or a run reaches past `dst`.
size_t unrun(std::span<const uint8_t> src, std::span<uint8_t> dst, bool& clean) {
  size_t in = 0, out = 0;
  while (in < src.size() && out < dst.size()) {
    const int count = int8_t(src[in++]);
    if (count < 0) {
      const size_t want = size_t(-count);
      const size_t have = std::min(want, src.size() - in);
      const size_t put = std::min(have, dst.size() - out);
      std::memcpy(&dst[out], &src[in], put);
      if (put < want) clean = false;
      in += have;
      out += put;
    } else {
      if (in >= src.size()) {
        clean = false;
        break;
      }
      const size_t want = size_t(count) + 1;
      const size_t put = std::min(want, dst.size() - out);
      std::memset(&dst[out], src[in++], put);
      if (put < want) clean = false;
      out += put;
    }
  }
  if (out < dst.size() || in < src.size()) clean = false;
  return out;
}

uint32_t grey(uint8_t g) { return 0xFF000000u | uint32_t(g) * 0x010101u; }

// u and v are texture coordinates, shown clamped to 0..1 as black..white.
uint8_t uv_grey(float v) {
  if (!(v > 0.0f)) return 0;  // NaN included
  if (v >= 1.0f) return 255;
  return uint8_t(std::lround(v * 255.0f));
}

bool is_surface(float depth) { return std::isfinite(depth) && std::fabs(depth) < kBackgroundDepth; }

}  // namespace

struct RlaReader {
  std::vector<uint8_t> data;
  std::vector<uint32_t> rows;  // scanline offsets, top row first
  RlaInfo info;
  int mattes = 0;
};

namespace {

void rla_free(RlaReader* reader) { delete reader; }

using ReaderPtr = std::unique_ptr<RlaReader, void (*)(RlaReader*)>;

bool read_file(const std::string& path, const RlaLimits& limits, std::vector<uint8_t>& data,
               RlaError& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = RlaError::cannot_read;
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && uint64_t(st.st_size) > limits.max_file_bytes) {
    ::close(fd);
    error = RlaError::too_large;
    return false;
  }
  // The header first: a file of another kind (the input's detection tries
  // this reader on every file) is refused without reading all of it.
  if (ok) {
    uint8_t head[kHeaderBytes];
    Header header;
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const RlaError verdict =
        got == ssize_t(sizeof head) ? check_header(head, limits, header) : RlaError::not_rla;
    if (verdict != RlaError::none) {
      ::close(fd);
      error = verdict;
      return false;
    }
  }
  if (ok) {
    data.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    data.resize(done);  // a file that shrank while we read is judged by what we got
  }
  ::close(fd);
  if (!ok) error = RlaError::cannot_read;
  return ok;
}

// One scanline of the picture channels, decoded before being merged so a
// damaged channel writes only the bytes it produced.
struct RowScratch {
  std::vector<uint8_t> channel[4];  // red, green, blue, alpha
  size_t decoded[4] = {};
  std::vector<uint8_t> aux;
};

}  // namespace

ReaderPtr rla_open(const std::string& path, RlaInfo& info, RlaError& error,
                   const RlaLimits& limits) {
  info = RlaInfo{};
  error = RlaError::none;
  ReaderPtr none(nullptr, rla_free);
  ReaderPtr reader(new RlaReader, rla_free);
  if (!read_file(path, limits, reader->data, error)) return none;
  const auto& data = reader->data;

  Header header;
  error = check_header(data, limits, header);
  if (error != RlaError::none) return none;

  const uint64_t table_end = kHeaderBytes + uint64_t(header.height) * 4;
  if (table_end > data.size()) {
    error = RlaError::bad_offsets;
    return none;
  }
  reader->rows.resize(size_t(header.height));
  for (int32_t i = 0; i < header.height; ++i) {
    const int32_t row = header.bottom_up ? header.height - 1 - i : i;
    reader->rows[size_t(row)] = util::be32(&data[kHeaderBytes + size_t(i) * 4]);
  }

  RlaInfo& r = reader->info;
  r.width = header.width;
  r.height = header.height;
  r.panels = panel_count(header.aux);
  r.frame_width = header.width * (r.panels + 1);
  r.has_matte = header.mattes > 0;
  r.aux_channels = header.aux;
  reader->mattes = header.mattes;
  info = r;
  return reader;
}

ReaderPtr rla_open(const std::string& path, RlaInfo& info, RlaError& error) {
  return rla_open(path, info, error, RlaLimits{});
}

bool rla_decode(RlaReader& reader, std::span<uint32_t> out) {
  const RlaInfo& info = reader.info;
  const size_t width = size_t(info.width);
  const size_t stride = size_t(info.frame_width);
  if (out.size() < stride * size_t(info.height)) return false;

  const std::span<const uint8_t> data = reader.data;
  const uint64_t first_data = kHeaderBytes + uint64_t(info.height) * 4;
  const uint32_t aux = info.aux_channels;
  const bool draw_normal = aux & rla_aux_normal;
  const bool draw_depth = !draw_normal && (aux & rla_aux_depth);
  const bool draw_uv = !draw_normal && (aux & rla_aux_uv);
  const size_t uv_panel = draw_depth ? 2 : 1;

  // Depths are gathered first and shaded once their range is known.
  std::vector<float> depth;
  if (draw_depth)
    depth.assign(width * size_t(info.height), std::numeric_limits<float>::quiet_NaN());

  RowScratch s;
  for (auto& c : s.channel) c.resize(width);
  bool all_clean = true;

  for (size_t y = 0; y < size_t(info.height); ++y) {
    uint32_t* row = &out[y * stride];
    uint64_t pos = reader.rows[y];
    if (pos < first_data || pos >= data.size()) {
      all_clean = false;
      continue;
    }
    bool clean = true;
    bool ended = false;  // the file ends inside this scanline
    // Takes the next block; false when not even its byte count is there.
    // Blocks carry their own lengths, so a bad run inside one block does
    // not stop the next: only the end of the file does.
    auto next_block = [&](std::span<const uint8_t>& block) {
      if (ended || pos + 2 > data.size()) {
        clean = false;
        ended = true;
        return false;
      }
      const uint64_t want = util::be16(&data[size_t(pos)]);
      pos += 2;
      const uint64_t have = std::min<uint64_t>(want, data.size() - pos);
      if (have < want) {
        clean = false;
        ended = true;
      }
      block = data.subspan(size_t(pos), size_t(have));
      pos += have;
      return true;
    };

    std::span<const uint8_t> block;
    std::fill(std::begin(s.decoded), std::end(s.decoded), 0);
    const int picture_blocks = 3 + reader.mattes;
    for (int c = 0; c < picture_blocks && !ended; ++c) {
      if (!next_block(block)) break;
      if (c < 4) s.decoded[c] = unrun(block, s.channel[c], clean);
    }
    if (reader.mattes == 0) {
      std::fill(s.channel[3].begin(), s.channel[3].end(), uint8_t(255));
      s.decoded[3] = width;
    }

    // Merge what was decoded; the common whole-row case in one pass.
    const uint8_t *red = s.channel[0].data(), *green = s.channel[1].data(),
                  *blue = s.channel[2].data(), *alpha = s.channel[3].data();
    if (std::all_of(std::begin(s.decoded), std::end(s.decoded),
                    [&](size_t n) { return n == width; })) {
      for (size_t x = 0; x < width; ++x)
        row[x] =
            uint32_t(alpha[x]) << 24 | uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
    } else {
      constexpr int kShift[4] = {16, 8, 0, 24};
      for (int c = 0; c < 4; ++c)
        for (size_t x = 0; x < s.decoded[c]; ++x)
          row[x] = (row[x] & ~(0xFFu << kShift[c])) | uint32_t(s.channel[c][x]) << kShift[c];
    }

    // Z alone leaves its second panel empty: clear it for every row read.
    if (draw_depth && !draw_uv) std::fill(row + 2 * width, row + 3 * width, 0xFF000000u);

    for (int bit = 0; kAuxLetters[bit] && !ended; ++bit) {
      const uint32_t mask = 1u << bit;
      if (!(aux & mask)) continue;
      if (!next_block(block)) break;
      size_t sample = 0;
      if (mask == rla_aux_normal && draw_normal) sample = kNormalBytes;
      if (mask == rla_aux_depth && draw_depth) sample = kDepthBytes;
      if (mask == rla_aux_uv && draw_uv) sample = kUvBytes;
      if (!sample) continue;  // not shown: skipped by its byte count
      s.aux.resize(width * sample);
      const size_t samples = unrun(block, s.aux, clean) / sample;
      const uint8_t* p = s.aux.data();
      for (size_t x = 0; x < samples; ++x, p += sample) {
        if (mask == rla_aux_normal) {
          const uint32_t n = util::be32(p);  // three 10-bit fields, each shown by its high 8 bits
          row[width + x] = grey(uint8_t(n >> 24));
          row[2 * width + x] = grey(uint8_t(n >> 14));
          row[3 * width + x] = grey(uint8_t(n >> 4));
        } else if (mask == rla_aux_depth) {
          const float d = std::bit_cast<float>(util::be32(p));
          // NaN marks "not decoded" below; a stored NaN is no surface.
          depth[y * width + x] = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
        } else {
          row[uv_panel * width + x] = grey(uv_grey(std::bit_cast<float>(util::be32(p))));
          row[(uv_panel + 1) * width + x] = grey(uv_grey(std::bit_cast<float>(util::be32(p + 4))));
        }
      }
    }
    all_clean = all_clean && clean;
  }

  // Depth panel: the nearest surface white, the farthest 1, the background
  // (and any depth that is not a number) black. Depths are distances along
  // the view axis; their sign is the writer's convention, so magnitudes are
  // compared.
  if (draw_depth) {
    float nearest = std::numeric_limits<float>::infinity(), farthest = 0.0f;
    for (float d : depth)
      if (is_surface(d)) {
        nearest = std::min(nearest, std::fabs(d));
        farthest = std::max(farthest, std::fabs(d));
      }
    const float range = farthest - nearest;
    for (size_t y = 0; y < size_t(info.height); ++y)
      for (size_t x = 0; x < width; ++x) {
        const float d = depth[y * width + x];
        if (std::isnan(d)) continue;  // never decoded: keep what the frame held
        uint8_t g = 0;
        if (is_surface(d))
          g = range > 0.0f ? uint8_t(255 - std::lround((std::fabs(d) - nearest) / range * 254.0f))
                           : uint8_t(255);
        out[y * stride + width + x] = grey(g);
      }
  }
  return all_clean;
}

}  // namespace media
