// orx with sound: encode --audio (compressed, or raw with --raw-audio) and
// decode back to track0.wav with the same PCM, in every sample layout.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orx_tool.h"
#include "orxutil/glint.h"
#include "orxutil/sfile.h"
#include "support/temp_dir.h"

namespace {

using orx_test::raw_clip;
using orx_test::run_orx;
using orx_test::ToolRun;

void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string wav(uint32_t rate, uint32_t channels, uint32_t bits, const std::string& data,
                bool with_list_chunk) {
  std::string out = "RIFF";
  const uint32_t align = channels * bits / 8;
  std::string body = "WAVE";
  if (with_list_chunk) {  // a chunk the reader must step over (odd size: padded)
    body += "LIST";
    put(body, 3, 4);
    body += "abc";
    body.push_back('\0');
  }
  body += "fmt ";
  put(body, 16, 4);
  put(body, 1, 2);
  put(body, channels, 2);
  put(body, rate, 4);
  put(body, rate * align, 4);
  put(body, align, 2);
  put(body, bits, 2);
  body += "data";
  put(body, uint32_t(data.size()), 4);
  body += data;
  put(out, uint32_t(body.size()), 4);
  return out + body;
}

// The data chunk of a WAV file written by orx (which writes the plain
// 44-byte header).
std::string wav_data(const std::string& file) { return file.size() >= 44 ? file.substr(44) : ""; }

TEST(OrxAudio, EncodeThenDecodeGivesTheSameSound) {
  REQUIRE_ORX();
  struct Layout {
    uint32_t rate, channels, bits;
  };
  for (Layout layout :
       {Layout{11025, 1, 8}, Layout{8000, 2, 8}, Layout{11025, 1, 16}, Layout{22050, 2, 16}}) {
    for (bool raw : {false, true}) {
      glint::test::TempDir dir;
      const uint32_t align = layout.channels * layout.bits / 8;
      const uint32_t bytes = 25 * layout.rate * align / 25 + 5 * align;  // one second and a bit
      std::string pcm(bytes, '\0');
      uint32_t value = 1234;
      for (uint32_t i = 0; i < bytes; ++i) {
        value = value * 1103515245u + 12345u;
        pcm[i] = static_cast<char>(i % 5 == 0 ? value >> 24 : (i * 3) & 0x3F);
      }
      dir.write("clip.raw", raw_clip(25));
      dir.write("in.wav", wav(layout.rate, layout.channels, layout.bits, pcm, !raw));
      const std::string label = std::to_string(layout.rate) + " Hz " +
                                std::to_string(layout.channels) + "x" +
                                std::to_string(layout.bits) + (raw ? " raw" : " compressed");
      // /L0: the lossless delta coding (the default level codes 16-bit sound
      // from 16000 Hz on with the lossy transform coding).
      ToolRun encode =
          run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt") + " --audio " +
                  dir.file("in.wav") + (raw ? " --raw-audio" : "") + " /L0");
      ASSERT_EQ(encode.status, 0) << label << ": " << encode.output;
      ToolRun decode = run_orx("decode " + dir.file("clip.gnt") + " " + dir.file("out"));
      ASSERT_EQ(decode.status, 0) << label << ": " << decode.output;
      const std::string out = dir.read("out/track0.wav");
      ASSERT_GE(out.size(), 44u) << label;
      EXPECT_EQ(out.substr(22, 2), std::string({char(layout.channels), 0})) << label;
      EXPECT_EQ(out.substr(34, 2), std::string({char(layout.bits), 0})) << label;
      // Uncompressed chunks are padded to 4 bytes with silence, which the
      // player plays: at most 3 bytes of silence follow the sound.
      const std::string data = wav_data(out);
      const std::string pad = data.size() >= pcm.size() ? data.substr(pcm.size()) : "";
      EXPECT_TRUE(data.substr(0, pcm.size()) == pcm)
          << label << ": " << data.size() << " of " << pcm.size() << " bytes";
      EXPECT_EQ(pad, raw ? std::string((4 - pcm.size() % 4) % 4, char(layout.bits == 8 ? 0x80 : 0))
                         : std::string())
          << label;
      EXPECT_NE(dir.read("out/frame00025.ppm"), "") << label;
    }
  }
}

