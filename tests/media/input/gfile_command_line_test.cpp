/*
 * Checks GFileCommandLine, which reads switches written as a slash, a character and an optional
 * value, stores each value through its output pointer and takes the switch out of the line. Each
 * test builds a Switches from one command string and reads its fields back. The tests cover, in
 * turn, defaults, clamped and derived values, flag bits, rates and periods, gamma fractions, null
 * outputs and the length limit on the quoted text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orxutil/gfile.h"

namespace {

// Every output of GFileCommandLine, filled from one line.
struct Switches {
  // Writable, because the call edits the line in place; tests read it back to see which switches
  // were removed.
  char line[1024];
  // Each output starts at a sentinel (0xDEAD or -7), so a test can tell a value the call wrote
  // from one it left alone.
  uint32_t flags = 0xDEAD;
  int32_t read_num = -7, read_den = -7, out_num = -7, out_den = -7;
  int32_t median = -7, blur = -7, contrast = -7, brightness = -7;
  float gamma = -7;
  int32_t black = -7, width = -7, height = -7, x = -7, y = -7, canvas_w = -7, canvas_h = -7;
  int32_t first = -7, last = -7, per_palette = -7, palette_first = -7, palette_size = -7;
  int32_t dollar = -7, d = -7, t = -7;
  char text[256];

  explicit Switches(const std::string& command) {
    std::snprintf(line, sizeof line, "%s", command.c_str());
    // Filled with 'x' and no terminator, so a passing string check proves the call wrote a
    // terminated string.
    std::memset(text, 'x', sizeof text);
    GFileCommandLine(line, &flags, &read_num, &read_den, &out_num, &out_den, &median, &blur,
                     &contrast, &brightness, &gamma, &black, &width, &height, &x, &y, &canvas_w,
                     &canvas_h, &first, &last, &per_palette, &palette_first, &palette_size, &dollar,
                     &d, &t, text);
  }
};

TEST(GFileCommandLine, DefaultsOnALineWithoutSwitches) {
  Switches s("in.avi out.gnt");
  // With no switches the line comes back unchanged.
  EXPECT_STREQ(s.line, "in.avi out.gnt");
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.read_num, 0);
  EXPECT_EQ(s.read_den, 0);
  EXPECT_EQ(s.out_num, 0);
  EXPECT_EQ(s.out_den, 0);
  EXPECT_EQ(s.brightness, 100);
  EXPECT_EQ(s.gamma, 1.0f);
  EXPECT_EQ(s.per_palette, 65536);
  EXPECT_EQ(s.palette_size, 256);
  EXPECT_EQ(s.palette_first, 0);
  // These outputs default to 0, unlike brightness (100), gamma (1), per_palette (65536) and
  // palette_size (256) above.
  for (int32_t v : {s.median, s.blur, s.contrast, s.black, s.width, s.height, s.x, s.y, s.canvas_w,
                    s.canvas_h, s.first, s.last, s.dollar, s.d, s.t})
    EXPECT_EQ(v, 0);
  EXPECT_STREQ(s.text, "");
}

TEST(GFileCommandLine, PlainNumbersAndTheTextAreTakenOut) {
  // The quoted /& text contains "/S1", which must not count as a switch: first keeps 5 from /S5
  // and the text keeps "/S1" as written.
  Switches s(
      "a /S5 /E-3 /X-10 /Y7 /W320 /H200 /~1 /:4096 /{64 /[150 /}12 /$9 /D8 /T-2 "
      "/&\"My /S1 title\" b");
  EXPECT_EQ(s.first, 5);
  EXPECT_EQ(s.last, -3);
  EXPECT_EQ(s.x, -10);
  EXPECT_EQ(s.y, 7);
  EXPECT_EQ(s.canvas_w, 320);
  EXPECT_EQ(s.canvas_h, 200);
  EXPECT_EQ(s.median, 1);
  EXPECT_EQ(s.blur, 4096);
  EXPECT_EQ(s.contrast, 64);
  EXPECT_EQ(s.brightness, 150);
  EXPECT_EQ(s.black, 12);
  EXPECT_EQ(s.dollar, 9);
  EXPECT_EQ(s.d, 8);
  EXPECT_EQ(s.t, -2);
  EXPECT_STREQ(s.text, "My /S1 title");
  // Every switch is taken out, leaving only the plain words a and b.
  EXPECT_EQ(std::string(s.line).find('/'), std::string::npos) << s.line;
}

// The negative /( cases fit -1000 plus the value in thousandths: -0.5 gives -1000 - 500 = -1500.
// The palette start is cut to 256 minus the size (/I200 /Q100 gives 156) or centred when not given
// ((256 - 100) / 2 = 78). Sizes outside 1..256 and per_palette values outside 1..65536 fall back
// to the whole range.
TEST(GFileCommandLine, DerivedValues) {
  struct Case {
    const char* line;
    int32_t Switches::*field;
    int32_t expected;
  } cases[] = {
      {"/(-0.5 /)-1", &Switches::width, -1500},
      {"/(-0.5 /)-1", &Switches::height, -1},
      {"/(-2", &Switches::width, -3000},
      {"/(-1.5", &Switches::width, -2500},  // 1500 per mille
      {"/(640", &Switches::width, 640},
      {"/)0", &Switches::height, 0},
      {"/I200 /Q100", &Switches::palette_first, 156},
      {"/Q100", &Switches::palette_first, 78},
      {"/Q0", &Switches::palette_size, 256},
      {"/Q300", &Switches::palette_size, 256},
      {"/Q-5", &Switches::palette_size, 256},
      {"/Q236 /I10", &Switches::palette_first, 10},
      {"/I-4", &Switches::palette_first, 0},
      {"/U0", &Switches::per_palette, 65536},
      {"/U-1", &Switches::per_palette, 65536},
      {"/U65537", &Switches::per_palette, 65536},
      {"/U65536", &Switches::per_palette, 65536},
      {"/U30", &Switches::per_palette, 30},
  };
  for (const Case& c : cases) {
    Switches s(c.line);
    EXPECT_EQ(s.*c.field, c.expected) << c.line;
  }
}

// /; value 3 yields no deinterlace bits, while 9 combines the bits for 1 and 8; /R takes no value
// and may be written lower case.
TEST(GFileCommandLine, Flags) {
  struct Case {
    const char* line;
    uint32_t flags;
  } cases[] = {
      {"/Z1105", GFILE_ALPHA | GFILE_FILTER_TRIANGLE | 5},  // 0x4105
      {"/Z1", 1},
      {"/Z9", 1},
      {"/Z200", GFILE_FILTER_BOX},
      {"/Z1250", GFILE_ALPHA | GFILE_FILTER_BOX | 2},
      {"/Z2000", GFILE_ALPHA},
      {"/;1", GFILE_DEINTERLACE_1},
      {"/;2", GFILE_DEINTERLACE_2},
      {"/;8", GFILE_DEINTERLACE_BLEND},
      {"/;10", GFILE_DEINTERLACE_2 | GFILE_DEINTERLACE_BLEND},
      {"/;3", 0},
      {"/Z3 /;9", 3 | GFILE_DEINTERLACE_1 | GFILE_DEINTERLACE_BLEND},
      {"/Z1 /R", 1 | GFILE_REFINE_PALETTE},
      {"/R", GFILE_REFINE_PALETTE},
      {"/r /Z2", 2 | GFILE_REFINE_PALETTE},
  };
  for (const Case& c : cases) EXPECT_EQ(Switches(c.line).flags, c.flags) << c.line;
  // Pins the numeric value, so the test still holds if the named constants change.
  EXPECT_EQ(Switches("/Z1105").flags, 0x4105u);
}

// A positive /F is a rate, with ';' separating numerator and denominator. A negative /F is a
// period: up to 1500 it is in milliseconds (-1500 gives 1000/1500 = 2/3), and above 1500 it is in
// 10-microsecond units (-1501 gives 100000/1501).
TEST(GFileCommandLine, RatesAndPeriods) {
  struct Case {
    const char* line;
    int32_t num, den;
  } cases[] = {
      {"/F30;1.001", 30000, 1001},  // a rate stays as read
      {"/F15", 15, 1},
      {"/F-40", 25, 1},            // 40 ms
      {"/F-29.97", 100000, 2997},  // 29.97 ms
      {"/F-1500", 2, 3},           // still milliseconds
      {"/F-3333", 100000, 3333},   // 10-microsecond units
      {"/F-1501", 100000, 1501},
      {"/F-1.0000001", 1000, 1},  // too many decimals for 32 bits: near enough
  };
  for (const Case& c : cases) {
    Switches s(c.line);
    EXPECT_EQ(s.read_num, c.num) << c.line;
    EXPECT_EQ(s.read_den, c.den) << c.line;
    std::string output = c.line;
    // Changing F to A checks that the output rate switch is read the same way.
    output[1] = 'A';
    Switches a(output);
    EXPECT_EQ(a.out_num, c.num) << output;
    EXPECT_EQ(a.out_den, c.den) << output;
  }
}

TEST(GFileCommandLine, GammaIsAFraction) {
  EXPECT_FLOAT_EQ(Switches("/]2.2").gamma, 2.2f);
  EXPECT_FLOAT_EQ(Switches("/]1;3").gamma, 1.0f / 3);
  EXPECT_FLOAT_EQ(Switches("/]-0.45").gamma, -0.45f);
}

// A switch whose output pointer is null stays in the line; /Z and /; both go to flags, so both are
// removed.
TEST(GFileCommandLine, NullPointersLeaveTheirSwitches) {
  char line[] = "x /Z1105 /;1 /F-40 /A15 /S3 /(-2 /Q100 /I200 /&name /]2 /U5";
  uint32_t flags = 0;
  int32_t first = 0, palette_first = 0;
  GFileCommandLine(line, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &first, nullptr, nullptr, &palette_first, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(flags, 0x4105u | GFILE_DEINTERLACE_1);
  EXPECT_EQ(first, 3);
  // Without the size the palette is whole, and must start at 0.
  EXPECT_EQ(palette_first, 0);
  EXPECT_STREQ(line, "x   /F-40 /A15  /(-2 /Q100  /&name /]2 /U5");
  // A null line gives the defaults.
  int32_t brightness = 0;
  char text[256] = "old";
  GFileCommandLine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &brightness, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   text);
  EXPECT_EQ(brightness, 100);
  EXPECT_STREQ(text, "");
}

TEST(GFileCommandLine, TheTextIsCutToItsBuffer) {
  const std::string long_text(600, 'q');
  // The 600-character text is cut to 255 characters and its terminator. The whole switch is still
  // removed from the line, leaving " rest".
  Switches s("/&" + long_text + " rest");
  EXPECT_EQ(std::strlen(s.text), 255u);
  EXPECT_STREQ(s.line, " rest");
}

}  // namespace
