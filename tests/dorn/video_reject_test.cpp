// Frames that break the stream's rules are refused, each a small crafted
// frame, and nothing outside the planes' buffers is touched.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "dorn/video_fixture_decode.h"
#include "dorn/video_random_frames.h"

using namespace dorn_test;
using dorn::FrameStatus;

namespace {

// A luminance plane written by hand after 23 identity slots, with
// chrominance planes that skip.
std::vector<uint8_t> hand_frame(FrameRun& f, const std::function<void(BitWriter&)>& body) {
  BitWriter w;
  for (int i = 0; i < 23; ++i) w.put(0, 4);
  body(w);
  auto luma = w.finish_plane();
  auto u = skip_plane(f.chroma_w(), f.chroma_h(), f.g.pitch);
  auto v = skip_plane(f.chroma_w(), f.chroma_h(), f.g.pitch);
  return frame(nullptr, luma, &u, &v);
}

// Closes the bundles of kinds [from, 9) with zero lengths.
void close_from(BitWriter& w, int from, uint32_t width) {
  for (int k = from; k < kKinds; ++k) w.put(0, length_bits(Kind(k), width));
}

TEST(DornVideoReject, OffsetsReachingOutsideTheReference) {
  struct Case {
    const char* name;
    std::vector<std::vector<Block>> rows;
  };
  const Case cases[] = {
      {"left", {{motion(-1, 0), skip()}, {skip(), skip()}}},
      {"top", {{skip(), motion(0, -1)}, {skip(), skip()}}},
      {"right", {{skip(), motion(1, 0)}, {skip(), skip()}}},
      {"bottom", {{skip(), skip()}, {motion(0, 1), skip()}}},
      {"far", {{motion(15, 15), skip()}, {skip(), skip()}}},
      {"residue", {{skip(), skip()}, {skip(), residue(0, 2, 0, {})}}},
      {"inter", {{inter(-3, 0, 0, 0), skip()}, {skip(), skip()}}},
  };
  for (const Case& c : cases) {
    FrameRun f(geometry(16, 16));
    EXPECT_EQ(f.decode(f.luma_frame(c.rows)), FrameStatus::rejected) << c.name;
  }
  // A chrominance block may not reach into the plane after it: the first
  // chrominance plane of a 32x16 frame has 8 rows.
  FrameRun f(geometry(32, 16));
  auto luma = skip_plane(32, 16, 32);
  auto u = write_plane(plane_options(16, 32), {{skip(), motion(0, 1)}});
  auto v = skip_plane(16, 8, 32);
  EXPECT_EQ(f.decode(frame(nullptr, luma, &u, &v)), FrameStatus::rejected);
}

TEST(DornVideoReject, BundleRulesBroken) {
  // Each case is written twice: broken, and mended by the smallest change,
  // which must decode (so the refusal is for the broken rule).
  struct Case {
    const char* name;
    uint32_t width;
    std::function<void(BitWriter&, bool broken)> body;
  };
  const Case cases[] = {
      // 16 wide: the block types hold 512 + 2 values.
      {"length above capacity", 16,
       [](BitWriter& w, bool broken) {
         w.put(broken ? 515 : 514, 10), w.flag(true), w.put(0, 4);
         close_from(w, 1, 16);
       }},
      // A repeat of 32 in a refill of 4 (mended: a repeat of 4).
      {"repeat past the length", 16,
       [](BitWriter& w, bool broken) {
         w.put(4, 10), w.flag(false), w.put(broken ? 15 : 12, 4);
         close_from(w, 1, 16);
       }},
      // A fill with the colours closed (mended: a skip).
      {"closed bundle", 8,
       [](BitWriter& w, bool broken) {
         w.put(1, 10), w.flag(true), w.put(broken ? 6 : 0, 4);
         close_from(w, 1, 8);
       }},
      // Two fills, one colour (mended: two colours).
      {"exhausted bundle", 16,
       [](BitWriter& w, bool broken) {
         w.put(2, 10), w.flag(true), w.put(6, 4);
         w.put(0, length_bits(kSBT, 16));
         w.put(broken ? 1 : 2, length_bits(kCol, 16)), w.flag(true), w.put(1, 4), w.put(2, 4);
         close_from(w, 3, 16);
       }},
      // Two blocks in the row, one block type.
      {"block types run out", 16,
       [](BitWriter& w, bool broken) {
         w.put(broken ? 1 : 2, 10), w.flag(true), w.put(0, 4);
         close_from(w, 1, 16);
       }},
      // Only the repeated form can name types 12 to 15; none is a block
      // (mended: 11, which writes nothing).
      {"block type 12", 8,
       [](BitWriter& w, bool broken) {
         w.put(1, 10), w.flag(true), w.put(broken ? 12 : 11, 4);
         close_from(w, 1, 8);
       }},
  };
  for (const Case& c : cases) {
    FrameRun f(geometry(c.width, 8));
    EXPECT_EQ(f.decode(hand_frame(f, [&](BitWriter& w) { c.body(w, true); })),
              FrameStatus::rejected)
        << c.name;
    EXPECT_EQ(f.decode(hand_frame(f, [&](BitWriter& w) { c.body(w, false); })),
              FrameStatus::decoded)
        << c.name;
  }
}

TEST(DornVideoReject, RunsPastTheBlockAndSlotsWithoutAPermutation) {
  FrameRun f(geometry(8, 8));
  // Runs of 16, 16, 16 and 2 positions reach 50; a run of 16 more passes 63.
  std::vector<RunPiece> runs = {
      {true, 15, {1}}, {true, 15, {2}}, {true, 15, {3}}, {true, 1, {4}}, {true, 15, {5}}};
  EXPECT_EQ(f.decode(f.luma_frame({{run_block(0, runs)}})), FrameStatus::rejected);
  runs.back().len = 13;  // ends at 64 exactly
  EXPECT_EQ(f.decode(f.luma_frame({{run_block(0, runs)}})), FrameStatus::decoded);
  runs.back().len = 15;
  // The same from a scaled block.
  FrameRun g(geometry(16, 16));
  EXPECT_EQ(g.decode(g.luma_frame({{scaled(run_block(0, runs))}, {scaled_below()}})),
            FrameStatus::rejected);
  // A slot naming symbol 4 twice.
  FrameRun h(geometry(8, 8));
  for (unsigned second : {4u, 7u}) {  // 7: mended
    BitWriter w;
    w.put(5, 4), w.flag(true), w.put(1, 3), w.put(4, 4), w.put(second, 4);
    for (int i = 1; i < 23; ++i) w.put(0, 4);
    w.put(1, 10), w.flag(true), w.put(0, 4);
    close_from(w, 1, 8);
    auto luma = w.finish_plane();
    auto u = skip_plane(8, 8, 16), v = skip_plane(8, 8, 16);
    EXPECT_EQ(h.decode(frame(nullptr, luma, &u, &v)),
              second == 4 ? FrameStatus::rejected : FrameStatus::decoded);
  }
}

TEST(DornVideoReject, ScaledBlocksThatDoNotFit) {
  // The last block column of a 24-wide plane.
  FrameRun f(geometry(24, 16));
  EXPECT_EQ(f.decode(f.luma_frame(
                {{fill(1), fill(2), scaled(fill(3))}, {skip(), skip(), scaled_below()}})),
            FrameStatus::rejected);
  // Also under a scaled block in an odd row (it would mark a second column
  // the plane does not have).
  EXPECT_EQ(f.decode(f.luma_frame({{fill(1), fill(2), fill(3)}, {skip(), skip(), scaled_below()}})),
            FrameStatus::rejected);
  // A chrominance plane of one 8-row block: the 16x16 area would be written
  // into the second chrominance plane.
  FrameRun g(geometry(32, 16));
  std::vector<uint8_t> v_before(g.cur.v(), g.cur.v() + 16 * 8);
  auto luma = skip_plane(32, 16, 32);
  auto u = write_plane(plane_options(16, 32), {{scaled(fill(9))}});
  auto v = skip_plane(16, 8, 32);
  EXPECT_EQ(g.decode(frame(nullptr, luma, &u, &v)), FrameStatus::rejected);
  EXPECT_TRUE(std::equal(v_before.begin(), v_before.end(), g.cur.v()));
  // A luminance plane of an odd number of block rows has room for it.
  FrameRun h(geometry(16, 8));
  ASSERT_EQ(h.decode(h.luma_frame({{scaled(fill(9))}})), FrameStatus::decoded);
  for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(h.cur.luma()[y * 16 + 15], 9);
}

TEST(DornVideoReject, SizeWordsAndShortData) {
  FrameRun f(geometry(16, 16));
  auto good = f.luma_frame({{fill(1), fill(2)}, {fill(3), fill(4)}});
  ASSERT_EQ(f.decode(good), FrameStatus::decoded);
  auto with_size = [&](uint32_t size) {
    auto d = good;
    for (int i = 0; i < 4; ++i) d[size_t(i)] = uint8_t(size >> (8 * i));
    return d;
  };
  EXPECT_EQ(f.decode(with_size(uint32_t(good.size()) + 1)), FrameStatus::rejected);
  EXPECT_EQ(f.decode(with_size(3)), FrameStatus::rejected);
  EXPECT_EQ(f.decode(with_size(0xFFFFFFFF)), FrameStatus::rejected);
  EXPECT_EQ(f.decode({}), FrameStatus::rejected);
  EXPECT_EQ(f.decode({1, 0, 0}), FrameStatus::rejected);
  // An alpha size word that runs past the frame.
  FrameRun a(geometry(16, 16, dorn::kSwitchDecodeAlpha, dorn::kVideoFlagAlpha));
  auto alpha_frame = good;
  const uint8_t big[4] = {0xFF, 0xFF, 0, 0};
  alpha_frame.insert(alpha_frame.begin(), big, big + 4);
  EXPECT_EQ(a.decode(alpha_frame), FrameStatus::rejected);
}

TEST(DornVideoReject, TruncatedFramesNeverPassAsSomethingElse) {
  // Every cut of a random frame is refused, or (where only bytes the reader
  // never consumed were cut) decodes to exactly the full frame's planes.
  std::mt19937 rng(3);
  for (uint32_t old_layout = 0; old_layout < 2; ++old_layout) {
    const uint32_t sw = old_layout ? dorn::kSwitchOldLayout : 0;
    FrameRun full(geometry(32, 16, sw));
    PlaneShape ls{32, 16, 32, 16}, cs{16, 8, 16, 8};
    auto luma = write_plane(plane_options(32, 32), random_plane(rng, ls));
    auto u = write_plane(plane_options(16, 32), random_plane(rng, cs));
    auto v = write_plane(plane_options(16, 32), random_plane(rng, cs));
    auto data = frame(nullptr, luma, &u, &v, old_layout);
    ASSERT_EQ(full.decode(data), FrameStatus::decoded);
    size_t refused = 0;
    for (size_t cut = 0; cut < data.size(); ++cut) {
      FrameRun f(geometry(32, 16, sw));
      std::vector<uint8_t> part(data.begin(), data.begin() + ptrdiff_t(cut));
      if (f.decode(part) == FrameStatus::rejected) {
        ++refused;
        continue;
      }
      ASSERT_EQ(f.cur.yuv, full.cur.yuv) << "cut at " << cut;
    }
    EXPECT_GE(refused, data.size() - 4);
  }
}

TEST(DornVideoReject, GeometryAndCallerMistakes) {
  EXPECT_EQ(dorn::video_decoder_create(geometry(0, 16)), nullptr);
  EXPECT_EQ(dorn::video_decoder_create(geometry(16, 0)), nullptr);
  EXPECT_EQ(dorn::video_decoder_create(geometry(9000, 16)), nullptr);
  auto g = geometry(20, 20);
  g.pitch = 24;  // not a multiple of 16
  EXPECT_EQ(dorn::video_decoder_create(g), nullptr);
  g = geometry(40, 20);
  g.pitch = 32;  // narrower than the frame
  EXPECT_EQ(dorn::video_decoder_create(g), nullptr);
  dorn::VideoLimits small;
  small.max_width = 64;
  EXPECT_EQ(dorn::video_decoder_create(geometry(80, 16), small), nullptr);
  EXPECT_NE(dorn::video_geometry_valid(geometry(64, 16), small), false);

  FrameRun f(geometry(16, 16));
  auto data = f.luma_frame({{fill(1), fill(2)}, {fill(3), fill(4)}});
  std::vector<uint8_t> no_map;
  EXPECT_EQ(dorn::video_decode_frame(f.dec, data, f.cur.set(), f.ref.set(), no_map),
            FrameStatus::rejected);
  EXPECT_EQ(dorn::video_decode_frame(nullptr, data, f.cur.set(), f.ref.set(), f.map),
            FrameStatus::rejected);
  dorn::PlaneSet empty;
  EXPECT_EQ(dorn::video_decode_frame(f.dec, data, empty, f.ref.set(), f.map),
            FrameStatus::rejected);
}

}  // namespace
