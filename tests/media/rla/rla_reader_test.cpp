/*
 * Tests the RLA reader by writing byte strings built with the test builder to a temporary file,
 * opening them with rla_open and decoding them with rla_decode into a frame prefilled with a
 * marker, so pixels the decoder never wrote stay visible. Decoded gathers the open error, the
 * header info, rla_decode's result and the frame. The cases cover run lengths, row order, refused
 * headers, auxiliary letters and the panels they add, damaged or truncated scanlines, and a frame
 * buffer that is too small.
 */
#include "media/rla/rla_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/rla_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::block;
using test::channel;
using test::RlaFile;

// Every test frame starts filled with this marker, so a pixel still equal to it was never written
// by rla_decode.
constexpr uint32_t kUntouched = 0x5A5A5A5Au;

// Result of one open and decode; when rla_open fails, frame stays empty and clean stays false, so
// callers check error before calling at().
struct Decoded {
  RlaError error = RlaError::none;
  RlaInfo info;
  bool clean = false;
  std::vector<uint32_t> frame;  // frame_width x height, kUntouched where not written
  // Rows are frame_width wide, which counts any panels drawn to the right of the picture, not just
  // the picture width.
  uint32_t at(int x, int y) const { return frame[size_t(y) * info.frame_width + x]; }
};

// Rewrites image.rla in the given directory on each call, so a loop can reuse one directory for
// many decodes.
Decoded decode_in(const glint::test::TempDir& dir, const std::string& bytes,
                  const RlaLimits& limits = {}) {
  dir.write("image.rla", bytes);
  Decoded d;
  auto reader = rla_open(dir.file("image.rla"), d.info, d.error, limits);
  // The frame is sized only after a successful open, because its size comes from the header info.
  if (!reader) return d;
  d.frame.assign(size_t(d.info.frame_width) * d.info.height, kUntouched);
  d.clean = rla_decode(*reader, d.frame);
  return d;
}

Decoded decode(const std::string& bytes, const RlaLimits& limits = {}) {
  glint::test::TempDir dir;
  return decode_in(dir, bytes, limits);
}

// Opaque grey with the same value in red, green and blue; for example, grey(128) is 0xFF808080.
uint32_t grey(int g) { return 0xFF000000u | uint32_t(g) * 0x010101u; }

TEST(RlaReader, DecodesLiteralAndRepeatRunsOfEveryLength) {
  // 256 pixels: red is a 128-byte literal run then a 128-byte repeat run,
  // the longest of each; green and blue mix short runs of both kinds.
  RlaFile f;
  f.right = 255;
  // A negative count -n starts a literal run of n bytes, so -128 is followed by 128 literal red
  // values.
  std::string red(1, char(-128));
  for (int i = 0; i < 128; ++i) red += char(i * 2);
  // A count c of zero or more repeats the next byte c+1 times, so 127 gives 128 copies of 0xC3 for
  // pixels 128 to 255.
  red += char(127);
  red += char(0xC3);
  // Green runs: 2 literals (pixels 0 and 1), 1 copy of 7 (pixel 2), 127 of 0xEE (pixels 3 to 129)
  // and 126 of 0xEF (pixels 130 to 255), 256 in all.
  std::string green = std::string{char(-2), 9, 8} + std::string{char(0), 7} +
                      std::string{char(126), char(0xEE)} + std::string{char(125), char(0xEF)};
  // Blue runs: 1 literal, 128 copies of 2 and 127 copies of 3, again 256 pixels.
  std::string blue =
      std::string{char(-1), 1} + std::string{char(127), 2} + std::string{char(126), 3};
  f.scanlines = {block(red) + block(green) + block(blue) +
                 channel(std::vector<uint8_t>(256, 0x80))};
  const Decoded d = decode(f.bytes());
  ASSERT_EQ(d.error, RlaError::none);
  EXPECT_TRUE(d.clean);
  ASSERT_EQ(d.info.width, 256);
  ASSERT_EQ(d.info.height, 1);
  // Pixels pack matte, red, green and blue from the high byte down, so pixel 0 is matte 0x80, red
  // 0, green 9 and blue 1.
  EXPECT_EQ(d.at(0, 0), 0x80000901u);
  EXPECT_EQ(d.at(1, 0), 0x80020802u);
  EXPECT_EQ(d.at(2, 0), 0x80040702u);
  EXPECT_EQ(d.at(3, 0), 0x8006EE02u);
  EXPECT_EQ(d.at(127, 0), 0x80FEEE02u);
  EXPECT_EQ(d.at(128, 0), 0x80C3EE02u);  // first byte of the repeat run
  EXPECT_EQ(d.at(129, 0), 0x80C3EE03u);
  EXPECT_EQ(d.at(130, 0), 0x80C3EF03u);
  EXPECT_EQ(d.at(255, 0), 0x80C3EF03u);
}

