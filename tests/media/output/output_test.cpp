// The media output: kinds from names and depths, the numbered names of a
// series, frames copied by the caller's pitch into each kind, the sound
// amount, and outputs that fail or are abandoned leaving nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/png/png.h"
#include "orxutil/ogfile.h"
#include "orxutil/sfile.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;

// A function-local static, so that the plain callback record can append to it. Each check clears
// it first.
std::vector<std::pair<std::string, uint32_t>>& messages() {
  static std::vector<std::pair<std::string, uint32_t>> list;
  return list;
}
// Matches the library's message callback. A null text is stored as "(null)" so that it can still
// be compared.
uint8_t record(const char* text, uint32_t kind) {
  messages().emplace_back(text ? text : "(null)", kind);
  return 0;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A recognisable 8-bit frame: index = (x * 7 + y * 3 + salt) % 256, stored
// with `pitch` bytes a row and the padding filled with 0xEE.
std::vector<uint8_t> frame8(uint32_t w, uint32_t h, uint32_t pitch, int salt) {
  // Padding bytes hold 0xEE, so any padding copied into an output shows up as a wrong pixel. With
  // w = 13 and pitch = 20, each row has 7 padding bytes.
  std::vector<uint8_t> f(size_t(pitch) * h, 0xEE);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) f[size_t(y) * pitch + x] = uint8_t(x * 7 + y * 3 + salt);
  return f;
}
// Entry i is (i, 255 - i, i*5 mod 256), so entry 10 is 10, 245, 50, the values checked in the BMP
// test.
std::vector<uint8_t> ramp_palette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t(i * 5);
  }
  return p;
}

// The digit count follows the highest index. 250 frames take 3 digits, 50 take 2 (index 7 becomes
// "07"), 5 take 1 and 12000 take 5. The number goes before the last extension and keeps its case.
// A single frame, an AVI, and a FLIC (given .flc when the name has no extension) keep one name.
TEST(OGFileNames, SeriesPatternsAndSingleFiles) {
  struct Case {
    const char* name;
    uint32_t frames;
    uint32_t index;
    const char* expected;
  } cases[] = {
      {"out.bmp", 250, 0, "out000.bmp"},  {"out.bmp", 250, 249, "out249.bmp"},
      {"out.bmp", 1, 0, "out.bmp"},       {"a.b.tga", 50, 7, "a.b07.tga"},
      {"x.PNG", 5, 3, "x3.PNG"},          {"clip.tga.TGA", 12000, 42, "clip.tga00042.TGA"},
      {"100%.bmp", 12, 3, "100%03.bmp"},  {"anim", 40, 3, "anim.flc"},
      {"movie.avi", 900, 5, "movie.avi"},
  };
  for (const Case& c : cases) {
    char out[64];
    // The name without an extension maps to a FLIC only for 8-bit frames; for true colour it is
    // refused.
    const uint32_t format = std::strcmp(c.name, "anim") == 0 ? OGFILE_FORMAT_8BIT : 0;
    ASSERT_EQ(OGFileOutputName(c.name, c.frames, format, c.index, out, sizeof out), 1) << c.name;
    EXPECT_STREQ(out, c.expected) << c.name;
  }
  // "out0.bmp" needs 9 bytes with its terminator, so a 4-byte buffer gives 0.
  char small[4];
  EXPECT_EQ(OGFileOutputName("out.bmp", 2, 0, 0, small, sizeof small), 0);
  EXPECT_EQ(OGFileOutputName("out.gif", 2, 0, 0, small, sizeof small), 0);  // true-colour GIF
}

