// Damaged and hostile JPEG data: broken tables and scan parameters are
// refused with -43, impossible sides with -1, and data that ends early
// keeps what was decoded and fills the rest with grey.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "image/image_test_support.h"
#include "image/jpeg/jpeg.h"
#include "jpeg_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace {

using glint::test::Rgb;
using glint::test::TempDir;
using namespace jpeg_test;

// The n-th SOS marker (0xFF 0xDA can only be a marker: in coded data 0xFF is
// followed by 0 or a restart marker).
size_t nth_scan(const std::string& jpeg, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = jpeg.find("\xFF\xDA", i == 0 ? 0 : at + 2);
    if (at == std::string::npos) return at;
  }
  return at;
}

// Offset of the scan header's Ss byte.
size_t scan_tail(const std::string& jpeg, size_t sos) {
  return sos + 5 + 2 * size_t(uint8_t(jpeg[sos + 4]));
}

struct Damage {
  const char* name;
  bool progressive;  // applied to the progressive fixture
  std::function<void(std::string&)> apply;
  int expected;
};

int load_bytes(const TempDir& dir, const std::string& bytes, int w, int h, int bits) {
  dir.write("damaged.jpg", bytes);
  glint::test::Image image(w, h, bits);
  return loadjpg(dir.file("damaged.jpg").c_str(), image.get());
}

TEST(JpegDamage, BrokenTablesAndScansAreRefused) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 48, 40);
  ASSERT_TRUE(shell("cjpeg -sample 1x1 -outfile " + dir.file("b.jpg") + " " + src));
  ASSERT_TRUE(shell("cjpeg -progressive -outfile " + dir.file("p.jpg") + " " + src));
  const std::string baseline = read_file(dir.file("b.jpg"));
  const std::string progressive = read_file(dir.file("p.jpg"));
  const size_t dht = find_marker(baseline, 0xC4), dqt = find_marker(baseline, 0xDB),
               sof = find_marker(baseline, 0xC0);
  ASSERT_NE(dht, std::string::npos);
  ASSERT_NE(sof, std::string::npos);
  const size_t counts = dht + 5;  // the first table's 16 code counts

  const Damage damages[] = {
      {"more than 256 codes", false,
       [&](std::string& j) {
         for (int i = 0; i < 16; ++i) j[counts + i] = char(0x20);
       },
       ORX_IMAGE_JPEG_BAD},
      {"over-subscribed code", false,
       [&](std::string& j) {
         j[counts + 0] = 3;  // three codes of one bit
         j[counts + 2] = char(j[counts + 2] - 3);
       },
       ORX_IMAGE_JPEG_BAD},
      {"table class 2", false, [&](std::string& j) { j[dht + 4] = 0x20; }, ORX_IMAGE_JPEG_BAD},
      {"quantisation table 4", false, [&](std::string& j) { j[dqt + 4] = 0x04; },
       ORX_IMAGE_JPEG_BAD},
      {"segment length 1", false, [&](std::string& j) { j[dqt + 2] = 0, j[dqt + 3] = 1; },
       ORX_IMAGE_JPEG_BAD},
      {"segment length 0", false, [&](std::string& j) { j[dht + 2] = 0, j[dht + 3] = 0; },
       ORX_IMAGE_JPEG_BAD},
      {"segment past the end", false, [&](std::string& j) { j[dht + 2] = char(0xFF); },
       ORX_IMAGE_JPEG_BAD},
      {"Se 64", false, [&](std::string& j) { j[scan_tail(j, nth_scan(j, 0)) + 1] = 64; },
       ORX_IMAGE_JPEG_BAD},
      {"Ss 64", false, [&](std::string& j) { j[scan_tail(j, nth_scan(j, 0))] = 64; },
       ORX_IMAGE_JPEG_BAD},
      {"Al 14", false, [&](std::string& j) { j[scan_tail(j, nth_scan(j, 0)) + 2] = 0x0E; },
       ORX_IMAGE_JPEG_BAD},
      {"scan names an undefined component", false,
       [&](std::string& j) { j[nth_scan(j, 0) + 5] = 9; }, ORX_IMAGE_JPEG_BAD},
      {"scan names an undefined table", false,
       [&](std::string& j) { j[nth_scan(j, 0) + 6] = 0x33; }, ORX_IMAGE_JPEG_BAD},
      {"the same component twice in a scan", false,
       [&](std::string& j) { j[nth_scan(j, 0) + 7] = j[nth_scan(j, 0) + 5]; }, ORX_IMAGE_JPEG_BAD},
      {"18 blocks in an MCU", false, [&](std::string& j) { j[sof + 11] = 0x44; },
       ORX_IMAGE_JPEG_BAD},
      {"sampling factor 5", false, [&](std::string& j) { j[sof + 11] = 0x51; }, ORX_IMAGE_JPEG_BAD},
      {"five components", false, [&](std::string& j) { j[sof + 9] = 5; }, ORX_IMAGE_JPEG_BAD},
      {"two components", false, [&](std::string& j) { j[sof + 9] = 2; }, ORX_IMAGE_JPEG_BAD},
      {"12-bit samples", false, [&](std::string& j) { j[sof + 4] = 12; }, ORX_IMAGE_JPEG_BAD},
      {"width 0", false, [&](std::string& j) { j[sof + 7] = 0, j[sof + 8] = 0; },
       ORX_IMAGE_BAD_AREA},
      {"height 0", false, [&](std::string& j) { j[sof + 5] = 0, j[sof + 6] = 0; },
       ORX_IMAGE_BAD_AREA},
      {"width 40000", false, [&](std::string& j) { j[sof + 7] = char(0x9C), j[sof + 8] = 0x40; },
       ORX_IMAGE_BAD_AREA},
      // Progressive scans: the second scan of the default script is the
      // first AC band of one component (Ss 1, Se 5, Ah 0, Al 2).
      {"AC band with Ss after Se", true,
       [&](std::string& j) {
         const size_t t = scan_tail(j, nth_scan(j, 1));
         j[t] = 6, j[t + 1] = 5;
       },
       ORX_IMAGE_JPEG_BAD},
      {"AC band ending past 63", true,
       [&](std::string& j) { j[scan_tail(j, nth_scan(j, 1)) + 1] = 70; }, ORX_IMAGE_JPEG_BAD},
      {"DC scan with an AC end", true,
       [&](std::string& j) { j[scan_tail(j, nth_scan(j, 0)) + 1] = 5; }, ORX_IMAGE_JPEG_BAD},
      {"refinement that skips a bit", true,
       [&](std::string& j) { j[scan_tail(j, nth_scan(j, 1)) + 2] = 0x31; }, ORX_IMAGE_JPEG_BAD},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = damage.progressive ? progressive : baseline;
    damage.apply(bytes);
    EXPECT_EQ(load_bytes(dir, bytes, 48, 40, 24), damage.expected);
  }
  // The undamaged fixtures load.
  EXPECT_EQ(load_bytes(dir, baseline, 48, 40, 24), 0);
  EXPECT_EQ(load_bytes(dir, progressive, 48, 40, 24), 0);
}