TEST(OrxAudio, BadSoundIsRefused) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", raw_clip(3));
  std::string adpcm = wav(8000, 1, 8, std::string(100, 'x'), false);
  adpcm[20] = 2;  // format tag 2: not PCM
  dir.write("adpcm.wav", adpcm);
  dir.write("text.wav", "hello");
  for (const char* name : {"adpcm.wav", "text.wav", "missing.wav"}) {
    ToolRun run = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt") +
                          " --audio " + dir.file(name));
    EXPECT_EQ(run.status, 1) << name << ": " << run.output;
    EXPECT_EQ(dir.read("clip.gnt"), "") << name;
  }
  ToolRun help = run_orx("encode --help");
  EXPECT_NE(help.output.find("--raw-audio"), std::string::npos);
}

TEST(OrxAudio, DecodeWithoutSoundWritesNoTrack) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", raw_clip(3));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
  ASSERT_EQ(run_orx("decode " + dir.file("clip.gnt") + " " + dir.file("out")).status, 0);
  EXPECT_EQ(dir.read("out/track0.wav"), "");
  EXPECT_NE(dir.read("out/frame00003.ppm"), "");
}

// Level 104 on 16-bit 44.1 kHz stereo: the track is transform coded (lossy).
// orx decode plays it through the player's decoder; the sound input reads
// the same PCM from the file; and the sound is the tone, sample for sample
// and of the same length, within the measured bound.
TEST(OrxAudio, TransformCodedTrackDecodesCloseToTheInput) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  constexpr uint32_t kRate = 44100;
  std::string pcm;
  for (uint32_t i = 0; i < kRate; ++i)
    for (double f : {440.0, 1000.0})
      put(pcm, uint16_t(int16_t(10000 * std::sin(2 * M_PI * f * i / kRate))), 2);
  dir.write("clip.raw", raw_clip(25));
  dir.write("in.wav", wav(kRate, 2, 16, pcm, false));
  for (const char* level : {"/L104", "--audio-level 204"}) {
    SCOPED_TRACE(level);
    ToolRun encode = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt") +
                             " --audio " + dir.file("in.wav") + " " + level);
    ASSERT_EQ(encode.status, 0) << encode.output;
    Glint* glint = GlintOpen(dir.file("clip.gnt").c_str(), 0, 0);
    ASSERT_NE(glint, nullptr);
    const uint32_t form =
        std::string(level) == "/L104" ? GLINT_FORMAT_TRANSFORM_DCT : GLINT_FORMAT_TRANSFORM_DFT;
    EXPECT_EQ(glint->track_format[0] & (GLINT_FORMAT_TRANSFORM_DCT | GLINT_FORMAT_TRANSFORM_DFT |
                                        GLINT_FORMAT_COMPRESSED),
              form | GLINT_FORMAT_COMPRESSED);
    GlintClose(glint);
    ToolRun decode = run_orx("decode " + dir.file("clip.gnt") + " " + dir.file("out"));
    ASSERT_EQ(decode.status, 0) << decode.output;
    const std::string data = wav_data(dir.read("out/track0.wav"));
    ASSERT_EQ(data.size(), pcm.size());

    SFile* s = SFileOpen(dir.file("clip.gnt").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    std::string read(s->bytes_total, '\0');
    EXPECT_EQ(SFileGet(s, read.data(), uint32_t(read.size())), read.size());
    SFileClose(s);
    EXPECT_TRUE(data.substr(0, read.size()) == read) << "the sound input and the player agree";

    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < data.size() && i + 1 < pcm.size(); i += 2) {
      const double x = int16_t(uint16_t(uint8_t(pcm[i]) | uint8_t(pcm[i + 1]) << 8));
      const double y = int16_t(uint16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8));
      signal += x * x;
      noise += (x - y) * (x - y);
    }
    const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
    std::printf("%s: SNR %.1f dB\n", level, snr);
    // Measured: 12.3 dB (level 104), 23.3 dB (level 204).
    EXPECT_GT(snr, std::string(level) == "/L104" ? 11.0 : 21.0);
  }
}