// Extensions match in any case. A TGA from 8-bit frames is written at 24 bits, while BMP, GIF,
// FLIC, JPEG and TIFF keep 8. GIF, PCX and the extension-less name refuse true colour, and an
// unknown extension is refused at any depth.
TEST(OGFileCreate, KindsByExtensionAndDepth) {
  TempDir dir;
  struct Case {
    const char* name;
    uint32_t format;
    int kind;  // -1 refused
    uint32_t bits;
  } cases[] = {
      {"a.flc", OGFILE_FORMAT_8BIT, OGFILE_KIND_FLIC, 8},
      {"a", OGFILE_FORMAT_8BIT, OGFILE_KIND_FLIC, 8},
      {"a", 0, -1, 0},
      {"a.gif", 0, -1, 0},
      {"a.GIF", OGFILE_FORMAT_8BIT, OGFILE_KIND_GIF, 8},
      {"a.pcx", 0, -1, 0},
      {"a.tga", OGFILE_FORMAT_8BIT, OGFILE_KIND_TGA, 24},
      {"a.bmp", 0, OGFILE_KIND_BMP, 24},
      {"a.bmp", OGFILE_FORMAT_8BIT, OGFILE_KIND_BMP, 8},
      {"a.Png", 0, OGFILE_KIND_PNG, 24},
      {"a.xyz", OGFILE_FORMAT_8BIT, -1, 0},
      {"a.tiff", 0, OGFILE_KIND_TIFF, 24},
      {"a.jpg", 0, OGFILE_KIND_JPEG, 24},
      {"a.JPEG", OGFILE_FORMAT_8BIT, OGFILE_KIND_JPEG, 8},
      {"a.TIF", OGFILE_FORMAT_8BIT, OGFILE_KIND_TIFF, 8},
  };
  for (const Case& c : cases) {
    messages().clear();
    // 3 frames at 15/1 frames per second, 16 x 8 pixels with a pitch of 16.
    OGFile* o = OGFileCreate(nullptr, dir.file(c.name).c_str(), 3, 15, 1, 16, 8, 16, record,
                             OGFILE_OVERWRITE, c.format);
    if (c.kind < 0) {
      EXPECT_EQ(o, nullptr) << c.name;
      // A refusal reports exactly one message, with the error status.
      ASSERT_EQ(messages().size(), 1u) << c.name;
      EXPECT_EQ(messages()[0].first, "Unsupported output file type or color depth.");
      EXPECT_EQ(messages()[0].second, uint32_t(GFILE_STATUS_ERROR));
      continue;
    }
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_EQ(o->kind, uint32_t(c.kind)) << c.name;
    EXPECT_EQ(o->output_bits, c.bits) << c.name;
    OGFileAbandon(o);
  }
  // A dialog-style caller is not told about an unsupported kind.
  messages().clear();
  // With OGFILE_ASK_IN_DIALOG the create is still refused, but nothing reaches record.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("b.gif").c_str(), 1, 15, 1, 8, 8, 8, record,
                         OGFILE_ASK_IN_DIALOG | OGFILE_OVERWRITE, 0),
            nullptr);
  EXPECT_TRUE(messages().empty());
  // Rows shorter than a frame, no rate, no size: refused before anything is written.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("c.bmp").c_str(), 1, 15, 1, 16, 8, 15, record, 2, 0),
            nullptr);
  // Rate numerator 0.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("c.bmp").c_str(), 1, 0, 1, 16, 8, 16, record, 2, 0),
            nullptr);
  // Width 0.
  EXPECT_EQ(OGFileCreate(nullptr, dir.file("c.bmp").c_str(), 1, 15, 1, 0, 8, 16, record, 2, 0),
            nullptr);
}

