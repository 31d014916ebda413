// Read-ahead (GFileSetThreads(2)): every frame, palette, damage note,
// frame size and status message is what one thread gives, also when the
// caller describes, resets or closes the input between frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/gfile_fixtures.h"
#include "media/input/read_ahead.h"
#include "orxutil/gfile.h"
#include "orxutil/ogfile.h"
#include "support/dorn_builder.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// Smooth moving frames into `name` through the media output: true colour,
// or 8-bit with a palette that changes every third frame.
void write_movie(const std::string& name, uint32_t w, uint32_t h, uint32_t frames,
                 bool eight_bit = false) {
  OGFileOptions options{};
  options.size = sizeof options;
  options.animate = name.ends_with(".gif") ? 1 : 0;  // a GIF: one animated file
  OGFile* o = OGFileCreateWith(nullptr, name.c_str(), frames, 15, 1, w, h, w, nullptr,
                               OGFILE_OVERWRITE, eight_bit ? OGFILE_FORMAT_8BIT : 0, &options);
  ASSERT_NE(o, nullptr);
  std::vector<uint8_t> frame(size_t(w) * h * 4), palette(768);
  for (uint32_t f = 0; f < frames; ++f) {
    for (int i = 0; i < 256; ++i)
      palette[3 * i] = uint8_t(i), palette[3 * i + 1] = uint8_t(255 - i),
                  palette[3 * i + 2] = uint8_t(i * (f / 3 + 1));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        if (eight_bit) {
          frame[size_t(y) * w + x] = uint8_t(x * 3 + y * 2 + f * 5);
          continue;
        }
        uint8_t* p = &frame[(size_t(y) * w + x) * 4];
        p[0] = uint8_t(x * 3 + f * 11), p[1] = uint8_t(y * 5 + f), p[2] = uint8_t(200 - x - y);
      }
    OGFilePut(o, frame.data(), eight_bit ? palette.data() : nullptr);
  }
  ASSERT_GT(OGFileClose(o), 0u);
}

enum class Between { nothing, describe, reset, close };

// Everything a caller sees of each frame, and the messages, as text.
std::vector<std::string> play(const std::string& name, uint32_t flags, unsigned threads,
                              Between between) {
  GFileSetThreads(threads);
  test::messages().clear();
  std::vector<std::string> seen;
  GFile* g = test::open_simple(name, flags, 0, 0, 0, 0, 0, 0, test::collect);
  if (!g) return {"cannot open"};
  const uint32_t pixel_bytes = g->output_32bit ? 4 : 1;
  for (uint32_t n = 0; n < g->output_frame_count; ++n) {
    if (n == 2 && between == Between::describe) {
      GFileDescription d{};
      d.size = sizeof d;
      seen.push_back("describe " + std::to_string(GFileDescribe(g, &d)) + " " + d.coding);
    }
    if (n == 2 && between == Between::reset) {
      GFileReset(g);
      seen.push_back("reset");
    }
    if (n == 2 && between == Between::close) break;
    if (!test::get(g)) {
      seen.push_back("no frame");
      break;
    }
    char reason[256] = {};
    const uint32_t damage = GFileFrameDamage(g, reason, sizeof reason);
    std::string frame(reinterpret_cast<const char*>(g->output),
                      size_t(g->canvas_height) * g->output_pitch);
    frame.resize(size_t(g->canvas_height) * g->canvas_width * pixel_bytes);
    seen.push_back(std::to_string(n) + " damage " + std::to_string(damage) + " " + reason +
                   " bytes " + std::to_string(g->frame_bytes) + " palette " +
                   std::to_string(g->palette_changed) + " " +
                   std::string(reinterpret_cast<const char*>(g->output_palette), 768) + frame);
    g->palette_changed = 0;
  }
  GFileClose(g);
  // The fault's warning shows once per process, so only the first run of
  // a damaged file has it (orx's test compares whole processes).
  for (const std::string& m : test::messages())
    if (m.find("Crashed while reading") == std::string::npos) seen.push_back("message " + m);
  GFileSetThreads(1);
  return seen;
}

TEST(ReadAhead, FramesNotesAndMessagesAreThoseOfOneThread) {
  glint::test::TempDir dir;
  write_movie(dir.file("clip.avi"), 40, 30, 9);
  write_movie(dir.file("clip.flc"), 40, 30, 9, true);
  write_movie(dir.file("clip.gif"), 40, 30, 9, true);
  dir.write("clip.raw", test::raw_file(7, 16, 8, -40, 3));
  const std::string raw = test::raw_file(6, 16, 8, -40, 3);
  dir.write("cut.raw", raw.substr(0, raw.size() - 100));
  // A FLIC whose second frame header claims no bytes: a fault from there on.
  glint::test::FlicFile flic;
  glint::test::FlicFrame bad;
  bad.size_override = 0;
  flic.frames = {glint::test::FlicFrame{{glint::test::literal_chunk(glint::test::Bytes(32, 4))}},
                 bad, glint::test::FlicFrame{}, glint::test::FlicFrame{}};
  dir.write("bad.flc", flic.bytes());
  glint::test::DornFile dorn;  // the Dorn reader's frames (no picture coding: black)
  dorn.width = 24;
  dorn.height = 8;
  dorn.frames.resize(6);
  dir.write("clip.drn", dorn.build_string());
  dir.write("both.lst", dir.file("clip.raw") + " /S2 /E4\n" + dir.file("bad.flc") + "\n" +
                            dir.file("clip.avi") + "\n");
  const char* inputs[] = {"clip.avi", "clip.flc", "clip.gif", "clip.raw",
                          "clip.drn", "cut.raw",  "bad.flc",  "both.lst"};
  // 32-bit frames, and 8-bit frames through the best palette (a second
  // open file reads ahead for it).
  const uint32_t flag_sets[] = {0, 1};
  const Between betweens[] = {Between::nothing, Between::describe, Between::reset, Between::close};
  int damaged = 0;
  // Uncompressed frames are read in turn by default; here they go through
  // the read-ahead too, so every reader is compared.
  media::set_read_ahead_of_copies(true);
  for (const char* input : inputs)
    for (uint32_t flags : flag_sets)
      for (Between between : betweens) {
        SCOPED_TRACE(std::string(input) + " flags " + std::to_string(flags) + " case " +
                     std::to_string(int(between)));
        const std::vector<std::string> one = play(dir.file(input), flags, 1, between);
        const std::vector<std::string> two = play(dir.file(input), flags, 2, between);
        auto messages = [](const std::vector<std::string>& seen) {
          std::string text;
          for (const std::string& entry : seen)
            if (entry.rfind("message ", 0) == 0) text += entry + "\n";
          return text;
        };
        ASSERT_EQ(one.size(), two.size()) << messages(one) << "--\n" << messages(two);
        ASSERT_GE(one.size(), 2u);
        for (size_t k = 0; k < one.size(); ++k) {
          EXPECT_TRUE(one[k] == two[k])
              << "entry " << k << ": " << one[k].substr(0, 80) << " | " << two[k].substr(0, 80);
          if (one[k].find(" damage ") != std::string::npos &&
              one[k].find(" damage 0 ") == std::string::npos)
            ++damaged;
        }
      }
  media::set_read_ahead_of_copies(false);
  EXPECT_GT(damaged, 0) << "the damaged inputs reached the damage notes";
}

}  // namespace
}  // namespace media
