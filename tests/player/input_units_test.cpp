// The pieces under the input commands: key names, the area table and its
// levels, the arrow's colours, what typed characters queue.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/video.h"
#include "player/input/commands_input.h"
#include "player/display/screen.h"
#include "player/input/input_key_names.h"
#include "player/input/mouse_areas.h"
#include "player/input/pointer.h"

namespace glint::player {
namespace {

// Each code has one name. Codes between the special ranges (160, 169 and 248 here) and plain
// letters come back as a one-byte string of the code itself, and code 0 gives an empty name.
TEST(InputKeyNames, EveryKindOfCode) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {8, "BACKSPACE"},
      {127, "BACKSPACE"},
      {9, "TAB"},
      {10, "ENTER"},
      {13, "ENTER"},
      {27, "ESCAPE"},
      {32, "SPACE"},
      {137, "BACKTAB"},
      {161, "PAGEUP"},
      {162, "PAGEDOWN"},
      {163, "END"},
      {164, "HOME"},
      {165, "LEFT"},
      {166, "UP"},
      {167, "RIGHT"},
      {168, "DOWN"},
      {173, "INSERT"},
      {174, "DELETE"},
      {208, "F1"},
      {217, "F10"},
      {218, "SHIFT F1"},
      {220, "SHIFT F3"},
      {227, "SHIFT F10"},
      {228, "CONTROL F1"},
      {236, "CONTROL F9"},
      {238, "ALT F1"},
      {239, "ALT F2"},
      {241, "ALT F4"},
      {247, "ALT F10"},
      {'a', "a"},
      {'Z', "Z"},
      {160, "\xA0"},
      {169, "\xA9"},
      {248, "\xF8"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(uint8_t(c.code)), c.name) << c.code;
}

// Typed characters never take the codes that name special keys.
TEST(InputKeyNames, TypedCharactersNeverReadAsSpecialKeys) {
  namespace p = platform;
  // Every code from 1 to 255 goes in as a character message with no modifier. The special set
  // checked here matches the codes that get key names in the table above: 137, 161 to 168, 173,
  // 174 and 208 to 247. Codes such as 8, 9, 13, 27 and 127 are not in it and queue as themselves.
  for (int code = 1; code < 256; ++code) {
    const int queued = display::key_code_for(p::Message{1, p::kWmChar, uint32_t(code), 0, 0, 0});
    const bool special = code == 137 || (code >= 161 && code <= 168) || code == 173 ||
                         code == 174 || (code >= 208 && code <= 247);
    // -1 means nothing is queued for the character.
    EXPECT_EQ(queued, special ? -1 : code) << code;
  }
  // Shift+Tab still gives its own code.
  EXPECT_EQ(display::key_code_for(p::Message{1, p::kWmChar, '\t', 0, 0, p::kModShift}), 137);
}

// Takes a top-left corner and a size. Right and bottom are exclusive ends, so area("small", 10,
// 10, 20, 20) covers x and y from 10 to 29 and ends at 30.
MouseArea area(const char* name, int32_t left, int32_t top, int32_t w, int32_t h) {
  return MouseArea{name, left, top, left + w, top + h, 0, 0};
}

TEST(MouseAreas, NewestAreaWinsAndEdgesAreHalfOpen) {
  InputState in;
  ASSERT_TRUE(add_mouse_area(in, area("big", 0, 0, 100, 100)));
  ASSERT_TRUE(add_mouse_area(in, area("small", 10, 10, 20, 20)));
  EXPECT_EQ(mouse_area_at(in, 15, 15)->name, "small");
  EXPECT_EQ(mouse_area_at(in, 30, 30)->name, "big");  // right and bottom are outside "small"
  // x = 100 is the right end of "big" (0 + 100), so it is already outside.
  EXPECT_EQ(mouse_area_at(in, 100, 5), nullptr);
  EXPECT_EQ(mouse_area_at(in, -1, -1), nullptr);

  // Removal takes the newest of equal names, case counts.
  ASSERT_TRUE(add_mouse_area(in, area("big", 50, 50, 10, 10)));
  // "BIG" matches no name because case counts, so all three areas stay.
  remove_mouse_area(in, "BIG");
  EXPECT_EQ(in.areas.size(), 3u);
  // The newest "big" (at 50,50) goes. The older one stays at index 0 and still covers 55,55.
  remove_mouse_area(in, "big");
  ASSERT_EQ(in.areas.size(), 2u);
  EXPECT_EQ(in.areas[0].left, 0);
  EXPECT_EQ(mouse_area_at(in, 55, 55)->name, "big");
}

TEST(MouseAreas, NamesAreCutAndTheTableHolds128) {
  InputState in;
  // The name has 32 characters; it is stored with 31, losing its last one.
  ASSERT_TRUE(add_mouse_area(in, area("abcdefghijklmnopqrstuvwxyz012345", 0, 0, 1, 1)));
  EXPECT_EQ(in.areas[0].name, "abcdefghijklmnopqrstuvwxyz01234");
  // With the first area, this fills the table to 128 entries, so the next add is refused.
  for (int i = 1; i < 128; ++i) ASSERT_TRUE(add_mouse_area(in, area("x", i, 0, 1, 1)));
  EXPECT_FALSE(add_mouse_area(in, area("full", 0, 0, 1, 1)));
  // A new level does not make room: the table is shared.
  push_area_level(in);
  EXPECT_FALSE(add_mouse_area(in, area("full", 0, 0, 1, 1)));
}

TEST(MouseAreas, LevelsPushPopAndTheirLimits) {
  InputState in;
  add_mouse_area(in, area("base", 0, 0, 10, 10));
  // After a push, areas of the level below no longer answer hit tests.
  push_area_level(in);
  EXPECT_EQ(mouse_area_at(in, 5, 5), nullptr);
  add_mouse_area(in, area("upper", 0, 0, 10, 10));
  EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "upper");
  remove_level_areas(in);  // only the current level's
  EXPECT_EQ(mouse_area_at(in, 5, 5), nullptr);
  add_mouse_area(in, area("upper", 0, 0, 10, 10));
  // The pop drops the re-added "upper" with its level, so only "base" is left and answers again.
  pop_area_level(in);
  EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "base");
  EXPECT_EQ(in.areas.size(), 1u);

  // A pop at the base level only removes the current areas.
  pop_area_level(in);
  EXPECT_TRUE(in.areas.empty());
  // The base index stays 0, so later areas belong to the base level.
  EXPECT_EQ(in.base, 0u);
  add_mouse_area(in, area("again", 0, 0, 10, 10));
  EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "again");

  // 32 levels are kept; a 33rd push is ignored and its level stays current.
  for (int level = 1; level <= 32; ++level) {
    push_area_level(in);
    add_mouse_area(in, area(("L" + std::to_string(level)).c_str(), 0, 0, 10, 10));
  }
  // One entry per push. The ignored 33rd push leaves "L32" on top.
  EXPECT_EQ(in.levels.size(), 32u);
  push_area_level(in);
  EXPECT_EQ(in.levels.size(), 32u);
  EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "L32");
  // Each pop drops one level's area and uncovers the area of the level below it.
  for (int level = 31; level >= 1; --level) {
    pop_area_level(in);
    EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "L" + std::to_string(level));
  }
  // The last pop reaches the base level, where "again" is still held.
  pop_area_level(in);
  EXPECT_EQ(mouse_area_at(in, 5, 5)->name, "again");
}