TEST(RlaReader, RowsComeTopFirstWhicheverWayTheWindowRuns) {
  struct Case {
    const char* name;
    bool matte;
    bool top_down;  // window written with top < bottom: rows stored top first
    int left;
  };
  for (const Case c :
       {Case{"bottom-up", true, false, 0}, Case{"no matte", false, false, 0},
        Case{"top-down", true, true, 0}, Case{"negative origin", true, false, -20}}) {
    SCOPED_TRACE(c.name);
    test::RlaPicture p = test::make_picture(37, 9, c.matte);
    p.file.left += c.left;
    p.file.right += c.left;
    // With bottom below top, the file stores the bottom row first; the decoded frame must still
    // begin with the top row.
    p.file.bottom = -4;
    p.file.top = -4 + p.height - 1;
    // Swapping the window ends and reversing the stored rows describes the same picture stored top
    // row first.
    if (c.top_down) {
      std::swap(p.file.bottom, p.file.top);
      std::reverse(p.file.scanlines.begin(), p.file.scanlines.end());
    }
    const Decoded d = decode(p.file.bytes());
    ASSERT_EQ(d.error, RlaError::none);
    EXPECT_TRUE(d.clean);
    EXPECT_EQ(d.info.has_matte, c.matte);
    ASSERT_EQ(d.info.frame_width, 37);
    ASSERT_EQ(d.info.height, 9);
    EXPECT_EQ(d.frame, p.pixels);
  }
}

