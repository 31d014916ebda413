// orx convert end to end: 8-bit stills through FLIC and back exactly,
// series names checked by ImageMagick, true colour into palette-only
// kinds, Glinter output, and outputs that are never replaced without a yes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orx_tool.h"
#include "orxutil/ogfile.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;
using orx_test::run_orx;
using orx_test::ToolRun;

// "command -v" exits 0 only when the shell finds the tool, so the system() result is 0 exactly
// when the tool is present; all its output is discarded.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Each index is (x/3 + y*5 + salt*17) % 40, so only the first 40 palette entries are used; for
// x=6, y=1, salt=2 that is (2+5+34)%40 = 1, and the salt makes each frame differ.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, int salt) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p[y * w + x] = uint8_t((x / 3 + y * 5 + salt * 17) % 40);
  return p;
}

std::vector<uint8_t> palette(int salt) {
  // 768 bytes hold 256 red, green, blue triples; only the first 40 are filled and the rest stay
  // black, which no pixel uses.
  std::vector<uint8_t> p(768, 0);
  for (int i = 0; i < 40; ++i) {
    // Red stays within a byte, at most 39*6 + 3 = 237 for the salts used, while blue wraps through
    // the & 0xFF mask.
    p[3 * i] = uint8_t(i * 6 + salt);
    p[3 * i + 1] = uint8_t(255 - i * 5);
    p[3 * i + 2] = uint8_t((i * 37) & 0xFF);
  }
  return p;
}

// Writes shot1.bmp ... shotN.bmp (8-bit) through the media output.
void write_stills(const TempDir& dir, uint32_t w, uint32_t h, int count) {
  // The numbering starts at 1 and stays below 10, so the one-character wildcard in shot?.bmp
  // matches every still.
  for (int i = 1; i <= count; ++i) {
    const std::string name = dir.file("shot" + std::to_string(i) + ".bmp");
    OGFile* o = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, w, h, w, nullptr, OGFILE_OVERWRITE,
                             OGFILE_FORMAT_8BIT);
    ASSERT_NE(o, nullptr);
    OGFilePut(o, picture(w, h, i).data(), palette(i).data());
    // A close result greater than 0 is taken as a successful write; without this check a failed
    // still would only show up later in the comparison.
    ASSERT_GT(OGFileClose(o), 0u);
  }
}

// The picture of an 8-bit BMP as colours (red, green, blue per pixel).
std::vector<uint8_t> colours_of(const std::string& bmp, uint32_t w, uint32_t h) {
  // The pictures are compared as colours rather than indices, so a round trip that reorders the
  // palette still counts as exact.
  ImageRecord image{};
  std::vector<uint8_t> out;
  // On a failed allocation the vector comes back empty, which the caller asserts against, so a bad
  // load cannot pass as two equal empty results.
  if (allocimage(&image, int32_t(w), int32_t(h), 8) != 0) return out;
  if (loadbmp(bmp.c_str(), &image) == 0) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // BMP rows are stored bottom up, hence h - 1 - y, and the palette entries are 4 bytes wide
        // in blue, green, red order, which the insert turns into red, green, blue.
        const uint8_t* entry = image.palette + 4 * image.pixels[(h - 1 - y) * image.pitch + x];
        out.insert(out.end(), {entry[2], entry[1], entry[0]});
      }
  }
  freeimage(&image);
  return out;
}

