// `orx decode` of stills, the whole process: the PPM it writes holds exactly
// the pixels the standard tools decode, at widths where the vector loops
// (colour conversion, PPM rows) do whole groups, only a tail, or both.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The pixel bytes of a binary PPM (P6, maxval 255), "" when it is not one.
std::string ppm_pixels(const std::string& ppm, int& width, int& height) {
  size_t at = 0;
  auto number = [&]() {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    long value = 0;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])))
      value = value * 10 + (ppm[at++] - '0');
    return value;
  };
  if (ppm.compare(0, 2, "P6") != 0) return "";
  at = 2;
  width = int(number());
  height = int(number());
  if (number() != 255) return "";
  ++at;  // the one whitespace byte before the pixels
  if (at > ppm.size()) return "";
  return ppm.substr(at);
}

struct StillCase {
  const char* name;
  const char* file;
  const char* make;       // shell command, SRC the source PPM, OUT the file
  const char* reference;  // shell command writing a PPM of FILE to standard output
};

// 4:4:4 and 4:2:0 JPEG, progressive, and 24-bit BMP (bottom-up rows with
// padding).
constexpr StillCase kCases[] = {
    {"JPEG 4:4:4", "a.jpg", "cjpeg -sample 1x1 -quality 90 SRC > OUT",
     "djpeg -dct int -nosmooth -ppm FILE"},
    {"JPEG 4:2:0", "b.jpg", "cjpeg -quality 75 SRC > OUT", "djpeg -dct int -nosmooth -ppm FILE"},
    {"JPEG progressive 4:4:4", "c.jpg", "cjpeg -progressive -sample 1x1 SRC > OUT",
     "djpeg -dct int -nosmooth -ppm FILE"},
    {"BMP 24-bit", "d.bmp", "convert SRC -type TrueColor BMP3:OUT", "bmptopnm FILE 2>/dev/null"},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(OrxStillDecode, PpmHoldsTheReferencePixels) {
  REQUIRE_ORX();
  for (const char* tool : {"convert", "cjpeg", "djpeg", "bmptopnm"})
    if (!have(tool)) GTEST_SKIP() << tool << " missing";
  glint::test::TempDir dir;
  // 16 and 48 are whole vector groups; 7 only a tail; 53 both.
  for (const char* size : {"53x19", "16x9", "7x5", "48x2"}) {
    const std::string src = dir.file("src.ppm");
    ASSERT_EQ(std::system(("convert -seed 3 -size " + std::string(size) +
                           " plasma:fractal -depth 8 ppm:" + src)
                              .c_str()),
              0);
    for (const StillCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " " + size);
      const std::string file = dir.file(c.file);
      ASSERT_EQ(std::system(replace_all(replace_all(c.make, "SRC", src), "OUT", file).c_str()), 0);
      ASSERT_EQ(std::system((replace_all(c.reference, "FILE", file) + " > " + dir.file("want.ppm"))
                                .c_str()),
                0);
      const orx_test::ToolRun run = run_orx("decode " + file + " " + dir.file("out") + " --force");
      ASSERT_EQ(run.status, 0) << run.output;
      int want_width = 0, want_height = 0, width = 0, height = 0;
      const std::string want = ppm_pixels(dir.read("want.ppm"), want_width, want_height);
      const std::string got = ppm_pixels(dir.read("out/frame00001.ppm"), width, height);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(width, want_width);
      EXPECT_EQ(height, want_height);
      EXPECT_TRUE(got == want) << "the pixels differ";
    }
  }
}

}  // namespace