TEST(OGFileSeries, EightBitFramesByPitchIntoBmpFiles) {
  TempDir dir;
  const uint32_t w = 13, h = 5, pitch = 20;
  const auto palette = ramp_palette();
  OGFile* o = OGFileCreate(nullptr, dir.file("shot.bmp").c_str(), 12, 15, 1, w, h, pitch, record,
                           OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(o, nullptr);
  // 12 frames need two digits, so o->name holds the printf pattern, not a file name.
  EXPECT_EQ(std::string(o->name), dir.file("shot%02i.bmp"));
  for (int i = 0; i < 3; ++i) OGFilePut(o, frame8(w, h, pitch, i).data(), palette.data());
  EXPECT_EQ(o->error, 0u);
  EXPECT_EQ(o->frames_written, 3u);
  EXPECT_EQ(std::string(o->first_image_name), dir.file("shot00.bmp"));
  // The description names the files actually written, not all 12 that were announced.
  EXPECT_STREQ(o->description, "shot00.bmp to shot02.bmp");
  // Close returns the total bytes of all files. The three BMPs share size and palette, so each has
  // the size of the first.
  const uint64_t expected = dir.read("shot00.bmp").size() * 3;
  EXPECT_EQ(OGFileClose(o), expected);
  // Every pixel and palette entry as given, the padding never read.
  for (int i = 0; i < 3; ++i) {
    ImageRecord image{};
    ASSERT_EQ(allocimage(&image, w, h, 8), 0);
    // The "shot0" prefix fits only the first ten indices.
    ASSERT_EQ(loadbmp(dir.file("shot0" + std::to_string(i) + ".bmp").c_str(), &image), 0);
    const auto f = frame8(w, h, pitch, i);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(image.pixels[(h - 1 - y) * image.pitch + x], f[y * pitch + x])
            << i << " " << x << "," << y;
    // Loaded palette entries take 4 bytes in blue, green, red order, so entry 10 has red 10 at
    // offset 2 and green 245 at offset 1.
    EXPECT_EQ(image.palette[4 * 10 + 2], 10);   // red
    EXPECT_EQ(image.palette[4 * 10 + 1], 245);  // green
    freeimage(&image);
  }
  // Only 3 of the 12 announced frames came, and no further file exists.
  EXPECT_FALSE(exists(dir.file("shot03.bmp")));
}

TEST(OGFileSeries, TrueColourAndPaletteColoursIntoTga) {
  TempDir dir;
  const uint32_t w = 6, h = 4, pitch = 8;
  // True-colour frames take 4 bytes a pixel. Bytes past the width and the fourth byte of each
  // pixel hold 0x77.
  std::vector<uint8_t> frame(size_t(pitch) * h * 4, 0x77);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &frame[(y * pitch + x) * 4];
      p[0] = uint8_t(x * 40);  // blue
      p[1] = uint8_t(y * 60);  // green
      p[2] = 200;              // red
    }
  OGFile* o = OGFileCreate(nullptr, dir.file("one.tga").c_str(), 1, 25, 1, w, h, pitch, record,
                           OGFILE_OVERWRITE, 0);
  ASSERT_NE(o, nullptr);
  // A true-colour frame needs no palette.
  OGFilePut(o, frame.data(), nullptr);
  ASSERT_GT(OGFileClose(o), 0u);
  ImageRecord image{};
  ASSERT_EQ(allocimage(&image, w, h, 24), 0);
  ASSERT_EQ(loadtga(dir.file("one.tga").c_str(), &image), 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // A 24-bit load keeps 3 bytes a pixel, blue first, with rows reversed.
      const uint8_t* p = image.pixels + (h - 1 - y) * image.pitch + 3 * x;
      EXPECT_EQ(p[0], x * 40);
      EXPECT_EQ(p[1], y * 60);
      EXPECT_EQ(p[2], 200);
    }
  freeimage(&image);
}

