// ANIMATIONPLAY shows whole frames: a frame whose changes come as many
// separate rectangles reaches the screen in one present, so a snapshot
// taken at every present never mixes two frames.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "platform/headless/headless_video.h"

namespace {

using glint::test::AnimationTest;
using glint::test::frame_colour;
using glint::test::GntPlan;
using glint::test::plan_of;
namespace h = glint::platform::headless;

constexpr uint32_t kFrames = 30;
constexpr int kCellWidth = 64;  // what one byte of the decoder's change map covers
constexpr int kCellHeight = 8;

// Every other 64 x 8 cell takes the frame's colour, the rest stays put: each
// frame changes in many rectangles apart from each other.
bool moving_cell(uint32_t x, uint32_t y) { return (x / kCellWidth + y / kCellHeight) % 2 == 0; }

class WholeFrames : public AnimationTest {};

TEST_F(WholeFrames, OnePresentPerFrameAndNoHalfDrawnFrame) {
  struct Screen {
    int bits;
    uint32_t surface;  // 16 bits: through the copier; 32: through the palette
  };
  for (const Screen screen :
       {Screen{32, glint::platform::kSurfaceNone}, Screen{16, glint::platform::kSurface565}}) {
    set_caps(screen.bits, screen.surface);
    GntPlan plan = plan_of(kFrames, 0, 320, 64);
    plan.pixel = [](uint32_t f, uint32_t x, uint32_t y) {
      return moving_cell(x, y) ? frame_colour(f) : uint8_t(5);
    };
    // Frame f's colour has red 8f: apart even in five bits.
    plan.palette = [](uint32_t f) {
      std::vector<uint8_t> pal;
      if (f > 0) return pal;
      pal.assign(768, 0);
      for (uint32_t k = 0; k < kFrames; ++k) pal[size_t(frame_colour(k)) * 3] = uint8_t(8 * k);
      pal[5 * 3 + 2] = 200;
      return pal;
    };
    const std::string path = gnt("cells.gnt", plan);
    const std::string snapshots = snapshot_every_present();
    std::filesystem::remove_all(snapshots);
    std::filesystem::create_directories(snapshots);
    const uint64_t before = h::presents();
    const auto r = run("SCREENGRAPHICS OK 320 64\nANIMATIONPLAY R 0 0 1 0 \"" + path + "\"\n");
    ASSERT_EQ(r.error(), "");
    ASSERT_EQ(r.var("R"), "1");
    const uint64_t presents = h::presents() - before;
    // One per frame, and a few for the window and the first palette.
    EXPECT_GE(presents, kFrames) << screen.bits;
    EXPECT_LE(presents, kFrames + 3) << screen.bits;

    std::vector<int> shown;
    for (const auto& s : snapshots_in(snapshots)) {
      std::set<int> colours;
      for (int y = 0; y < s.height; y += kCellHeight)
        for (int x = 0; x < s.width; x += kCellWidth)
          if (moving_cell(uint32_t(x), uint32_t(y))) colours.insert(s.red(x, y) >> 3);
      ASSERT_EQ(colours.size(), 1u) << screen.bits << " bits: a snapshot mixes frames";
      const int colour = *colours.begin();
      if (shown.empty() || shown.back() != colour) shown.push_back(colour);
    }
    std::vector<int> expected;
    for (uint32_t f = 0; f < kFrames; ++f) expected.push_back(int(f));
    EXPECT_EQ(shown, expected) << screen.bits;  // frame 0 is black before it too
  }
}

}  // namespace
