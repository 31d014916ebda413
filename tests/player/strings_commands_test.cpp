// The string commands run as script lines: the documented cases, the
// blank set, and the bounds on widths, counts, positions and lengths.
#include <gtest/gtest.h>

#include <string>

#include "player/engine/command_table.h"
#include "script_runner.h"

namespace glint::player {
namespace {

using test::error_at;
using test::run_script_text;

struct StringCase {
  const char* script;  // lines before; the result is X
  std::string expected;
};

void expect_cases(std::initializer_list<StringCase> cases) {
  for (const StringCase& c : cases) {
    const test::ScriptRun run = run_script_text(c.script);
    EXPECT_EQ(run.error(), "") << c.script;
    EXPECT_EQ(run.var("X"), c.expected) << c.script;
  }
}

// The cases show that STRUCASE and STRLCASE change only the ASCII letters, so the byte E9 or C9
// stays as it is. They also show how STRADDBACKSLASH behaves: it trims blanks first, adds one
// backslash only when none ends the text, leaves "c:" bare, and turns an all-blank text into an
// empty result.
TEST(StringCommands, LengthCaseTrimAndBackslash) {
  expect_cases({
      {"STRLENGTH X \"abc\"", "3"},
      {"STRLENGTH X \"\"", "0"},
      {"STRUCASE X \"abc-Z\xE9\"", "ABC-Z\xE9"},  // ASCII letters only
      {"STRLCASE X \"ABC-z\xC9\"", "abc-z\xC9"},
      {"STRTRIM X \"  a b \t\"", "a b"},
      // Bytes from 0x80 up are blanks too.
      {"STRTRIM X \"\x81\xFF"
       "a\x80\"",
       "a"},
      {"STRADDBACKSLASH X \"c:\"", "c:"},
      {"STRADDBACKSLASH X \" dir \"", "dir\\"},
      {"STRADDBACKSLASH X \"dir\\\"", "dir\\"},
      {"STRADDBACKSLASH X \"  \"", ""},
  });
}

// STRISNUMERIC accepts an optional minus and one leading blank. A lone "-" counts as numeric, but
// two blanks, a decimal point or an empty text give 0. STRISLABEL ignores case and finds a label
// written before or after the command.
TEST(StringCommands, NumericAndLabelTests) {
  expect_cases({
      {"STRISNUMERIC X \"-12\"", "1"},
      {"STRISNUMERIC X \" 7\"", "1"},
      {"STRISNUMERIC X \"-\"", "1"},
      {"STRISNUMERIC X \"1.5\"", "0"},
      {"STRISNUMERIC X \"  7\"", "0"},
      {"STRISNUMERIC X \"\"", "0"},
      {"STRISLABEL X \"here\"\n:HERE\n", "1"},
      {":here\nSTRISLABEL X \"Here\"", "1"},
      {":here\nSTRISLABEL X \"there\"", "0"},
  });
}

// The number picks the matching mode. With 0, "B" is not found in "abcb", so the match is
// case-sensitive; 1 and -1 find it regardless of case. The result is the 1-based position of the
// first match, for example "b" in "abcb" gives 2, and it is 0 when there is no match or the needle
// is longer than the text.
TEST(StringCommands, Find) {
  expect_cases({
      {"STRFIND X 0 \"b\" \"abcb\"", "2"},
      {"STRFIND X 0 \"B\" \"abcb\"", "0"},
      {"STRFIND X 1 \"B\" \"abcb\"", "2"},
      {"STRFIND X -1 \"CB\" \"abcb\"", "3"},
      {"STRFIND X 0 \"x\" \"abc\"", "0"},
      {"STRFIND X 0 \"abcd\" \"abc\"", "0"},
  });
}

// Start is 1-based and a start below 1 counts as 1, so -4 and 0 both begin at "a". The count is
// cut to what remains, so 5 and 10 on "abcdef" give "ef", and 2147483647 on "abc" from 2 gives
// "bc" without overflowing. A start past the end or a negative count gives an empty result.
TEST(StringCommands, PieceClampsStartAndCount) {
  expect_cases({
      {"STRPIECE X 2 3 \"abcdef\"", "bcd"},
      {"STRPIECE X 5 10 \"abcdef\"", "ef"},
      {"STRPIECE X 0 2 \"abc\"", "ab"},
      {"STRPIECE X 6 1 \"abcdef\"", "f"},
      // Beyond the end the result is empty, which removes X.
      {"VARSET X old\nSTRPIECE X 9 1 \"abc\"", ""},
      {"VARSET X old\nSTRPIECE X 4 1 \"abc\"", ""},
      {"STRPIECE X -4 2 \"abc\"", "ab"},
      {"VARSET X old\nSTRPIECE X 2 -1 \"abc\"", ""},
      {"STRPIECE X 2 2147483647 \"abc\"", "bc"},
  });
}

// A width at or below the text length, or a negative one, leaves the text unchanged. Widths are
// capped at 767 bytes: "ab" plus 765 blanks, or 766 zeros plus "1".
TEST(StringCommands, PaddingStaysWithinALine) {
  expect_cases({
      {"STRLPADZERO X 3 \"7\"", "007"},
      {"STRLPAD X 2 \"abc\"", "abc"},
      {"STRLPAD X 5 \"ab\"", "   ab"},
      {"STRRPAD X 4 \"ab\"", "ab  "},
      {"STRLPAD X -3 \"ab\"", "ab"},
      {"STRRPAD X 100000 \"ab\"", "ab" + std::string(765, ' ')},
      {"STRLPADZERO X 2147483647 \"1\"", std::string(766, '0') + "1"},
  });
}

// Text that reads as a number is taken as a character code even when quoted, so "5" gives byte 5.
// Other text gives its first character, so "xy" repeats "x". The code keeps its low byte: 321 -
// 256 = 65, which is 'A'. A negative count removes X, and 5000 is capped at 767.
TEST(StringCommands, RepeatTakesACharacterOrACode) {
  expect_cases({
      {"STRREPEAT X \"-\" 3", "---"},
      {"STRREPEAT X 65 3", "AAA"},
      {"STRREPEAT X \"5\" 3", "\x05\x05\x05"},
      {"STRREPEAT X 321 1", "A"},  // the code's low byte
      {"STRREPEAT X \"xy\" 2", "xx"},
      {"STRREPEAT X 0 2", std::string(2, '\0')},
      {"VARSET X old\nSTRREPEAT X \"*\" -2", ""},
      {"STRREPEAT X \"*\" 5000", std::string(767, '*')},
  });
}

TEST(StringCommands, ResultsOfLongTextsAreCutToALine) {
  // L holds 700 "a", so "%L%%L%" substitutes to a 1400-byte parameter.
  const test::ScriptRun run = run_script_text(
      "STRREPEAT L \"a\" 700\n"
      "STRUCASE X \"%L%%L%\"\n"
      "STRLENGTH N \"%L%%L%\"\n"
      "STRADDBACKSLASH B \"%L%%L%\"\n");
  EXPECT_EQ(run.error(), "");
  // STRUCASE cuts its result to 767 bytes.
  EXPECT_EQ(run.var("X"), std::string(767, 'A'));
  EXPECT_EQ(run.var("N"), "1400");  // a count, not a text: nothing to cut
  const std::string b = run.var("B");
  // The added backslash falls inside the 767-byte limit, so it is still the last byte.
  ASSERT_EQ(b.size(), 767u);
  EXPECT_EQ(b.back(), '\\');
}

// Each STRFIRST moves the text of B up to the first separator into A and leaves the rest after
// that separator in B. Any character of the third parameter counts as a separator. When no
// separator remains, A takes all of B and B becomes empty.
TEST(StringCommands, FirstWalksAList) {
  const test::ScriptRun run = run_script_text(
      "VARSET B \"x,y;z\"\n"
      "STRFIRST A B \",;\"\nVARSET A1 \"%A%\"\nVARSET B1 \"%B%\"\n"
      "STRFIRST A B \",;\"\nVARSET A2 \"%A%\"\nVARSET B2 \"%B%\"\n"
      "STRFIRST A B \",;\"\n");
  EXPECT_EQ(run.error(), "");
  EXPECT_EQ(run.var("A1"), "x");
  EXPECT_EQ(run.var("B1"), "y;z");
  EXPECT_EQ(run.var("A2"), "y");
  EXPECT_EQ(run.var("B2"), "z");
  EXPECT_EQ(run.var("A"), "z");
  EXPECT_EQ(run.var("B"), "");

  // An empty entry, and a value longer than a line loses nothing.
  const test::ScriptRun parts = run_script_text(
      "VARSET B \",tail\"\nSTRFIRST A B \",\"\n"
      "STRREPEAT L \"a\" 700\nVARSET C \"%L%%L%,end\"\nSTRFIRST D C \",\"\n");
  // A leading comma yields an empty first entry.
  EXPECT_EQ(parts.var("A"), "");
  EXPECT_EQ(parts.var("B"), "tail");
  // D gets all 1400 bytes before the comma, not a 767-byte cut.
  EXPECT_EQ(parts.var("D").size(), 1400u);
  EXPECT_EQ(parts.var("C"), "end");
}

TEST(StringCommands, MissingParametersAreReported) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"STRLENGTH", " Needed a variable in command:\r\n    "},
      {"STRUCASE X", " Needed a parameter in command:\r\n    "},
      {"STRPIECE X a 1 \"abc\"", " Needed a number in command:\r\n    "},
      {"STRFIND X 0 \"a\"", " Needed a parameter in command:\r\n    "},
      {"STRREPEAT X \"\" 3", " Needed a non-empty parameter in command:\r\n    "},
      {"STRREPEAT X \"-\"", " Needed a number in command:\r\n    "},
      {"STRFIRST A", " Needed a variable in command:\r\n    "},
  };
  for (const auto& c : cases) {
    const test::ScriptRun run = run_script_text(c.line);
    // The detail is the command word, one blank and the parameters.
    const std::string line = c.line;
    // A line with no blank, such as "STRLENGTH", still shows in the detail as the command word
    // followed by a blank.
    const std::string detail = line.find(' ') == std::string::npos ? line + " " : line;
    EXPECT_EQ(run.error(), error_at(c.message + detail + "\r\n", 1)) << c.line;
  }
}

// Every table entry whose name starts with STR must have a real handler rather than
// command_not_available.
TEST(StringCommands, EveryStringCommandIsAvailable) {
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (kCommandNames[i].substr(0, 3) != "STR") continue;
    EXPECT_NE(command_table().handlers[i], &command_not_available) << kCommandNames[i];
  }
}

}  // namespace
}  // namespace glint::player