TEST(Pointer, ArrowColoursKeepTheKeyApart) {
  const struct {
    int darkest, brightest, key;
  } cases[] = {{0, 1, 2}, {0, 255, 1}, {1, 0, 0}, {1, 7, 2}, {5, 1, 0}, {5, 9, 1}, {3, 3, 1}};
  for (const auto& c : cases) {
    // Outline and fill always come back as given. The cases pin the key for ascending, descending
    // and equal pairs, and for a brightest value of 255.
    const ArrowColours colours = arrow_colours(c.darkest, c.brightest);
    EXPECT_EQ(colours.key, c.key) << c.darkest << " " << c.brightest;
    EXPECT_EQ(colours.outline, c.darkest);
    EXPECT_EQ(colours.fill, c.brightest);
  }
  // The arrow's shape: the outline closes the tip, the tail ends in two pixels.
  EXPECT_STREQ(kArrowRows[0], "o.........");
  // Row 9 is the widest checked row: fill between two outline pixels.
  EXPECT_STREQ(kArrowRows[9], "o########o");
  EXPECT_STREQ(kArrowRows[18], ".......oo.");
}

TEST(InputMessageBox, StylesAndResults) {
  namespace p = platform;
  // Styles 0 and 1 both give OK with the information icon. 2 gives OK/Cancel with a warning. 4 or
  // 8 alone gives Yes/No. 4 or 8 together with 2 (6, 10) gives Yes/No/Cancel, all with a question
  // icon.
  EXPECT_EQ(message_box_style_for(0), p::kMbOk | p::kMbIconInformation);
  EXPECT_EQ(message_box_style_for(2), p::kMbOkCancel | p::kMbIconWarning);
  EXPECT_EQ(message_box_style_for(4), p::kMbYesNo | p::kMbIconQuestion);
  EXPECT_EQ(message_box_style_for(8), p::kMbYesNo | p::kMbIconQuestion);
  EXPECT_EQ(message_box_style_for(6), p::kMbYesNoCancel | p::kMbIconQuestion);
  EXPECT_EQ(message_box_style_for(10), p::kMbYesNoCancel | p::kMbIconQuestion);
  EXPECT_EQ(message_box_style_for(1), p::kMbOk | p::kMbIconInformation);
  // The results use the same values 1, 2, 4 and 8 that the style numbers are built from.
  EXPECT_EQ(message_box_result(p::kIdOk), 1);
  EXPECT_EQ(message_box_result(p::kIdCancel), 2);
  EXPECT_EQ(message_box_result(p::kIdYes), 4);
  EXPECT_EQ(message_box_result(p::kIdNo), 8);
}

}  // namespace
}  // namespace glint::player