// convert into .gnt takes --audio-level: at every transform level the
// decoded track lines up with the WAV and has its exact length (an odd one:
// 0.7 s of 22050 Hz); a level out of range is a usage error.
TEST(OrxAudio, ConvertCodesTheSoundAtTheLevelAskedFor) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  constexpr uint32_t kRate = 22050;
  std::string pcm;
  for (uint32_t i = 0; i < kRate * 7 / 10; ++i)
    put(pcm, uint16_t(int16_t(9000 * std::sin(2 * M_PI * 700 * i / kRate))), 2);
  dir.write("in.wav", wav(kRate, 1, 16, pcm, false));
  for (int level : {100, 104, 150, 199, 204, 299}) {
    SCOPED_TRACE(level);
    ToolRun convert = run_orx("convert " + dir.file("in.wav") + " " + dir.file("out.gnt") +
                              " -y --audio-level " + std::to_string(level));
    ASSERT_EQ(convert.status, 0) << convert.output;
    const std::string folder = "dec" + std::to_string(level);
    ToolRun decode = run_orx("decode " + dir.file("out.gnt") + " " + dir.file(folder));
    ASSERT_EQ(decode.status, 0) << decode.output;
    const std::string data = wav_data(dir.read(folder + "/track0.wav"));
    ASSERT_EQ(data.size(), pcm.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      const double x = int16_t(uint16_t(uint8_t(pcm[i]) | uint8_t(pcm[i + 1]) << 8));
      const double y = int16_t(uint16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8));
      signal += x * x;
      noise += (x - y) * (x - y);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 20.0);
  }
  ToolRun bad =
      run_orx("convert " + dir.file("in.wav") + " " + dir.file("bad.gnt") + " --audio-level 1000");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--audio-level"), std::string::npos) << bad.output;
}

// Files coded before the encoder lined its tracks up decode exactly as they
// did (the decoder is unchanged): the sound of a Glinter and of a Dorn file
// from the fuzz corpus, hashed as the earlier build decoded them. The Dorn
// seed's pictures are damaged on purpose (it is a sound seed), so its
// decode ends with status 3 and its frames named; its sound is whole.
TEST(OrxAudio, OlderTransformCodedFilesDecodeAsBefore) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  struct Case {
    const char* file;
    const char* wav;
    uint64_t fnv;
    int status;
  };
  const Case cases[] = {
      {"fuzz/corpus/glint_open/transform_audio.gnt", "track0.wav", 0xcd9047ebb309ce9aull, 0},
      {"fuzz/corpus/dorn_open/transform_audio.drn", "track0.wav", 0x2aa99e11652d12b8ull, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = "out" + std::to_string(n++);
    ToolRun decode =
        run_orx("decode " + std::string(GLINT_SOURCE_DIR) + "/" + c.file + " " + dir.file(out));
    ASSERT_EQ(decode.status, c.status) << decode.output;
    const std::string data = wav_data(dir.read(out + "/" + c.wav));
    ASSERT_FALSE(data.empty());
    uint64_t fnv = 14695981039346656037ull;
    for (char ch : data) fnv = (fnv ^ uint8_t(ch)) * 1099511628211ull;
    std::printf("%s: %zu bytes, FNV-1a %016llx\n", c.file, data.size(),
                static_cast<unsigned long long>(fnv));
    EXPECT_EQ(fnv, c.fnv);
  }
}

}  // namespace