TEST(OGFileFlic, OddWidthRowsByPitchRoundTrip) {
  TempDir dir;
  const uint32_t w = 21, h = 7, pitch = 32;  // the FLIC is 24 wide
  const auto palette = ramp_palette();
  OGFile* o = OGFileCreate(nullptr, dir.file("loop.flc").c_str(), 4, 30000, 1001, w, h, pitch,
                           record, OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(o, nullptr);
  for (int i = 0; i < 4; ++i) OGFilePut(o, frame8(w, h, pitch, i * 11).data(), palette.data());
  const uint64_t size = OGFileClose(o);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(size, dir.read("loop.flc").size());
  ORXFlic* flic = ORXFlicOpen(dir.file("loop.flc").c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(flic->frame_count, 4u);
  EXPECT_EQ(flic->width, 24u);
  EXPECT_EQ(flic->frame_period, -3336);  // 100000 x 1001 / 30000, truncated
  // Rows are read by buffer_width, which may be wider than the picture.
  std::vector<uint8_t> buffer(size_t(flic->buffer_width) * flic->buffer_height);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(ORXFlicGetNext(flic, buffer.data()), 0);
    const auto f = frame8(w, h, pitch, i * 11);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(buffer[y * flic->buffer_width + x], f[y * pitch + x]);
      // Columns 21 to 23 must be 0, not the caller's 0xEE padding.
      for (uint32_t x = w; x < 24; ++x) ASSERT_EQ(buffer[y * flic->buffer_width + x], 0);
    }
  }
  ORXFlicClose(flic);
}

