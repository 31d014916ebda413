// Dorn video decoding speed on synthetic frames made by the test writer:
// all-intra, typical inter (mostly skips and motion) and pattern/run/raw
// heavy content at 640x480 and 1280x720, beside a memcpy of a frame; and
// the inverse transform and coefficient reader alone. Bytes are the
// decoded planes' bytes (luminance and both chrominance planes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "../tests/support/dorn_stream_builder.h"
#include "dorn/transform/bitplane.h"
#include "dorn/transform/idct.h"
#include "dorn/video/bundles.h"
#include "dorn/video/video_decode.h"
#include "orxutil/dorn.h"

namespace {

using namespace dorn_test;

enum Content { kIntra, kInter, kGraphic };

std::array<int, 64> some_coefficients(std::mt19937& rng, int count, int range) {
  std::array<int, 64> c{};
  for (int i = 0; i < count; ++i) c[1 + rng() % 20] = int(rng() % unsigned(2 * range + 1)) - range;
  return c;
}

// One block of the content's mix at (x, y) of a plane whose buffer is
// pitch x rows.
Block pick_block(std::mt19937& rng, Content content, int x, int y, int pitch, int rows) {
  auto offset = [&](int at, int limit) {
    int lo = std::max(-15, -at), hi = std::min(15, limit - 8 - at);
    return lo + int(rng() % unsigned(hi - lo + 1));
  };
  unsigned r = rng() % 100;
  switch (content) {
    case kIntra:
      return intra(int(rng() % 2048), rng() % 8, some_coefficients(rng, 6, 20));
    case kInter:
      if (r < 60) return skip();
      if (r < 85) return motion(offset(x, pitch), offset(y, rows));
      if (r < 93)
        return inter(offset(x, pitch), offset(y, rows), int(rng() % 61) - 30, 4,
                     some_coefficients(rng, 3, 10));
      if (r < 97) {
        std::array<int, 64> res{};
        for (int i = 0; i < 6; ++i) res[rng() % 64] = int(rng() % 31) - 15;
        return residue(offset(x, pitch), offset(y, rows), 127, res);
      }
      return intra(int(rng() % 2048), 4, some_coefficients(rng, 4, 10));
    case kGraphic: {
      if (r < 25) return fill(uint8_t(rng()));
      if (r < 50) {
        std::array<uint8_t, 8> rows8{};
        for (auto& v : rows8) v = uint8_t(rng());
        return pattern(uint8_t(rng()), uint8_t(rng()), rows8);
      }
      if (r < 75) {
        std::vector<RunPiece> runs;
        for (int i = 0; i < 64;) {
          RunPiece run;
          run.single = rng() % 4 != 0;
          run.len = uint8_t(std::min<int>(63 - i, int(rng() % 16)));
          if (i + run.len + 1 == 63) run.len = uint8_t(run.len + (run.len < 15 ? 1 : -1));
          for (int j = 0; j <= (run.single ? 0 : run.len); ++j)
            run.colours.push_back(uint8_t(rng()));
          i += run.len + 1;
          runs.push_back(run);
        }
        static const unsigned kPatterns[] = {0, 5, 7};
        return run_block(kPatterns[rng() % 3], runs);
      }
      if (r < 90) {
        std::array<uint8_t, 64> px{};
        for (auto& v : px) v = uint8_t(rng());
        return raw(px);
      }
      return skip();
    }
  }
  return skip();
}

std::vector<uint8_t> make_plane(std::mt19937& rng, Content content, int width, int height,
                                int pitch, int rows, int buffer_width) {
  std::vector<std::vector<Block>> plane(size_t(height / 8));
  for (int r = 0; r < height / 8; ++r)
    for (int x = 0; x < width; x += 8)
      plane[size_t(r)].push_back(pick_block(rng, content, x, r * 8, pitch, rows));
  PlaneOptions o;
  o.decoded_width = uint32_t(width);
  o.buffer_width = uint32_t(buffer_width);
  o.refill_per_row = true;
  return write_plane(o, plane);
}

struct Stream {
  dorn::FrameGeometry g;
  std::vector<uint8_t> data;
};

const Stream& stream(Content content, int width, int height) {
  static std::map<std::tuple<int, int, int>, Stream> made;
  auto key = std::make_tuple(int(content), width, height);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::mt19937 rng(uint32_t(width * 3 + height + int(content)));
  Stream s;
  s.g.width = uint32_t(width), s.g.height = uint32_t(height);
  s.g.pitch = uint32_t((width + 15) / 16 * 16), s.g.rows = uint32_t((height + 15) / 16 * 16);
  int p = int(s.g.pitch), rows = int(s.g.rows);
  int cw = ((width + 1) / 2 + 7) / 8 * 8, ch = ((height + 1) / 2 + 7) / 8 * 8;
  auto y = make_plane(rng, content, (width + 7) / 8 * 8, (height + 7) / 8 * 8, p, rows, p);
  auto u = make_plane(rng, content, cw, ch, p / 2, rows / 2, p);
  auto v = make_plane(rng, content, cw, ch, p / 2, rows / 2, p);
  s.data = frame(nullptr, y, &u, &v);
  return made.emplace(key, std::move(s)).first->second;
}

// Decoding alone, or (`blit`) each frame also converted to 32-bit RGB as
// playback does.
void decode_frames(benchmark::State& state, bool blit) {
  const Content content = Content(state.range(0));
  const Stream& s = stream(content, int(state.range(1)), int(state.range(2)));
  dorn::VideoDecoder* dec = dorn::video_decoder_create(s.g);
  const size_t luma = size_t(s.g.pitch) * s.g.rows;
  std::vector<uint8_t> a(luma * 3 / 2, 0x50), b(luma * 3 / 2, 0x90);
  auto set_of = [&](std::vector<uint8_t>& yuv) {
    dorn::PlaneSet p;
    p.luma = yuv.data(), p.chroma_u = p.luma + luma, p.chroma_v = p.chroma_u + luma / 4;
    return p;
  };
  dorn::PlaneSet cur = set_of(a), ref = set_of(b);
  std::vector<uint8_t> map(size_t(s.g.pitch / 16) * (s.g.rows / 16));
  std::vector<uint8_t> rgb(blit ? size_t(s.g.width) * s.g.height * 4 : 0);
  YUV_init(0);
  for (auto _ : state) {
    std::memset(map.data(), 0, map.size());
    if (dorn::video_decode_frame(dec, s.data, cur, ref, map) != dorn::FrameStatus::decoded) {
      state.SkipWithError("frame refused");
      break;
    }
    if (blit) {
      const YUVPlanes planes{cur.luma, cur.chroma_u, cur.chroma_v, int32_t(s.g.pitch),
                             int32_t(s.g.pitch / 2)};
      YUV_blit_32bpp(rgb.data(), 0, 0, int32_t(s.g.width * 4), &planes, 0, 0, s.g.width, s.g.height,
                     s.g.width, s.g.height, 0);
    }
    std::swap(cur, ref);
    benchmark::ClobberMemory();
  }
  dorn::video_decoder_destroy(dec);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(luma * 3 / 2));
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stream_bytes"] = double(s.data.size());
}

