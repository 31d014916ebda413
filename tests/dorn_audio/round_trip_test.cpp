// Encoder to decoder on sound that sox makes: tones, noise and a voiced,
// speech-like buzz, in both transform forms, with a lowest signal-to-noise
// ratio for each quality. The decoded stream lines up with the input and,
// cut to the frames' sound counts, has exactly its length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"

namespace dorn::audio {
namespace {

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// 16-bit little-endian PCM from sox's synthesiser (repeatable noise: -R).
std::vector<int16_t> synth(uint32_t rate, uint32_t channels, const std::string& effects) {
  const std::string command = "sox -R -n -r " + std::to_string(rate) + " -c " +
                              std::to_string(channels) + " -b 16 -e signed-integer -L -t raw - " +
                              effects + " 2>/dev/null";
  std::vector<int16_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  uint8_t buf[4096];
  std::vector<uint8_t> bytes;
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  pclose(pipe);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
  return out;
}

// Encodes `in` frame by frame and decodes the frames back.
std::vector<int16_t> round_trip(const std::vector<int16_t>& in, uint32_t rate, uint32_t channels,
                                bool per_channel, int quality, size_t* coded_bytes = nullptr) {
  std::unique_ptr<Encoder, void (*)(Encoder*)> enc(encoder_create(rate, channels, per_channel),
                                                   encoder_destroy);
  std::unique_ptr<Decoder, void (*)(Decoder*)> dec(
      decoder_create(rate, channels, per_channel ? kPerChannel : 0), decoder_destroy);
  std::vector<int16_t> out;
  if (!enc || !dec) return out;
  size_t coded = 0, sound = 0;
  for (size_t at = 0; at < in.size() || encoder_pending(enc.get()) > 0;) {
    const std::span<uint8_t> area = encoder_input(enc.get());
    const size_t count = std::min(area.size() / 2, in.size() - at);
    for (size_t i = 0; i < count; ++i) {
      area[2 * i] = uint8_t(in[at + i]);
      area[2 * i + 1] = uint8_t(uint16_t(in[at + i]) >> 8);
    }
    at += count;
    const EncodedFrame e = encoder_frame(enc.get(), quality, count * 2);
    EXPECT_EQ(e.bytes.size() % 4, 0u);
    sound += e.sound_bytes;
    coded += e.bytes.size();
    const DecodedFrame d = decoder_frame(dec.get(), e.bytes);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.used, e.bytes.size());
    for (size_t i = 0; i < d.pcm.size() / 2; ++i)
      out.push_back(int16_t(uint16_t(d.pcm[2 * i] | d.pcm[2 * i + 1] << 8)));
  }
  EXPECT_EQ(sound, in.size() * 2);
  out.resize(std::min(out.size(), sound / 2));
  if (coded_bytes) *coded_bytes = coded;
  return out;
}

double snr_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < out.size() && i < in.size(); ++i) {
    const double d = double(out[i]) - in[i];
    signal += double(in[i]) * in[i];
    noise += d * d;
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

struct Sound {
  const char* name;
  uint32_t rate, channels;
  std::string effects;
};

struct Form {
  const char* name;
  bool per_channel;
};

// Lowest SNR in dB by quality (0, 4, 20, 50, 99).
struct Bound {
  const char* sound;
  bool per_channel;
  double snr[5];
};

constexpr int kQualities[] = {0, 4, 20, 50, 99};

TEST(AudioRoundTrip, SoundsAtEachQuality) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  const Sound sounds[] = {
      {"tones 44100 stereo", 44100, 2, "synth 1 sine 440 sine 1000 vol 0.5"},
      {"tone 22050 mono", 22050, 1, "synth 1 sine 700 vol 0.7"},
      {"noise 44100 stereo", 44100, 2, "synth 1 pinknoise vol 0.3"},
      {"voice 16000 mono", 16000, 1, "synth 1 sawtooth 110:190 tremolo 5 80 lowpass 3000 vol 0.8"},
  };
  // Measured (quality 0, 4, 20, 50, 99): tones DCT 35.0 29.2 29.0 28.4
  // 24.7, DFT 37.1 31.4 31.0 30.4 27.0; tone mono DCT 35.1 29.9 29.3 28.6
  // 25.3, DFT 34.6 28.9 28.7 28.2 24.5; noise DCT 13.4 7.2 6.8 6.2 5.0, DFT
  // 14.0 7.3 7.0 6.3 3.5; voice DCT 17.2 11.5 11.5 11.1 8.1, DFT 17.1 11.6
  // 11.6 11.2 7.6. Tones keep over 24 dB at every quality; noise is masked
  // by noise a few dB under its level, so it is allowed less.
  const Bound bounds[] = {
      {"tones 44100 stereo", true, {33, 27.5, 27.5, 26.5, 23}},
      {"tones 44100 stereo", false, {35, 29.5, 29, 28.5, 25}},
      {"tone 22050 mono", true, {33, 28, 27.5, 27, 23.5}},
      {"tone 22050 mono", false, {32.5, 27, 27, 26.5, 22.5}},
      {"noise 44100 stereo", true, {12, 6, 5.5, 5, 4}},
      {"noise 44100 stereo", false, {12.5, 6, 5.5, 5, 2.5}},
      {"voice 16000 mono", true, {15.5, 10, 10, 9.5, 6.5}},
      {"voice 16000 mono", false, {15.5, 10, 10, 9.5, 6.5}},
  };
  for (const Sound& s : sounds) {
    const std::vector<int16_t> in = synth(s.rate, s.channels, s.effects);
    ASSERT_GT(in.size(), s.rate / 2) << s.name;
    for (bool per_channel : {true, false}) {
      const Bound* bound = nullptr;
      for (const Bound& b : bounds)
        if (std::string(b.sound) == s.name && b.per_channel == per_channel) bound = &b;
      ASSERT_TRUE(bound);
      for (size_t q = 0; q < std::size(kQualities); ++q) {
        size_t coded = 0;
        const std::vector<int16_t> out =
            round_trip(in, s.rate, s.channels, per_channel, kQualities[q], &coded);
        ASSERT_EQ(out.size(), in.size()) << s.name;
        const double snr = snr_db(in, out);
        std::printf("%-20s %-4s q%-2d SNR %6.1f dB, %5.1f kbit/s\n", s.name,
                    per_channel ? "DCT" : "DFT", kQualities[q], snr,
                    double(coded) * 8 * s.rate * s.channels / in.size() / 1000);
        EXPECT_GE(snr, bound->snr[q]) << s.name << " quality " << kQualities[q];
      }
    }
  }
}

}  // namespace
}  // namespace dorn::audio