// Data that ends early: the rows that were decoded match the reference, the
// rest is grey, and the load succeeds; the report says the data was short.
TEST(JpegDamage, TruncatedDataKeepsWhatWasDecoded) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 64, 64);
  for (const char* options : {"-baseline", "-progressive"}) {
    SCOPED_TRACE(options);
    const std::string file = dir.file("whole.jpg");
    ASSERT_TRUE(
        shell(std::string("cjpeg -sample 1x1 ") + options + " -outfile " + file + " " + src));
    const std::string whole = read_file(file);
    const Rgb reference = djpeg_reference(file);
    const std::string cut = whole.substr(0, whole.size() * 6 / 10);

    Rgb full, partial;
    const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(cut.data()), cut.size()};
    image::JpegDecodeRequest request;
    request.data = bytes;
    std::vector<uint8_t> pixels(64 * 64 * 3, 0xEE);
    image::JpegDestination out{pixels.data(), 64 * 3, 64, 64, image::JpegPixels::rgb};
    image::JpegDecodeReport report;
    ASSERT_EQ(image::jpeg_decode(request, out, &report), 0);
    EXPECT_TRUE(report.truncated);
    partial.width = partial.height = 64;
    partial.pixels = pixels;

    if (std::string(options) == "-baseline") {
      // The top MCU row is complete and exact; the last row is grey.
      int worst = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(partial.at(x, y)[c]) - reference.at(x, y)[c]));
      EXPECT_LE(worst, 2);
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(partial.at(x, 63)[c], 128) << x;
    } else {
      // Every pixel is written, and the early scans give a fair picture.
      for (uint8_t v : pixels) ASSERT_NE(v, 0xEE);
      EXPECT_GE(difference(partial, reference).psnr, 20.0);
    }
    // The file API loads it as a success.
    EXPECT_EQ(load_bytes(dir, cut, 64, 64, 24), 0);
    request.data = {reinterpret_cast<const uint8_t*>(whole.data()), whole.size()};
    ASSERT_EQ(image::jpeg_decode(request, out, &report), 0);
    EXPECT_FALSE(report.truncated);
  }
}

