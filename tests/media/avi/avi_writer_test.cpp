// The AVI writer, read back by GStreamer's demuxer (frames, sound, size,
// rate), RLE8 frames decoded by ImageMagick, palette changes and the
// OpenDML indexes checked chunk by chunk, the refusals, and the old file
// kept until a commit.
#include <gtest/gtest.h>

#include <map>

#include "avi_test_support.h"
#include "support/temp_dir.h"

namespace {

using namespace avitest;
using namespace media::avi;

struct Written {
  Bytes video_rgbx;  // what a correct reader shows, top-down RGBx
  Bytes sound;
  std::vector<Bytes> dibs;
  std::vector<Bytes> palettes;
  int64_t size = 0;
};

struct Case {
  const char* name;
  uint32_t width, height;
  uint16_t bits;
  VideoCodec codec;
  uint32_t num, den;
  uint32_t frames;
  uint16_t channels, sound_bits;  // channels 0: no sound
  uint64_t riff_limit;
  bool palette_changes;
};

Written write_case(const Case& c, const std::string& path) {
  Written out;
  VideoFormat v;
  v.width = c.width;
  v.height = c.height;
  v.bits = c.bits;
  v.codec = c.codec;
  v.rate_numerator = c.num;
  v.rate_denominator = c.den;
  v.riff_limit = c.riff_limit;
  std::string error;
  Writer* w = avi_create(path, v, error);
  EXPECT_NE(w, nullptr) << error;
  if (!w) return out;
  uint32_t align = 0;
  if (c.channels) {
    SoundFormat s;
    s.channels = c.channels;
    s.bits = c.sound_bits;
    s.sample_rate = 11025;
    EXPECT_TRUE(avi_add_sound(w, s));
    align = c.channels * c.sound_bits / 8;
  }
  Bytes palette = palette_bgrx(0);
  for (uint32_t n = 0; n < c.frames; ++n) {
    Bytes dib = c.bits == 8 ? frame8(c.width, c.height, n) : frame24(c.width, c.height, n);
    if (c.palette_changes && n % 3 == 2) palette = palette_bgrx(n);
    EXPECT_GT(avi_put_frame(w, dib.data(), palette.data()), 0) << n;
    const Bytes rgbx = dib_to_rgbx(dib, c.width, c.height, c.bits, palette);
    out.video_rgbx.insert(out.video_rgbx.end(), rgbx.begin(), rgbx.end());
    out.dibs.push_back(dib);
    out.palettes.push_back(palette);
    if (align) {
      // Uneven amounts, odd byte counts for 8-bit mono included.
      const Bytes s = sound_bytes(size_t(367 + 40 * (n % 4)) * align, n);
      EXPECT_EQ(avi_put_sound(w, s.data(), s.size()), int64_t(s.size()));
      out.sound.insert(out.sound.end(), s.begin(), s.end());
    }
  }
  out.size = avi_commit(w);
  EXPECT_GT(out.size, 0);
  return out;
}

constexpr uint64_t kGig = uint64_t(1) << 30;

// What GStreamer shows must be what was put: pictures exactly (odd widths,
// both depths), the sound byte for byte, the size and the rate as a fraction.
TEST(AviWriterGst, FramesSoundSizeAndRateReadBack) {
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  const Case cases[] = {
      {"24-bit, stereo 16-bit", 33, 17, 24, VideoCodec::none, 30000, 1001, 12, 2, 16, kGig, false},
      // (GStreamer converts 1x1 frames all alike: one column of three rows.)
      {"24-bit 1x3, mono 8-bit", 1, 3, 24, VideoCodec::none, 15, 1, 5, 1, 8, kGig, false},
      {"8-bit, no sound", 35, 9, 8, VideoCodec::none, 25, 2, 7, 0, 0, kGig, false},
      {"8-bit, mono 16-bit", 64, 48, 8, VideoCodec::none, 24, 1, 9, 1, 16, kGig, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glint::test::TempDir dir;
    const Written w = write_case(c, dir.file("a.avi"));
    EXPECT_EQ(uint64_t(w.size), read_file(dir.file("a.avi")).size());
    const Discovered d = discover(dir.file("a.avi"));
    EXPECT_EQ(d.width, std::to_string(c.width));
    EXPECT_EQ(d.height, std::to_string(c.height));
    EXPECT_EQ(d.rate, std::to_string(c.num) + "/" + std::to_string(c.den));
    const Bytes video = clear_x(gst_video_rgbx(dir.file("a.avi"), dir.file("v.rgbx")));
    EXPECT_EQ(video.size(), w.video_rgbx.size()) << "frames: " << c.frames;
    EXPECT_TRUE(video == w.video_rgbx);
    if (c.channels) {
      EXPECT_TRUE(gst_sound(dir.file("a.avi"), dir.file("s.pcm")) == w.sound);
    }
  }
}

// The sound stream may begin after the first frames: the header keeps room
// for it, and GStreamer finds both streams whole.
TEST(AviWriterGst, SoundAddedAfterTheFirstFrames) {
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  glint::test::TempDir dir;
  VideoFormat v;
  v.width = 20;
  v.height = 10;
  std::string error;
  Writer* w = avi_create(dir.file("late.avi"), v, error);
  ASSERT_NE(w, nullptr);
  Bytes video, sound;
  for (uint32_t n = 0; n < 8; ++n) {
    if (n == 3) {
      SoundFormat s;
      s.channels = 1;
      s.initial_frames = 4;
      ASSERT_TRUE(avi_add_sound(w, s));
    }
    const Bytes dib = frame24(20, 10, n);
    ASSERT_GT(avi_put_frame(w, dib.data(), nullptr), 0);
    const Bytes rgbx = dib_to_rgbx(dib, 20, 10, 24);
    video.insert(video.end(), rgbx.begin(), rgbx.end());
    if (n >= 3) {
      const Bytes pcm = sound_bytes(2000, n);
      ASSERT_EQ(avi_put_sound(w, pcm.data(), pcm.size()), 2000);
      sound.insert(sound.end(), pcm.begin(), pcm.end());
    }
  }
  ASSERT_GT(avi_commit(w), 0);
  EXPECT_TRUE(clear_x(gst_video_rgbx(dir.file("late.avi"), dir.file("v.rgbx"))) == video);
  EXPECT_TRUE(gst_sound(dir.file("late.avi"), dir.file("s.pcm")) == sound);
}

// A BMP file around one RLE8 chunk, for ImageMagick to decode.
Bytes rle8_bmp(const Bytes& rle, uint32_t width, uint32_t height, const Bytes& palette) {
  Bytes b;
  auto u16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto u32 = [&](uint32_t v) {
    u16(v);
    u16(v >> 16);
  };
  const uint32_t offset = 14 + 40 + 1024;
  b.insert(b.end(), {'B', 'M'});
  u32(offset + uint32_t(rle.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(width);
  u32(height);
  u16(1);
  u16(8);
  u32(1);  // RLE8
  u32(uint32_t(rle.size()));
  u32(2835);
  u32(2835);
  u32(256);
  u32(0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rle.begin(), rle.end());
  return b;
}

// RLE8 chunks as GStreamer's demuxer hands them on, decoded by ImageMagick,
// give back the pictures (no decoder of ours involved).
TEST(AviWriterGst, Rle8FramesDecodeToThePicturesPut) {
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  glint::test::TempDir dir;
  const Case c{"rle8", 37, 13, 8, VideoCodec::rle8, 10, 1, 6, 0, 0, kGig, false};
  const Written w = write_case(c, dir.file("r.avi"));
  // The chunk sizes come from our own file; their bytes from GStreamer.
  const Bytes file = read_file(dir.file("r.avi"));
  std::vector<uint32_t> sizes;
  for (const Chunk& ch : chunks_of(file)) {
    if (ch.id == "00dc") sizes.push_back(ch.size);
  }
  ASSERT_EQ(sizes.size(), c.frames);
  const Bytes raw = gst_video_raw(dir.file("r.avi"), dir.file("r.raw"));
  size_t at = 0;
  for (uint32_t n = 0; n < c.frames; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LE(at + sizes[n], raw.size());
    const Bytes rle(raw.begin() + at, raw.begin() + at + sizes[n]);
    at += sizes[n];
    const Bytes bmp = rle8_bmp(rle, c.width, c.height, w.palettes[n]);
    dir.write("f.bmp", std::string(bmp.begin(), bmp.end()));
    shell_output("convert '" + dir.file("f.bmp") + "' -depth 8 rgb:'" + dir.file("f.rgb") + "'");
    const Bytes rgb = read_file(dir.file("f.rgb"));
    const Bytes want = dib_to_rgbx(w.dibs[n], c.width, c.height, 8, w.palettes[n]);
    ASSERT_EQ(rgb.size() / 3, want.size() / 4);
    for (size_t p = 0; p < rgb.size() / 3; ++p) {
      ASSERT_EQ(rgb[3 * p], want[4 * p]) << p;
      ASSERT_EQ(rgb[3 * p + 1], want[4 * p + 1]) << p;
      ASSERT_EQ(rgb[3 * p + 2], want[4 * p + 2]) << p;
    }
  }
  EXPECT_EQ(at, raw.size());
}

// Past the RIFF limit the file goes on in AVIX RIFFs; GStreamer reads every
// frame and all the sound, and each RIFF stays under the limit.
TEST(AviWriterGst, OpenDmlFileReadsBackWhole) {
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  glint::test::TempDir dir;
  const uint64_t limit = 1 << 20;
  const Case c{"odml", 160, 120, 24, VideoCodec::none, 25, 1, 60, 2, 16, limit, false};
  const Written w = write_case(c, dir.file("o.avi"));
  const Bytes file = read_file(dir.file("o.avi"));
  int avix = 0;
  for (const Chunk& ch : chunks_of(file)) {
    if (ch.id.rfind("RIFF", 0) == 0) {
      EXPECT_LE(ch.size + 8ull, limit) << ch.at;
    }
    if (ch.id == "RIFF:AVIX") ++avix;
  }
  EXPECT_GE(avix, 3);
  EXPECT_TRUE(clear_x(gst_video_rgbx(dir.file("o.avi"), dir.file("v.rgbx"))) == w.video_rgbx);
  EXPECT_TRUE(gst_sound(dir.file("o.avi"), dir.file("s.pcm")) == w.sound);
}

// The indexes, followed by hand: `idx1` covers the first RIFF (key frames,
// offsets from `movi`), the super indexes lead through standard indexes to
// every frame and sound chunk in order, and the headers count all frames.
TEST(AviWriter, IndexesLeadToEveryChunk) {
  glint::test::TempDir dir;
  const Case c{"odml 8-bit", 100, 80, 8, VideoCodec::none, 30000, 1001, 50, 1, 8, 64 * 1024, true};
  const Written w = write_case(c, dir.file("o.avi"));
  const Bytes f = read_file(dir.file("o.avi"));
  const std::vector<Chunk> all = chunks_of(f);
  std::map<std::string, std::vector<Chunk>> by_id;
  for (const Chunk& ch : all) by_id[ch.id].push_back(ch);
  ASSERT_EQ(by_id["avih"].size(), 1u);
  ASSERT_EQ(by_id["dmlh"].size(), 1u);
  ASSERT_EQ(by_id["indx"].size(), 2u);
  ASSERT_EQ(by_id["idx1"].size(), 1u);
  ASSERT_EQ(by_id["LIST:movi"].size(), by_id["RIFF:AVIX"].size() + 1);

  // idx1: the first RIFF's chunks, offsets from the first `movi` type.
  const size_t movi = by_id["LIST:movi"][0].at + 8;
  const Chunk idx1 = by_id["idx1"][0];
  uint32_t first_frames = 0;
  for (uint32_t k = 0; k < idx1.size / 16; ++k) {
    const size_t e = idx1.at + 8 + 16 * k;
    const size_t chunk = movi + le32(f, e + 8);
    ASSERT_EQ(id_at(f, chunk), id_at(f, e)) << k;
    EXPECT_EQ(le32(f, chunk + 4), le32(f, e + 12));
    const std::string id = id_at(f, e);
    EXPECT_EQ(le32(f, e + 4), id == "00pc" ? 0x100u : 0x10u) << id;
    if (id == "00db") ++first_frames;
  }
  EXPECT_EQ(le32(f, by_id["avih"][0].at + 8 + 16), first_frames);  // the first RIFF's frames
  EXPECT_LT(first_frames, c.frames);
  EXPECT_EQ(le32(f, by_id["dmlh"][0].at + 8), c.frames);

  // Super index -> standard indexes -> chunks, per stream, in file order.
  const std::string ids[2] = {"00db", "01wb"};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const Chunk indx = by_id["indx"][s];
    const size_t h = indx.at + 8;
    EXPECT_EQ(le16(f, h), 4u);
    EXPECT_EQ(f[h + 3], 0u);
    EXPECT_EQ(id_at(f, h + 8), ids[s]);
    const uint32_t entries = le32(f, h + 4);
    EXPECT_EQ(entries, by_id["LIST:movi"].size());
    Bytes sound;
    uint32_t frames = 0;
    uint64_t duration = 0;
    for (uint32_t k = 0; k < entries; ++k) {
      const uint64_t ix = le64(f, h + 24 + 16 * k);
      ASSERT_EQ(id_at(f, ix), s == 0 ? "ix00" : "ix01");
      EXPECT_EQ(le32(f, h + 24 + 16 * k + 8), le32(f, ix + 4) + 8);
      duration += le32(f, h + 24 + 16 * k + 12);
      const uint32_t n = le32(f, ix + 12);
      EXPECT_EQ(f[ix + 11], 1u);  // an index of chunks
      const uint64_t base = le64(f, ix + 20);
      for (uint32_t j = 0; j < n; ++j) {
        const uint64_t data = base + le32(f, ix + 32 + 8 * j);
        const uint32_t size = le32(f, ix + 36 + 8 * j);
        ASSERT_EQ(id_at(f, data - 8), ids[s]);
        ASSERT_EQ(le32(f, data - 4), size);
        EXPECT_EQ(size & 0x80000000u, 0u);  // key frames
        if (s == 0) {
          EXPECT_TRUE(Bytes(f.begin() + data, f.begin() + data + size) == w.dibs[frames]);
          ++frames;
        } else {
          sound.insert(sound.end(), f.begin() + data, f.begin() + data + size);
        }
      }
    }
    if (s == 0) {
      EXPECT_EQ(frames, c.frames);
      EXPECT_EQ(duration, c.frames);
    } else {
      EXPECT_TRUE(sound == w.sound);
      EXPECT_EQ(duration, w.sound.size());  // 8-bit mono: a block a byte
    }
  }
}

// Palette changes: the stream format has the first palette, and each change
// record carries exactly the entries that differ, in red, green, blue order,
// before the frame it belongs to; an unchanged palette writes nothing.
TEST(AviWriter, PaletteChangesCarryTheChangedEntries) {
  glint::test::TempDir dir;
  VideoFormat v;
  v.width = 8;
  v.height = 2;
  v.bits = 8;
  std::string error;
  Writer* w = avi_create(dir.file("p.avi"), v, error);
  ASSERT_NE(w, nullptr);
  Bytes pal = palette_bgrx(1);
  const Bytes dib(16, 7);
  std::vector<Bytes> palettes;
  const auto put = [&] {
    ASSERT_GT(avi_put_frame(w, dib.data(), pal.data()), 0);
    palettes.push_back(pal);
  };
  put();
  put();       // no change
  pal[3] = 0;  // only the reserved byte: no change
  put();
  pal[4 * 255 + 1] ^= 0xFF;  // the last entry alone
  put();
  pal = palette_bgrx(9);  // every entry: a count of 0 means 256
  put();
  pal[4 * 10] ^= 1;  // entries 10 and 20 and the ones between
  pal[4 * 20 + 2] ^= 1;
  put();
  ASSERT_GT(avi_commit(w), 0);

  const Bytes f = read_file(dir.file("p.avi"));
  std::vector<Chunk> seq;
  Bytes strf;
  for (const Chunk& ch : chunks_of(f)) {
    if (ch.id == "00pc" || ch.id == "00db") seq.push_back(ch);
    if (ch.id == "strf" && strf.empty())
      strf.assign(f.begin() + ch.at + 8, f.begin() + ch.at + 8 + ch.size);
  }
  ASSERT_EQ(strf.size(), 40u + 1024u);
  Bytes current(strf.begin() + 40, strf.end());
  const struct { int first, count; } want[] = {{255, 1}, {0, 256}, {10, 11}};
  size_t change = 0, frame = 0;
  for (const Chunk& ch : seq) {
    if (ch.id == "00pc") {
      ASSERT_LT(change, std::size(want));
      const size_t d = ch.at + 8;
      const int first = f[d], count = f[d + 1] == 0 ? 256 : f[d + 1];
      EXPECT_EQ(first, want[change].first);
      EXPECT_EQ(count, want[change].count);
      ASSERT_EQ(ch.size, 4u + 4u * count);
      for (int k = 0; k < count; ++k) {
        current[4 * (first + k)] = f[d + 4 + 4 * k + 2];
        current[4 * (first + k) + 1] = f[d + 4 + 4 * k + 1];
        current[4 * (first + k) + 2] = f[d + 4 + 4 * k];
      }
      ++change;
      continue;
    }
    ASSERT_LT(frame, palettes.size());
    for (int k = 0; k < 256; ++k) {
      ASSERT_EQ(0, std::memcmp(&current[4 * k], &palettes[frame][4 * k], 3)) << frame << " " << k;
    }
    ++frame;
  }
  EXPECT_EQ(change, std::size(want));
  EXPECT_EQ(frame, palettes.size());
}

TEST(AviWriter, RefusesWhatItCannotStore) {
  glint::test::TempDir dir;
  const auto video = [](auto change) {
    VideoFormat v;
    v.width = 16;
    v.height = 16;
    change(v);
    return v;
  };
  const VideoFormat refused[] = {
      video([](VideoFormat& v) { v.width = 0; }),
      video([](VideoFormat& v) { v.height = 32769; }),
      video([](VideoFormat& v) { v.bits = 16; }),
      video([](VideoFormat& v) { v.rate_numerator = 0; }),
      video([](VideoFormat& v) { v.rate_denominator = 0; }),
      video([](VideoFormat& v) { v.codec = VideoCodec::rle8; }),  // 24-bit
      video([](VideoFormat& v) { v.riff_limit = 1000; }),
      video([](VideoFormat& v) { v.riff_limit = uint64_t(1) << 33; }),
      // A frame period in microseconds past 32 bits.
      video([](VideoFormat& v) { v.rate_numerator = 1, v.rate_denominator = 5000; }),
  };
  for (const VideoFormat& v : refused) {
    std::string error;
    EXPECT_EQ(avi_create(dir.file("x.avi"), v, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find(dir.path()), std::string::npos);
  }
  std::string error;
  EXPECT_EQ(avi_create(dir.file("missing/x.avi"), video([](VideoFormat&) {}), error), nullptr);
  EXPECT_EQ(error.find("missing"), std::string::npos);

  Writer* w = avi_create(dir.file("x.avi"), video([](VideoFormat& v) { v.bits = 8; }), error);
  ASSERT_NE(w, nullptr);
  SoundFormat bad[4];
  bad[0].channels = 3;
  bad[1].bits = 12;
  bad[2].sample_rate = 0;
  bad[3].sample_rate = 0xFFFFFFFF;  // bytes per second past 32 bits
  for (const SoundFormat& s : bad) EXPECT_FALSE(avi_add_sound(w, s));
  const Bytes four(4, 1);
  EXPECT_EQ(avi_put_sound(w, four.data(), 4), -1);  // no sound stream
  SoundFormat s;
  ASSERT_TRUE(avi_add_sound(w, s));
  EXPECT_FALSE(avi_add_sound(w, s));
  EXPECT_EQ(avi_put_sound(w, four.data(), 3), -1);  // not whole sample frames
  const Bytes dib(256, 1);
  EXPECT_EQ(avi_put_frame(w, dib.data(), nullptr), -1);  // 8-bit needs a palette
  // The writer is still usable after refused calls.
  const Bytes pal = palette_bgrx(2);
  EXPECT_GT(avi_put_frame(w, dib.data(), pal.data()), 0);
  EXPECT_EQ(avi_put_sound(w, four.data(), 4), 4);
  EXPECT_GT(avi_commit(w), 0);
}

TEST(AviWriter, OldFileStaysUntilCommit) {
  glint::test::TempDir dir;
  dir.write("k.avi", "old");
  VideoFormat v;
  v.width = 4;
  v.height = 4;
  std::string error;
  const Bytes dib = frame24(4, 4, 0);
  Writer* w = avi_create(dir.file("k.avi"), v, error);
  ASSERT_NE(w, nullptr);
  ASSERT_GT(avi_put_frame(w, dib.data(), nullptr), 0);
  avi_abandon(w);
  EXPECT_EQ(dir.read("k.avi"), "old");
  w = avi_create(dir.file("k.avi"), v, error);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(dir.read("k.avi"), "old");
  ASSERT_GT(avi_put_frame(w, dib.data(), nullptr), 0);
  const int64_t size = avi_commit(w);
  EXPECT_EQ(uint64_t(size), dir.read("k.avi").size());
  EXPECT_EQ(shell_output("ls -A '" + dir.path() + "' | wc -l"), "1\n");  // no temporary left
}

}  // namespace

namespace {

// A real file past 1 GB with the default RIFF limit, read back whole by
// GStreamer. Minutes of work and 2.5 GB of disk: `make test-slow` runs it.
TEST(SlowAviWriter, PastOneGigabyteReadsBackWhole) {
  if (!std::getenv("GLINT_SLOW_TESTS")) GTEST_SKIP() << "set GLINT_SLOW_TESTS=1 (make test-slow)";
  if (!have_gstreamer()) GTEST_SKIP() << "GStreamer's tools or avidemux missing";
  glint::test::TempDir dir;
  const uint32_t width = 640, height = 480, frames = 1200;
  VideoFormat v;
  v.width = width;
  v.height = height;
  v.rate_numerator = 30000;
  v.rate_denominator = 1001;
  std::string error;
  Writer* w = avi_create(dir.file("big.avi"), v, error);
  ASSERT_NE(w, nullptr) << error;
  SoundFormat s;
  ASSERT_TRUE(avi_add_sound(w, s));
  Bytes sound;
  for (uint32_t n = 0; n < frames; ++n) {
    const Bytes dib = frame24(width, height, n);
    ASSERT_GT(avi_put_frame(w, dib.data(), nullptr), 0);
    const Bytes chunk = sound_bytes(1468 * 4, n);
    ASSERT_EQ(avi_put_sound(w, chunk.data(), chunk.size()), int64_t(chunk.size()));
    sound.insert(sound.end(), chunk.begin(), chunk.end());
  }
  const int64_t size = avi_commit(w);
  ASSERT_GT(size, int64_t(1) << 30);

  EXPECT_EQ(discover(dir.file("big.avi")).rate, "30000/1001");
  EXPECT_TRUE(gst_sound(dir.file("big.avi"), dir.file("s.pcm")) == sound);
  shell_output("timeout 1800 gst-launch-1.0 -q filesrc location='" + dir.file("big.avi") +
               "' ! avidemux ! videoconvert ! video/x-raw,format=RGBx ! filesink location='" +
               dir.file("v.rgbx") + "' 2>&1");
  std::ifstream in(dir.file("v.rgbx"), std::ios::binary);
  Bytes got(size_t(width) * height * 4);
  uint32_t n = 0;
  while (in.read(reinterpret_cast<char*>(got.data()), std::streamsize(got.size()))) {
    ASSERT_LT(n, frames);
    ASSERT_TRUE(clear_x(got) == dib_to_rgbx(frame24(width, height, n), width, height, 24)) << n;
    ++n;
  }
  EXPECT_EQ(n, frames);
}

}  // namespace
