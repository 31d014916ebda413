// The compression stream from level 100 on: 16-bit sound at 16000 Hz or
// more is coded in the transform coding, in chunks of whole coded frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dorn/audio/decoder.h"
#include "media/sound_fixtures.h"
#include "support/dorn_audio_builder.h"
#include "support/temp_dir.h"

using namespace sound_test;

namespace {

// Reads both buffers as little-endian 16-bit samples, pairs a's sample at byte i with b's at byte
// i + delay, and sums the signal energy of a and the squared error between them; the result is
// 10·log10 of their ratio in dB.
double snr_db(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t delay) {
  double signal = 0, noise = 0;
  // The loop stops at whichever buffer runs out first, so a shorter decoded sound is compared only
  // over its own length.
  for (size_t i = 0; i + 1 < a.size() && i + delay + 1 < b.size(); i += 2) {
    const double x = int16_t(uint16_t(a[i] | a[i + 1] << 8));
    const double y = int16_t(uint16_t(b[i + delay] | b[i + delay + 1] << 8));
    signal += x * x;
    noise += (x - y) * (x - y);
  }
  // Flooring the noise at 1.0 keeps an exact match from dividing by zero.
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Levels from 100 on 16-bit sound at 16000 Hz and more: chunks of whole
// transform-coded frames, their decoded sizes keeping pace with the
// requests (the surplus of one chunk shortens the next), and the sound
// decoded back close to the input, lined up with it.
TEST(CSFileTransform, ChunksOfWholeFramesKeepPaceWithTheRequests) {
  glint::test::TempDir dir;
  struct Case {
    uint32_t rate, channels, bits;
    int32_t level;
    bool transform, per_channel;
    double snr;  // lowest, measured with margin: 11.2, 10.0 and 4.6 dB
  };
  const Case cases[] = {
      {44100, 2, 16, 104, true, true, 10},  {22050, 1, 16, 204, true, false, 9},
      {16000, 2, 16, 150, true, true, 3.5}, {11025, 2, 16, 104, false, false, 0},
      {44100, 2, 8, 104, false, false, 0},  {44100, 2, 16, 4, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " level " + std::to_string(c.level));
    const std::vector<uint8_t> pcm16 = glint::test::tone_pcm(c.rate, c.channels, c.rate);
    std::string data;
    for (size_t i = 0; i < pcm16.size(); i += 2)
      if (c.bits == 16) {
        data.append({char(pcm16[i]), char(pcm16[i + 1])});
      } else {
        // For 8-bit input only the high byte of each little-endian sample is kept, shifted by 128
        // into unsigned 8-bit form.
        data.push_back(char(uint8_t(pcm16[i + 1] + 128)));
      }
    dir.write("in.wav", wav(c.rate, c.channels, c.bits, data));
    CSFile* stream = CSFileOpen(dir.file("in.wav").c_str(), c.level, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, nullptr);
    ASSERT_NE(stream, nullptr);
    // Transform cases must build the transform encoder and leave the per-layout encoder at slot 0
    // empty; the other cases the reverse, and they only check this choice.
    EXPECT_EQ(stream->dorn_encoder != nullptr, c.transform);
    EXPECT_EQ(stream->encoders[0] == nullptr, c.transform);
    if (!c.transform) {
      CSFileClose(stream);
      continue;
    }
    ORXFile* out = ORXFileCreate(4096, dir.file("chunks.bin").c_str());
    CSFileSetOutput(stream, out);
    // One request is 40 ms of 16-bit sound: at 44100 Hz stereo, 44100 × 2 × 2 / 25 = 7056 bytes.
    const uint32_t share = c.rate * 2 * c.channels / 25;
    uint64_t asked = 0, decoded = 0;
    const dorn::audio::Params p = *dorn::audio::make_params(c.rate, c.channels, c.per_channel);
    for (int f = 0; f < 20; ++f) {
      CSFilePut(stream, share);
      asked += share;
      decoded += stream->last_decompressed_bytes;
      // Chunks hold whole coded frames, so after every put the running decoded total may lag or
      // lead the requested total, but by less than one frame's delivered bytes.
      EXPECT_GE(decoded + p.delivered_bytes, asked) << f;
      EXPECT_LT(decoded, asked + p.delivered_bytes) << f;
      EXPECT_EQ(stream->last_chunk_bytes % 4, 0u);
    }
    EXPECT_EQ(decoded, stream->total_decompressed_bytes);
    CSFileClose(stream);
    ORXFileClose(out);
    // Decode the chunks back.
    const std::string file = dir.read("chunks.bin");
    dorn::audio::Decoder* d =
        dorn::audio::decoder_create(c.rate, c.channels, c.per_channel ? 1 : 0);
    std::vector<uint8_t> back;
    for (size_t at = 0; at + 8 <= file.size();) {
      // A chunk's size sits in the low three bytes of its first word and its decoded byte count in
      // the low three bytes of its second; the coded frames start at byte 8.
      const uint32_t size = uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
                            uint32_t(uint8_t(file[at + 2])) << 16;
      const uint32_t count = uint32_t(uint8_t(file[at + 4])) |
                             uint32_t(uint8_t(file[at + 5])) << 8 |
                             uint32_t(uint8_t(file[at + 6])) << 16;
      ASSERT_LE(at + size, file.size());
      std::vector<uint8_t> pcm(count);
      bool damaged = false;
      const auto* frames = reinterpret_cast<const uint8_t*>(file.data() + at + 8);
      // The one decoder is kept across all chunks, so its state carries from each chunk into the
      // next.
      EXPECT_EQ(dorn::audio::decoder_fill(d, {frames, size - 8}, pcm, &damaged), count);
      EXPECT_FALSE(damaged);
      back.insert(back.end(), pcm.begin(), pcm.end());
      at += size;
    }
    dorn::audio::decoder_destroy(d);
    EXPECT_EQ(back.size(), decoded);
    const double snr =
        snr_db(std::vector<uint8_t>(pcm16.begin(), pcm16.end()), back, 0);
    std::printf("%u Hz level %d: SNR %.1f dB\n", c.rate, c.level, snr);
    EXPECT_GT(snr, c.snr);
  }
}

}  // namespace