void content_args(benchmark::internal::Benchmark* b) {
  for (int c : {kIntra, kInter, kGraphic}) {
    b->Args({c, 640, 480});
    b->Args({c, 1280, 720});
  }
  b->ArgNames({"content(0 intra,1 inter,2 graphic)", "w", "h"});
}
void BM_DornDecodeFrame(benchmark::State& state) { decode_frames(state, false); }
void BM_DornDecodeAndBlit(benchmark::State& state) { decode_frames(state, true); }
BENCHMARK(BM_DornDecodeFrame)->Apply(content_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DornDecodeAndBlit)->Apply(content_args)->Unit(benchmark::kMicrosecond);

// The floor: copying a frame's planes once.
void BM_DornFrameMemcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 3 / 2;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DornFrameMemcpy)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

void BM_DornInverseTransform(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<std::array<int16_t, 64>> blocks(256);
  for (auto& b : blocks) {
    b.fill(0);
    b[0] = int16_t(rng() % 2048);
    for (int i = 0; i < int(state.range(0)); ++i) b[1 + rng() % 63] = int16_t(int(rng() % 41) - 20);
  }
  uint8_t out[64];
  size_t i = 0;
  for (auto _ : state) {
    dorn::write_intra_transform(out, 8, blocks[i++ & 255].data(), 4);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DornInverseTransform)->Arg(0)->Arg(6)->Arg(30);

void BM_DornCoefficientReader(benchmark::State& state) {
  std::mt19937 rng(2);
  BitWriter w;
  for (int b = 0; b < 256; ++b)
    write_coefficients(w, some_coefficients(rng, int(state.range(0)), 40));
  w.put(0, 32);
  auto bytes = w.finish_plane();
  int16_t coefs[64];
  for (auto _ : state) {
    dorn::BitReader r(bytes.data(), bytes.size(), 0);
    for (int b = 0; b < 256; ++b) dorn::read_coefficients(r, coefs);
    benchmark::DoNotOptimize(coefs);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256);
}
BENCHMARK(BM_DornCoefficientReader)->Arg(4)->Arg(16);

// One refill of a 640-wide plane's bundle: 80 block types as symbols (a
// row's worth) or 640 colours through their seventeen slots.
void BM_DornRefill(benchmark::State& state) {
  const bool colours = state.range(0) == 1;
  const dorn::BundleKind kind = colours ? dorn::kColours : dorn::kBlockTypes;
  const uint32_t n = colours ? 640 : 80;
  std::mt19937 rng(3);
  BitWriter w;
  w.put(n, length_bits(colours ? kCol : kBT, 640));
  w.flag(false);
  unsigned last_high = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (colours) {
      unsigned v = rng() % 256;
      w.put(v >> 4, 4), w.put(v & 15, 4);  // identity slots of tree 0
      last_high = v >> 4;
    } else {
      w.put(rng() % 12, 4);
    }
  }
  (void)last_high;
  w.put(0, 32);
  auto bytes = w.finish_plane();
  std::array<uint8_t, 16> identity{};
  for (int i = 0; i < 16; ++i) identity[size_t(i)] = uint8_t(i);
  dorn::PlaneSlots slots;
  dorn::make_slot(slots.block_types, 0, identity);
  for (auto& high : slots.colour_high) dorn::make_slot(high, 0, identity);
  dorn::make_slot(slots.colour_low, 0, identity);
  std::vector<uint8_t> buffer(dorn::bundle_capacity(kind, 640));
  dorn::Bundle b;
  b.bytes = buffer.data();
  b.capacity = uint32_t(buffer.size());
  b.length_bits = dorn::length_field_bits(kind, 640);
  for (auto _ : state) {
    dorn::BitReader r(bytes.data(), bytes.size(), 0);
    slots.last_high = 0;
    if (!dorn::refill_bundle(kind, b, r, slots, false)) {
      state.SkipWithError("refill refused");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DornRefill)->ArgName("colours")->Arg(0)->Arg(1);

}  // namespace