TEST(RlaReader, RefusesHeadersItCannotRead) {
  struct Case {
    const char* name;
    void (*change)(RlaFile&);
    RlaError error;
  };
  // Each case changes one field of an 8 x 4 picture; with right = left - 1 the width is 0.
  const Case cases[] = {
      {"four channels", [](RlaFile& f) { f.num_chan = 4; }, RlaError::not_rla},
      {"16-bit channels", [](RlaFile& f) { f.chan_bits = 16; }, RlaError::not_rla},
      {"no matte bits", [](RlaFile& f) { f.matte_bits = 0; }, RlaError::not_rla},
      {"revision 0", [](RlaFile& f) { f.revision = 0; }, RlaError::not_rla},
      {"revision -1", [](RlaFile& f) { f.revision = -1; }, RlaError::not_rla},
      {"revision -4", [](RlaFile& f) { f.revision = -4; }, RlaError::not_rla},
      {"negative mattes", [](RlaFile& f) { f.num_matte = -1; }, RlaError::not_rla},
      {"empty width", [](RlaFile& f) { f.right = f.left - 1; }, RlaError::bad_size},
      {"negative width", [](RlaFile& f) { f.right = f.left - 7; }, RlaError::bad_size},
      {"width 4097", [](RlaFile& f) { f.right = 4096; }, RlaError::bad_size},
      {"height 4097", [](RlaFile& f) { f.top = f.bottom + 4096; }, RlaError::bad_size},
      {"table past the end", [](RlaFile& f) { f.top += 1000; }, RlaError::bad_offsets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RlaPicture p = test::make_picture(8, 4);
    c.change(p.file);
    EXPECT_EQ(decode(p.file.bytes()).error, c.error);
  }
  // Revision -3 is read like -2.
  test::RlaPicture p = test::make_picture(8, 4);
  p.file.revision = -3;
  EXPECT_EQ(decode(p.file.bytes()).frame, p.pixels);

  // A file that ends after 739 header bytes is refused as not_rla.
  EXPECT_EQ(decode(p.file.header().substr(0, 739)).error, RlaError::not_rla);
  // The whole file is larger than max_file_bytes, so it is refused as too_large even though its
  // sides are within max_side.
  EXPECT_EQ(decode(p.file.bytes(), RlaLimits{.max_side = 4096, .max_file_bytes = 800}).error,
            RlaError::too_large);
  RlaInfo info;
  RlaError error;
  EXPECT_FALSE(rla_open("/nonexistent/image.rla", info, error));
  EXPECT_EQ(error, RlaError::cannot_read);
}

TEST(RlaReader, AuxiliaryLettersChooseThePanels) {
  struct Case {
    const char* text;
    uint32_t aux;
    int panels;
  };
  const Case cases[] = {
      {"rgb", 0, 0},
      {"rgb(E)", 1u << 1, 0},
      {"rgb(Z)", rla_aux_depth, 2},
      {"rgb(U)", rla_aux_uv, 2},  // u and v need two panels
      {"rgb(ZU)", rla_aux_depth | rla_aux_uv, 3},
      {"(N)", rla_aux_normal, 3},
      {"(ZEOUNM)", 0x201F, 3},
      {"rgb Z U", 0, 0},            // letters count only after '('
      {"(Z)U", rla_aux_depth, 2},   // and only up to ')'
      {"(zXZ)", rla_aux_depth, 2},  // other characters are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RlaFile f;
    f.chan_text = c.text;
    // The header is followed by four zero bytes that serve as a one-row offset table, so the open
    // succeeds; only the header info is checked.
    const Decoded d = decode(f.header() + std::string(4, '\0'));
    ASSERT_EQ(d.error, RlaError::none);
    EXPECT_EQ(d.info.aux_channels, c.aux);
    EXPECT_EQ(d.info.panels, c.panels);
    // The picture is one pixel wide, so the frame width is one column for the picture plus one for
    // each panel.
    EXPECT_EQ(d.info.frame_width, c.panels + 1);
  }
}

TEST(RlaReader, DrawsDepthUvAndNormalPanels) {
  // Four pixels. Depths: near, far, background, half-way (negative, as
  // renderers write them); an E block lies between Z and U and is skipped.
  const std::string depth = channel(test::be_floats({-2.0f, -10.0f, -1e30f, -6.0f}));
  const std::string effects = channel({1, 2, 3, 4});
  // Values come as (u, v) pairs for each pixel: (0, 1), (0.5, 0.25), (2, -1) and (NaN, 1); values
  // outside 0 to 1 are clamped and NaN gives 0.
  const std::string uv =
      channel(test::be_floats({0.0f, 1.0f, 0.5f, 0.25f, 2.0f, -1.0f, NAN, 1.0f}));
  {
    SCOPED_TRACE("Z, E and U");
    test::RlaPicture p = test::make_picture(4, 2, true, depth + effects + uv);
    p.file.chan_text = "rgb(ZEU)";
    const Decoded d = decode(p.file.bytes());
    ASSERT_EQ(d.info.panels, 3);
    EXPECT_TRUE(d.clean);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(d.at(0, y), p.pixels[size_t(y) * 4]);
      // The nearest depth (-2) gives 255, the farthest (-10) gives 1, the background value gives 0
      // and the midpoint -6 gives 128.
      const int depth_grey[] = {255, 1, 0, 128};
      // With a 4-pixel picture, panels sit at x 4 to 7 (depth), 8 to 11 (u) and 12 to 15 (v); 0.5
      // and 0.25 scale to 128 and 64.
      const int u[] = {0, 128, 255, 0}, v[] = {255, 64, 0, 255};
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(d.at(4 + x, y), grey(depth_grey[x])) << x;
        EXPECT_EQ(d.at(8 + x, y), grey(u[x])) << x;
        EXPECT_EQ(d.at(12 + x, y), grey(v[x])) << x;
      }
    }
  }
  {
    SCOPED_TRACE("Z alone: its second panel is cleared");
    test::RlaPicture p = test::make_picture(4, 1, true, depth);
    p.file.chan_text = "(Z)";
    const Decoded d = decode(p.file.bytes());
    ASSERT_EQ(d.info.frame_width, 12);
    EXPECT_EQ(d.at(4, 0), grey(255));
    // Opaque black with a zero colour fills the unused panel.
    for (int x = 8; x < 12; ++x) EXPECT_EQ(d.at(x, 0), 0xFF000000u);
  }
  {
    SCOPED_TRACE("U alone");
    test::RlaPicture p = test::make_picture(4, 1, true, uv);
    p.file.chan_text = "(U)";
    const Decoded d = decode(p.file.bytes());
    ASSERT_EQ(d.info.frame_width, 12);
    // Pixel 1 carries (0.5, 0.25): u is drawn in the first panel and v in the second.
    EXPECT_EQ(d.at(5, 0), grey(128));
    EXPECT_EQ(d.at(9, 0), grey(64));
  }
  {
    SCOPED_TRACE("N wins the panels; Z and U are skipped");
    // Fields 22-31, 12-21, 2-11: 0x3FF, 0x200, 0x001 -> 255, 128, 0.
    const uint32_t n = 0x3FFu << 22 | 0x200u << 12 | 0x001u << 2;
    std::vector<uint8_t> normal;
    for (int x = 0; x < 4; ++x)
      for (int s = 24; s >= 0; s -= 8) normal.push_back(uint8_t(n >> s));
    test::RlaPicture p = test::make_picture(4, 1, true, depth + uv + channel(normal));
    p.file.chan_text = "(ZUN)";
    const Decoded d = decode(p.file.bytes());
    ASSERT_EQ(d.info.frame_width, 16);
    EXPECT_TRUE(d.clean);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(d.at(4 + x, 0), grey(255));
      EXPECT_EQ(d.at(8 + x, 0), grey(128));
      EXPECT_EQ(d.at(12 + x, 0), grey(0));
    }
  }
}