TEST(OGFileOverwrite, DeclineKeepsTheFileAndSaysSo) {
  TempDir dir;
  dir.write("keep.bmp", "old");
  dir.write("keep.flc", "old");
  for (const char* name : {"keep.bmp", "keep.flc"}) {
    messages().clear();
    // Without OGFILE_OVERWRITE the headless platform is asked, and the queued No declines. That
    // gives a null result, one message with empty text and the declined status, and an untouched
    // file.
    glint::platform::headless::queue_answer(glint::platform::kIdNo);
    EXPECT_EQ(OGFileCreate(nullptr, dir.file(name).c_str(), 1, 15, 1, 8, 8, 8, record, 0,
                           OGFILE_FORMAT_8BIT),
              nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, "");
    EXPECT_EQ(messages()[0].second, uint32_t(GFILE_STATUS_DECLINED));
    EXPECT_EQ(dir.read(name), "old");
  }
  // Told to overwrite, the old file is replaced without a question.
  OGFile* o = OGFileCreate(nullptr, dir.file("keep.bmp").c_str(), 1, 15, 1, 8, 8, 8, record,
                           OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(o, nullptr);
  OGFilePut(o, frame8(8, 8, 8, 0).data(), ramp_palette().data());
  // Greater than 3 bytes, so the file is no longer the old one.
  EXPECT_GT(OGFileClose(o), 3u);
  EXPECT_NE(dir.read("keep.bmp"), "old");
}

TEST(OGFileAbandonAndFailure, NothingHalfDoneStays) {
  TempDir dir;
  const auto palette = ramp_palette();
  // An abandoned FLIC keeps the old file; an abandoned series removes its files.
  dir.write("a.flc", "old");
  OGFile* flic = OGFileCreate(nullptr, dir.file("a.flc").c_str(), 3, 15, 1, 8, 8, 8, record,
                              OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(flic, nullptr);
  OGFilePut(flic, frame8(8, 8, 8, 0).data(), palette.data());
  OGFileAbandon(flic);
  EXPECT_EQ(dir.read("a.flc"), "old");
  // 3 frames give single-digit names: s0.pcx, s1.pcx and so on.
  OGFile* series = OGFileCreate(nullptr, dir.file("s.pcx").c_str(), 3, 15, 1, 8, 8, 8, record,
                                OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(series, nullptr);
  OGFilePut(series, frame8(8, 8, 8, 0).data(), palette.data());
  OGFilePut(series, frame8(8, 8, 8, 1).data(), palette.data());
  // Series files are written as each frame is put.
  EXPECT_TRUE(exists(dir.file("s1.pcx")));
  OGFileAbandon(series);
  EXPECT_FALSE(exists(dir.file("s0.pcx")));
  EXPECT_FALSE(exists(dir.file("s1.pcx")));
  // A series into a directory that does not exist fails on its first
  // write, reports 0 at close and leaves nothing.
  OGFile* lost = OGFileCreate(nullptr, dir.file("no/such/x.png").c_str(), 2, 15, 1, 8, 8, 8, record,
                              OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT);
  ASSERT_NE(lost, nullptr);
  OGFilePut(lost, frame8(8, 8, 8, 0).data(), palette.data());
  EXPECT_EQ(lost->error, 1u);
  EXPECT_EQ(OGFileClose(lost), 0u);
}

TEST(OGFileAvi, SoundIsPacedByTheFramesWithALead) {
  TempDir dir;
  const uint32_t w = 8, h = 8;
  std::vector<uint8_t> frame(size_t(w) * h * 4, 0x40);
  OGFile* o = OGFileCreate(nullptr, dir.file("paced.avi").c_str(), 100, 30000, 1001, w, h, w,
                           record, OGFILE_OVERWRITE, 0);
  ASSERT_NE(o, nullptr);
  // An AVI is chosen for true colour by its extension.
  EXPECT_EQ(o->kind, uint32_t(OGFILE_KIND_AVI));
  // Before any frame: the lead, three quarters of a second cut to 4 samples.
  const uint32_t lead = OGFilePutSoundAmount(o, 44100, 16, 2);
  // 44100 samples x 2 bytes x 2 channels = 176400 bytes a second, and the lead is 132304 bytes.
  EXPECT_EQ(lead, 33076u * 4);
  std::vector<uint8_t> pcm(400000);
  // A pattern that shifts every 512 bytes, so misplaced or reordered sound shows up in the
  // comparison.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 + (i >> 9));
  EXPECT_EQ(OGFilePutSound(o, pcm.data(), lead), lead);
  for (int i = 0; i < 30; ++i) OGFilePut(o, frame.data(), nullptr);
  // 176400 x 30 x 1001 / 30000 + 132304 = 308880, less what was written.
  const uint32_t due = OGFilePutSoundAmount(o, 44100, 16, 2);
  // 308880 - 132304 = 176576 bytes due.
  EXPECT_EQ(due, 308880u - lead);
  // Only whole sample frames are taken; more than asked never wraps the amount.
  EXPECT_EQ(OGFilePutSound(o, pcm.data(), 7), 4u);
  // More than due is accepted whole, and the amount then reads 0 instead of wrapping below zero.
  EXPECT_EQ(OGFilePutSound(o, pcm.data(), due + 4000), due + 4000);
  EXPECT_EQ(OGFilePutSoundAmount(o, 44100, 16, 2), 0u);
  EXPECT_EQ(o->sound_bytes_written, uint64_t(lead) + 4 + due + 4000);
  const uint64_t size = OGFileClose(o);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size, dir.read("paced.avi").size());
  // The sound input reads the stream back as it was put.
  SFile* sound = SFileOpen(dir.file("paced.avi").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->source_kind, uint32_t(SFILE_KIND_AVI));
  std::vector<uint8_t> back(600000);
  uint64_t got = 0;
  while (uint32_t n = SFileGet(sound, back.data() + got, uint32_t(back.size() - got))) got += n;
  SFileClose(sound);
  // Each put started at pcm.data(), so the stream is three prefixes of pcm joined together.
  std::vector<uint8_t> expected(pcm.begin(), pcm.begin() + lead);
  expected.insert(expected.end(), pcm.begin(), pcm.begin() + 4);
  expected.insert(expected.end(), pcm.begin(), pcm.begin() + due + 4000);
  ASSERT_EQ(got, expected.size());
  back.resize(got);
  EXPECT_EQ(back, expected);
  // Sound formats the stream cannot take are refused with the message.
  messages().clear();
  OGFile* bad = OGFileCreate(nullptr, dir.file("bad.avi").c_str(), 1, 15, 1, w, h, w, record,
                             OGFILE_OVERWRITE, 0);
  ASSERT_NE(bad, nullptr);
  // 12-bit samples cannot be taken: the amount is 0 and the message is recorded. The abandon then
  // leaves no bad.avi.
  EXPECT_EQ(OGFilePutSoundAmount(bad, 44100, 12, 2), 0u);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().first, "Error creating the output sound track.");
  OGFileAbandon(bad);
  EXPECT_FALSE(exists(dir.file("bad.avi")));
}

// TIFF takes G3 and G4 only at 1 bit, and LZW at 24 bits but not at 16. BMP takes RLE with bits 0
// but not at 24. PNG refuses LZW and GIF refuses PackBits.
TEST(OGFileOptions, CompressionsEachKindHolds) {
  TempDir dir;
  struct Case {
    const char* name;
    uint32_t bits;
    uint32_t compression;
    bool allowed;
  } cases[] = {
      {"a.tif", 1, OGFILE_COMPRESS_G4, true},        {"a.tif", 1, OGFILE_COMPRESS_G3, true},
      {"a.tif", 24, OGFILE_COMPRESS_G4, false},      {"a.tif", 24, OGFILE_COMPRESS_LZW, true},
      {"a.tif", 16, OGFILE_COMPRESS_LZW, false},     {"a.tif", 0, OGFILE_COMPRESS_PACKBITS, true},
      {"a.bmp", 0, OGFILE_COMPRESS_RLE, true},       {"a.bmp", 24, OGFILE_COMPRESS_RLE, false},
      {"a.png", 0, OGFILE_COMPRESS_LZW, false},      {"a.tga", 24, OGFILE_COMPRESS_RLE, true},
      {"a.gif", 0, OGFILE_COMPRESS_PACKBITS, false},
  };
  const auto palette = ramp_palette();
  for (const Case& c : cases) {
    messages().clear();
    OGFileOptions options{};
    options.size = sizeof options;
    options.output_bits = c.bits;
    options.compression = c.compression;
    OGFile* o = OGFileCreateWith(nullptr, dir.file(c.name).c_str(), 1, 15, 1, 24, 6, 24, record,
                                 OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &options);
    EXPECT_EQ(o != nullptr, c.allowed) << c.name << " " << c.bits << " " << c.compression;
    if (!o) {
      // A refused create always records a message.
      ASSERT_FALSE(messages().empty());
      continue;
    }
    OGFilePut(o, frame8(24, 6, 24, 3).data(), palette.data());
    EXPECT_EQ(o->error, 0u) << c.name;
    EXPECT_GT(OGFileClose(o), 0u) << c.name;
  }
  // A JPEG still at the quality asked for: a flat colour comes back within
  // a level or two.
  OGFileOptions quality{};
  quality.size = sizeof quality;
  quality.jpeg_quality = 90;
  OGFile* jpeg = OGFileCreateWith(nullptr, dir.file("flat.jpg").c_str(), 1, 15, 1, 16, 16, 16,
                                  record, OGFILE_OVERWRITE, 0, &quality);
  ASSERT_NE(jpeg, nullptr);
  // The quality asked for is kept on the output.
  EXPECT_EQ(jpeg->jpeg_quality, 90);
  std::vector<uint8_t> flat(16 * 16 * 4);
  // Pixels are blue 40, green 120, red 200. The decoded 24-bit pixel is compared in the same
  // order.
  for (size_t i = 0; i < flat.size(); i += 4) flat[i] = 40, flat[i + 1] = 120, flat[i + 2] = 200;
  OGFilePut(jpeg, flat.data(), nullptr);
  ASSERT_GT(OGFileClose(jpeg), 0u);
  ImageRecord decoded{};
  ASSERT_EQ(allocimage(&decoded, 16, 16, 24), 0);
  ASSERT_EQ(loadjpg(dir.file("flat.jpg").c_str(), &decoded), 0);
  EXPECT_NEAR(decoded.pixels[0], 40, 2);
  EXPECT_NEAR(decoded.pixels[1], 120, 2);
  EXPECT_NEAR(decoded.pixels[2], 200, 2);
  freeimage(&decoded);
  // A TIFF frame reads back as written.
  OGFileOptions lzw{};
  lzw.size = sizeof lzw;
  lzw.compression = OGFILE_COMPRESS_LZW;
  OGFile* o = OGFileCreateWith(nullptr, dir.file("p.tif").c_str(), 1, 15, 1, 24, 6, 24, record,
                               OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &lzw);
  ASSERT_NE(o, nullptr);
  OGFilePut(o, frame8(24, 6, 24, 3).data(), palette.data());
  ASSERT_GT(OGFileClose(o), 0u);
  ImageRecord image{};
  ASSERT_EQ(allocimage(&image, 24, 6, 8), 0);
  ASSERT_EQ(loadtif(dir.file("p.tif").c_str(), &image), 0);
  const auto f = frame8(24, 6, 24, 3);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 24; ++x) {
      // The TIFF loads as 8-bit with rows reversed (5 - y). Its palette entries hold red at offset
      // 2, while the given palette holds red first.
      const uint8_t* entry = image.palette + 4 * image.pixels[(5 - y) * image.pitch + x];
      const uint8_t* want = palette.data() + 3 * f[y * 24 + x];
      ASSERT_EQ(entry[2], want[0]);
      ASSERT_EQ(entry[1], want[1]);
      ASSERT_EQ(entry[0], want[2]);
    }
  freeimage(&image);
}