TEST(OrxConvert, EightBitStillsThroughFlicAndBackExactly) {
  REQUIRE_ORX();
  TempDir dir;
  const uint32_t w = 24, h = 10;
  write_stills(dir, w, h, 3);
  // The quotes hand the pattern shot?.bmp to orx unexpanded, so orx gathers the series itself.
  ToolRun run = run_orx("convert '" + dir.file("shot?.bmp") + "' " + dir.file("clip.flc"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("3 frames, 24 x 10"), std::string::npos) << run.output;
  run = run_orx("convert " + dir.file("clip.flc") + " " + dir.file("back.bmp"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (int i = 1; i <= 3; ++i) {
    const auto expected = colours_of(dir.file("shot" + std::to_string(i) + ".bmp"), w, h);
    // The sources are numbered from 1 but the series orx writes from 0, hence back(i - 1).
    const auto got = colours_of(dir.file("back" + std::to_string(i - 1) + ".bmp"), w, h);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected) << "frame " << i;
  }
  // The exact comparison has already run, so a missing ImageMagick only skips the outside check
  // that each BMP is readable.
  if (!have("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  for (int i = 0; i < 3; ++i) {
    const std::string file = dir.file("back" + std::to_string(i) + ".bmp");
    EXPECT_EQ(std::system(("identify " + file + " >/dev/null 2>&1").c_str()), 0) << file;
  }
}

TEST(OrxConvert, TrueColourIntoPaletteKindsAndGlinter) {
  REQUIRE_ORX();
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  // Rolling one gradient by 5 and 10 pixels makes the two frames differ, and the PNG24 prefix
  // forces true-colour files, which the palette-only outputs then have to reduce.
  for (int i = 1; i <= 2; ++i)
    ASSERT_EQ(std::system(("convert -size 30x18 gradient:red-blue -roll +" + std::to_string(i * 5) +
                           "+0 PNG24:" + dir.file("c" + std::to_string(i) + ".png"))
                              .c_str()),
              0);
  // GIF and PCX take palettes only: the frames go through the best palette.
  ToolRun run = run_orx("convert '" + dir.file("c?.png") + "' " + dir.file("g.gif"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(
      std::system(
          ("identify " + dir.file("g0.gif") + " " + dir.file("g1.gif") + " >/dev/null").c_str()),
      0);
  // One animated GIF instead of the series, with its loop count.
  run =
      run_orx("convert '" + dir.file("c?.png") + "' " + dir.file("a.gif") + " --animate --loop 3");
  ASSERT_EQ(run.status, 0) << run.output;
  GifAnimationInfo animation{};
  ASSERT_EQ(gifanimationinfo(dir.file("a.gif").c_str(), &animation), 0);
  EXPECT_EQ(animation.images, 2);
  EXPECT_EQ(animation.loop_count, 3);
  // A Glinter animation: the canvas grows to multiples of 4.
  run = run_orx("convert '" + dir.file("c?.png") + "' " + dir.file("g.gnt") + " /F10");
  ASSERT_EQ(run.status, 0) << run.output;
  run = run_orx("info " + dir.file("g.gnt"));
  EXPECT_NE(run.output.find("kind: Glinter"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("width: 32"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("height: 20"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frames: 2"), std::string::npos) << run.output;
  // Depths a format cannot hold, and kinds nobody writes, are usage errors.
  run = run_orx("convert " + dir.file("c1.png") + " " + dir.file("x.pcx") + " --bits 24");
  // Only a non-zero status is required here; the exact usage status 2 is required only for the
  // unknown extension and the wrong compression.
  EXPECT_NE(run.status, 0);
  run = run_orx("convert " + dir.file("c1.png") + " " + dir.file("x.xyz"));
  EXPECT_EQ(run.status, 2) << run.output;
  run = run_orx("convert " + dir.file("c1.png") + " " + dir.file("x.bmp") + " --compress zip");
  EXPECT_EQ(run.status, 2) << run.output;
}

TEST(OrxConvert, MotionJpegAviBothWays) {
  REQUIRE_ORX();
  TempDir dir;
  const uint32_t w = 48, h = 32;
  // Smooth true-colour pictures, as photographs are.
  for (int i = 1; i <= 3; ++i) {
    // Four bytes per pixel, of which only the first three are set; the fourth stays 0.
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &frame[(size_t(y) * w + x) * 4];
        // Every channel stays within a byte: at x = 47, y = 31, i = 3 the values are 40+141+30 =
        // 211, 60+124 = 184 and 200-47-31 = 122, so nothing wraps and the pictures stay smooth.
        p[0] = uint8_t(40 + x * 3 + i * 10), p[1] = uint8_t(60 + y * 4),
        p[2] = uint8_t(200 - x - y);
      }
    OGFile* o = OGFileCreate(nullptr, dir.file("shot" + std::to_string(i) + ".bmp").c_str(), 1, 15,
                             1, w, h, w, nullptr, OGFILE_OVERWRITE, 0);
    ASSERT_NE(o, nullptr);
    OGFilePut(o, frame.data(), nullptr);
    ASSERT_GT(OGFileClose(o), 0u);
  }
  ToolRun run = run_orx("convert '" + dir.file("shot?.bmp") + "' " + dir.file("m.avi") +
                        " --codec mjpeg --quality 95");
  ASSERT_EQ(run.status, 0) << run.output;
  // Read back by our own reader: every frame near its source picture.
  run = run_orx("decode " + dir.file("m.avi") + " " + dir.file("frames"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (int i = 1; i <= 3; ++i) {
    ImageRecord image{};
    ASSERT_EQ(allocimage(&image, int32_t(w), int32_t(h), 24), 0);
    ASSERT_EQ(loadbmp(dir.file("shot" + std::to_string(i) + ".bmp").c_str(), &image), 0);
    std::vector<uint8_t> source;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The 24-bit BMP is read bottom up, three bytes per pixel, and reversed to red, green,
        // blue to match the byte order of the decoded PPM frames.
        const uint8_t* p = image.pixels + (h - 1 - y) * image.pitch + 3 * x;
        source.insert(source.end(), {p[2], p[1], p[0]});
      }
    freeimage(&image);
    // Appending i to frame0000 gives frame00001 to frame00003, which only holds while i is a
    // single digit.
    const std::string ppm = dir.read("frames/frame0000" + std::to_string(i) + ".ppm");
    ASSERT_GT(ppm.size(), source.size());
    // The PPM header's length is not fixed, so the pixels are taken as the last w*h*3 bytes of the
    // file.
    const std::string pixels = ppm.substr(ppm.size() - source.size());
    double squares = 0;
    for (size_t k = 0; k < source.size(); ++k) {
      const double d = double(uint8_t(pixels[k])) - source[k];
      squares += d * d;
    }
    // This is 10·log10(255² / mean squared error); max(squares, 1.0) avoids dividing by zero when
    // the frames are identical, and 35 dB means a mean squared error below about 20.6.
    const double psnr =
        10 * std::log10(255.0 * 255.0 * double(source.size()) / std::max(squares, 1.0));
    EXPECT_GT(psnr, 35.0) << "frame " << i;
  }
  // And by GStreamer's JPEG decoder (the good plugins), frame for frame.
  if (!have("gst-launch-1.0")) return;
  EXPECT_EQ(std::system(("gst-launch-1.0 -q filesrc location=" + dir.file("m.avi") +
                         " ! avidemux ! jpegdec ! videoconvert ! video/x-raw,format=RGB ! "
                         "filesink location=" +
                         dir.file("m.rgb") + " >/dev/null 2>&1")
                            .c_str()),
            0);
  // Three decoded frames of 48 x 32 RGB pixels make 3*48*32*3 = 13824 bytes; any frame that
  // GStreamer drops or cannot decode changes the size.
  EXPECT_EQ(dir.read("m.rgb").size(), size_t(3) * w * h * 3);
}

TEST(OrxConvert, ExistingOutputNeedsForce) {
  REQUIRE_ORX();
  TempDir dir;
  write_stills(dir, 8, 4, 1);
  dir.write("taken.flc", "precious");
  // Without --force or -y the run must fail with status 1 and leave the planted content untouched.
  ToolRun run = run_orx("convert " + dir.file("shot1.bmp") + " " + dir.file("taken.flc"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("exists"), std::string::npos) << run.output;
  EXPECT_EQ(dir.read("taken.flc"), "precious");
  run = run_orx("convert " + dir.file("shot1.bmp") + " " + dir.file("taken.flc") + " -y");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(dir.read("taken.flc"), "precious");
  // The input is never the output.
  run = run_orx("convert " + dir.file("shot1.bmp") + " " + dir.file("shot1.bmp") + " --force");
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(dir.read("shot1.bmp").empty());
}

TEST(OrxConvert, SoundGoesAlongIntoGlinterAndOutAsWav) {
  REQUIRE_ORX();
  TempDir dir;
  const std::string chime = std::string(GLINT_SOURCE_DIR) + "/examples/demo_chime.gnt";
  ToolRun run = run_orx("convert " + chime + " " + dir.file("chime.wav"));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string wav = dir.read("chime.wav");
  // More than the 44 header bytes means some sound data was written; the later checks read the
  // data size at bytes 40 to 43 and the samples from byte 44 on, a layout with no other chunks.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Through a new Glinter file (compressed track) and back: the same sound.
  run = run_orx("convert " + chime + " " + dir.file("again.gnt"));
  ASSERT_EQ(run.status, 0) << run.output;
  run = run_orx("info " + dir.file("again.gnt"));
  EXPECT_NE(run.output.find("track 0: 11025 Hz, 8-bit, mono"), std::string::npos) << run.output;
  run = run_orx("convert " + dir.file("again.gnt") + " " + dir.file("again.wav"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Byte-for-byte equality shows that the compressed track in the new Glinter file gives back
  // exactly the same samples.
  EXPECT_EQ(dir.read("again.wav"), wav);
  // An AVI carries the pictures and the same PCM (read back by GStreamer).
  run = run_orx("convert " + chime + " " + dir.file("chime.avi"));
  ASSERT_EQ(run.status, 0) << run.output;
  if (have("gst-launch-1.0")) {
    ASSERT_EQ(std::system(("gst-launch-1.0 -q filesrc location=" + dir.file("chime.avi") +
                           " ! avidemux ! audio/x-raw ! filesink location=" + dir.file("pcm.raw") +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    // The data chunk's own size: an odd one is followed by a pad byte.
    const size_t data_bytes = uint8_t(wav[40]) | size_t(uint8_t(wav[41])) << 8 |
                              size_t(uint8_t(wav[42])) << 16 | size_t(uint8_t(wav[43])) << 24;
    EXPECT_EQ(dir.read("pcm.raw"), wav.substr(44, data_bytes));
  }
  // orx decode of that AVI writes the frames and the sound.
  run = run_orx("decode " + dir.file("chime.avi") + " " + dir.file("frames"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(dir.read("frames/sound.wav"), wav);
  // A QuickTime movie's sound track (GStreamer's muxer) comes out as it went in.
  if (have("gst-launch-1.0")) {
    // The && runs the demux only after the MOV has been written; the demuxed raw samples are the
    // reference that orx's WAV output must match after its 44-byte header.
    ASSERT_EQ(std::system(("gst-launch-1.0 -q audiotestsrc num-buffers=8 ! "
                           "audio/x-raw,format=S16LE,rate=22050,channels=1 ! qtmux ! filesink "
                           "location=" +
                           dir.file("t.mov") +
                           " >/dev/null 2>&1 && "
                           "gst-launch-1.0 -q filesrc location=" +
                           dir.file("t.mov") + " ! qtdemux ! audio/x-raw ! filesink location=" +
                           dir.file("t.raw") + " >/dev/null 2>&1")
                              .c_str()),
              0);
    run = run_orx("convert " + dir.file("t.mov") + " " + dir.file("t.wav"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(dir.read("t.wav").substr(44), dir.read("t.raw"));
  }
  // Sound without pictures goes into a movie whole, under black frames.
  run = run_orx("info " + dir.file("chime.wav"));
  EXPECT_NE(run.output.find("Sound-only"), std::string::npos) << run.output;
  // The WAV has no pictures, so the AVI gets black frames, and decoding it must give back the
  // whole sound unchanged.
  run = run_orx("convert " + dir.file("chime.wav") + " " + dir.file("only.avi"));
  ASSERT_EQ(run.status, 0) << run.output;
  run = run_orx("decode " + dir.file("only.avi") + " " + dir.file("only"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(dir.read("only/sound.wav"), wav);
  // A still has no sound to write.
  run = run_orx("convert " + dir.file("again.gnt") + " " + dir.file("x.bmp"));
  EXPECT_EQ(run.status, 0) << run.output;
  run = run_orx("convert " + dir.file("x01.bmp") + " " + dir.file("x.wav"));
  // x01.bmp is one of the stills written from again.gnt; with no sound in it, a WAV output fails
  // with status 1.
  EXPECT_EQ(run.status, 1) << run.output;
}

}  // namespace