TEST(RlaReader, DamagedScanlinesCostOnlyThemselves) {
  const test::RlaPicture good = test::make_picture(16, 6);
  const size_t table = RlaFile::kHeader;
  auto offset_of = [&](int file_row) { return table + size_t(file_row) * 4; };
  struct Case {
    const char* name;
    void (*damage)(std::string& bytes, size_t table_entry);
  };
  // Each case damages file row 2, which is picture row 3 (bottom-up).
  const Case cases[] = {
      {"offset past the end", [](std::string& b, size_t e) { b[e] = char(0x7F); }},
      {"offset into the header",
       [](std::string& b, size_t e) { b.replace(e, 4, std::string("\0\0\0\x10", 4)); }},
      {"block longer than the file",
       [](std::string& b, size_t e) {
         // Reads the damaged row's offset from the low two bytes of its big-endian table entry;
         // this small file has no larger offsets.
         const size_t at = (uint8_t(b[e + 2]) << 8) | uint8_t(b[e + 3]);
         b.replace(at, 2, "\xFF\xFF");  // red block claims 65535 bytes
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good.file.bytes();
    c.damage(bytes, offset_of(2));
    const Decoded d = decode(bytes);
    ASSERT_EQ(d.error, RlaError::none);
    // The damage is reported through clean, but the open still succeeds and every other row must
    // match the intact picture.
    EXPECT_FALSE(d.clean);
    for (int y = 0; y < 6; ++y) {
      if (y == 3) continue;
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(d.at(x, y), good.pixels[size_t(y) * 16 + x]) << x << "," << y;
    }
  }

  // A red run longer than the row is clipped to it; the row's other
  // channels and the next row are intact.
  RlaFile f;
  // A 4 x 2 picture; its first stored row is the bottom picture row.
  f.right = 3;
  f.top = 1;
  const std::string rest = channel({1, 2, 3, 4}) + channel({5, 6, 7, 8}) + channel({9, 9, 9, 9});
  // The repeat count 100 asks for 101 copies of 0xAB, but only the row's 4 pixels may be written.
  f.scanlines = {block(std::string{char(100), char(0xAB)}) + rest,
                 block(std::string{char(-4), 1, 2, 3}) + rest};  // literal run short of 4
  const Decoded d = decode(f.bytes());
  EXPECT_FALSE(d.clean);
  // Matte 9, red 0xAB from the clipped run, green 1 and blue 5 come from the other channels of the
  // same row.
  EXPECT_EQ(d.at(0, 1), 0x09AB0105u);
  EXPECT_EQ(d.at(3, 1), 0x09AB0408u);
  // The three literal red bytes that are present fill pixels 0 to 2.
  EXPECT_EQ(d.at(2, 0), 0x09030307u);
  EXPECT_EQ(d.at(3, 0), 0x095A0408u);  // the short red run left this red byte alone
}

TEST(RlaReader, TruncatedFilesKeepTheRowsBeforeTheCut) {
  const test::RlaPicture p = test::make_picture(12, 5, true, "");
  std::string bytes = p.file.bytes();
  // Every cut: no crash, and a cut inside the scanlines keeps whole rows.
  glint::test::TempDir dir;
  // Every prefix length is tried; a cut that still opens must decode with clean false.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const Decoded d = decode_in(dir, bytes.substr(0, cut));
    if (d.error != RlaError::none) continue;
    EXPECT_FALSE(d.clean);
  }
  // Rows are stored bottom first, so the last stored row is picture row 0, and cutting 3 bytes
  // into it leaves rows 1 to 4 whole.
  const size_t last_row_start = bytes.size() - p.file.scanlines.back().size();
  const Decoded d = decode(bytes.substr(0, last_row_start + 3));
  for (int y = 1; y < 5; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(d.at(x, y), p.pixels[size_t(y) * 12 + x]);
  EXPECT_EQ(d.at(11, 0), kUntouched);  // the cut row holds only its first bytes
}

TEST(RlaReader, RefusesAFrameBufferThatIsTooSmall) {
  const test::RlaPicture p = test::make_picture(4, 3);
  glint::test::TempDir dir;
  dir.write("a.rla", p.file.bytes());
  RlaInfo info;
  RlaError error;
  auto reader = rla_open(dir.file("a.rla"), info, error);
  ASSERT_TRUE(reader);
  // A 4 x 3 picture needs 12 pixels; with 11, rla_decode must refuse and leave every pixel
  // untouched.
  std::vector<uint32_t> frame(11, kUntouched);
  EXPECT_FALSE(rla_decode(*reader, frame));
  EXPECT_EQ(frame, std::vector<uint32_t>(11, kUntouched));
}

}  // namespace
}  // namespace media