TEST(OGFileOptions, GreyDepthsAndAnimatedGif) {
  TempDir dir;
  const uint32_t w = 10, h = 3;
  const auto palette = ramp_palette();
  OGFileOptions options{};
  options.size = sizeof options;
  // A 1-bit PNG from 8-bit frames, then a 16-bit one below; pngheader reads back the depth of
  // each.
  options.output_bits = 1;
  OGFile* one = OGFileCreateWith(nullptr, dir.file("bw.png").c_str(), 1, 15, 1, w, h, w, record,
                                 OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &options);
  ASSERT_NE(one, nullptr);
  OGFilePut(one, frame8(w, h, w, 0).data(), palette.data());
  ASSERT_GT(OGFileClose(one), 0u);
  options.output_bits = 16;
  OGFile* deep = OGFileCreateWith(nullptr, dir.file("g16.png").c_str(), 1, 15, 1, w, h, w, record,
                                  OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &options);
  ASSERT_NE(deep, nullptr);
  OGFilePut(deep, frame8(w, h, w, 0).data(), palette.data());
  ASSERT_GT(OGFileClose(deep), 0u);
  PngInfo info{};
  ASSERT_EQ(pngheader(dir.file("bw.png").c_str(), &info), 0);
  EXPECT_EQ(info.bit_depth, 1);
  ASSERT_EQ(pngheader(dir.file("g16.png").c_str(), &info), 0);
  EXPECT_EQ(info.bit_depth, 16);
  // Reset, so that output_bits 16 does not carry over into the GIF.
  options = {};
  options.size = sizeof options;
  options.animate = 1;
  OGFile* gif = OGFileCreateWith(nullptr, dir.file("moving.gif").c_str(), 5, 10, 1, w, h, w, record,
                                 OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &options);
  ASSERT_NE(gif, nullptr);
  for (int i = 0; i < 5; ++i) OGFilePut(gif, frame8(w, h, w, i).data(), palette.data());
  ASSERT_GT(OGFileClose(gif), 0u);
  GifAnimationInfo animation{};
  ASSERT_EQ(gifanimationinfo(dir.file("moving.gif").c_str(), &animation), 0);
  EXPECT_EQ(animation.images, 5);
  // loop_count 0 is what the animated GIF reports here.
  EXPECT_EQ(animation.loop_count, 0);
  // An animated GIF is one file, not a numbered series.
  EXPECT_FALSE(exists(dir.file("moving0.gif")));
}

}  // namespace