// Damage inside one restart interval greys that interval only: decoding
// picks up again at the next restart marker.
TEST(JpegDamage, DamagedRestartIntervalIsSkipped) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  TempDir dir;
  const std::string src = make_source(dir, 64, 64);
  const std::string file = dir.file("r.jpg");
  ASSERT_TRUE(shell("cjpeg -sample 1x1 -restart 1 -outfile " + file + " " + src));
  const Rgb reference = djpeg_reference(file);
  std::string bytes = read_file(file);
  // The data of the third interval (MCU row 2): between RST1 and RST2.
  const size_t rst1 = bytes.find("\xFF\xD1"), rst2 = bytes.find("\xFF\xD2");
  ASSERT_NE(rst1, std::string::npos);
  ASSERT_NE(rst2, std::string::npos);
  for (size_t i = rst1 + 2; i < rst2; ++i) bytes[i] = char(0xFE - (i & 1) * 0x13);
  dir.write("d.jpg", bytes);
  glint::test::Image image(64, 64, 24);
  EXPECT_EQ(loadjpg(dir.file("d.jpg").c_str(), image.get()), ORX_IMAGE_JPEG_BAD);
  int worst_before = 0, worst_after = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (y >= 16 && y < 24) continue;  // the damaged interval
      uint8_t rgb[3];
      glint::test::pixel_rgb(image.record, x, y, rgb);
      for (int c = 0; c < 3; ++c) {
        const int e = std::abs(int(rgb[c]) - reference.at(x, y)[c]);
        (y < 16 ? worst_before : worst_after) = std::max(y < 16 ? worst_before : worst_after, e);
      }
    }
  EXPECT_LE(worst_before, 2);
  EXPECT_LE(worst_after, 2);
}

// The TIFF reader's form: tables in a stream of their own, the picture in
// an abbreviated stream; the result equals the whole file's.
TEST(JpegDamage, SeparateTablesStreamDecodesLikeTheWholeFile) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("cjpeg");
  TempDir dir;
  const std::string src = make_source(dir, 33, 21);
  ASSERT_TRUE(shell("cjpeg -outfile " + dir.file("w.jpg") + " " + src));
  const std::string whole = read_file(dir.file("w.jpg"));
  // Move every DQT and DHT segment into the tables stream.
  std::string tables = "\xFF\xD8", data = "\xFF\xD8";
  size_t at = 2;
  while (at + 4 <= whole.size()) {
    const uint8_t m = uint8_t(whole[at + 1]);
    if (m == 0xDA) {
      data += whole.substr(at);
      break;
    }
    const size_t length = size_t(uint8_t(whole[at + 2])) << 8 | uint8_t(whole[at + 3]);
    (m == 0xDB || m == 0xC4 ? tables : data) += whole.substr(at, 2 + length);
    at += 2 + length;
  }
  tables += "\xFF\xD9";
  auto decode = [](const std::string& d, const std::string& t, image::JpegColour colour,
                   std::vector<uint8_t>& pixels) {
    image::JpegDecodeRequest request;
    request.data = {reinterpret_cast<const uint8_t*>(d.data()), d.size()};
    request.tables = {reinterpret_cast<const uint8_t*>(t.data()), t.size()};
    request.colour = colour;
    pixels.assign(33 * 21 * 3, 0);
    image::JpegDestination out{pixels.data(), 33 * 3, 33, 21, image::JpegPixels::rgb};
    return image::jpeg_decode(request, out);
  };
  std::vector<uint8_t> a, b, raw;
  ASSERT_EQ(decode(whole, "", image::JpegColour::automatic, a), 0);
  ASSERT_EQ(decode(data, tables, image::JpegColour::ycbcr, b), 0);
  EXPECT_EQ(a, b);
  // Without the tables the abbreviated stream names undefined tables.
  EXPECT_EQ(decode(data, "", image::JpegColour::automatic, b), ORX_IMAGE_JPEG_BAD);
  // No transform: the samples come out as coded (Y first), not as colour.
  ASSERT_EQ(decode(whole, "", image::JpegColour::none, raw), 0);
  EXPECT_NE(a, raw);
  // A tables stream may not hold a picture.
  EXPECT_EQ(decode(data, whole, image::JpegColour::ycbcr, b), ORX_IMAGE_JPEG_BAD);
}

}  // namespace
