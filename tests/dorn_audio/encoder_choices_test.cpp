// What the encoder's choices must give, on sound made here: a steady tone
// keeps its loudness from block to block (no warble), a click is not
// smeared far ahead of itself, the decoded track lines up with the input
// and has its exact length, and the quality numbers order size and
// fidelity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"

namespace dorn::audio {
namespace {

struct Coded {
  std::vector<int16_t> out;  // decoded, cut to the frames' sound counts
  size_t bytes = 0;          // coded size
  uint64_t sound = 0;        // sum of the frames' sound_bytes
  size_t frames = 0;
};

// Feeds `in` (interleaved) in the areas the encoder asks for, then flushes
// until nothing is pending, decoding every frame.
Coded code(const std::vector<int16_t>& in, uint32_t rate, uint32_t channels, bool per_channel,
           int quality) {
  Coded c;
  std::unique_ptr<Encoder, void (*)(Encoder*)> enc(encoder_create(rate, channels, per_channel),
                                                   encoder_destroy);
  std::unique_ptr<Decoder, void (*)(Decoder*)> dec(
      decoder_create(rate, channels, per_channel ? kPerChannel : 0), decoder_destroy);
  if (!enc || !dec) return c;
  size_t at = 0;
  while (at < in.size() || encoder_pending(enc.get()) > 0) {
    const std::span<uint8_t> area = encoder_input(enc.get());
    const size_t count = std::min(area.size() / 2, in.size() - at);
    for (size_t i = 0; i < count; ++i) {
      area[2 * i] = uint8_t(in[at + i]);
      area[2 * i + 1] = uint8_t(uint16_t(in[at + i]) >> 8);
    }
    at += count;
    const EncodedFrame e = encoder_frame(enc.get(), quality, count * 2);
    c.bytes += e.bytes.size();
    c.sound += e.sound_bytes;
    ++c.frames;
    const DecodedFrame d = decoder_frame(dec.get(), e.bytes);
    EXPECT_TRUE(d.ok);
    for (size_t i = 0; i < d.pcm.size() / 2; ++i)
      c.out.push_back(int16_t(uint16_t(d.pcm[2 * i] | d.pcm[2 * i + 1] << 8)));
  }
  c.out.resize(std::min<size_t>(c.out.size(), c.sound / 2));
  return c;
}

std::vector<int16_t> tone(uint32_t rate, uint32_t channels, double hz, double seconds,
                          double amplitude = 16000) {
  std::vector<int16_t> pcm;
  const size_t frames = size_t(rate * seconds);
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      pcm.push_back(int16_t(std::lround(
          amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate + c * 0.5))));
  return pcm;
}

double snr_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
    const double d = double(out[i]) - in[i];
    signal += double(in[i]) * in[i];
    noise += d * d;
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// Spread (dB) of the decoded loudness of 256-sample blocks against the
// input's, leaving out the first and last block.
double block_range_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out,
                      uint32_t channels) {
  const size_t block = 256 * channels;
  double lo = 1e9, hi = -1e9;
  for (size_t at = block; at + 2 * block <= std::min(in.size(), out.size()); at += block) {
    double a = 0, b = 0;
    for (size_t i = at; i < at + block; ++i) {
      a += double(in[i]) * in[i];
      b += double(out[i]) * out[i];
    }
    const double db = 10 * std::log10(std::max(b, 1.0) / std::max(a, 1.0));
    lo = std::min(lo, db);
    hi = std::max(hi, db);
  }
  return hi - lo;
}

TEST(AudioEncoderChoices, SteadyTonesDoNotWarble) {
  struct Case {
    uint32_t rate, channels;
    bool per_channel;
    double hz;
  };
  const Case cases[] = {
      {16000, 1, true, 250},  {44100, 1, true, 1000},  {22050, 1, true, 4000},
      {48000, 2, true, 9000}, {44100, 2, false, 1000}, {16000, 1, false, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                 (c.per_channel ? "DCT, " : "DFT, ") + std::to_string(int(c.hz)) + " Hz tone");
    const std::vector<int16_t> in = tone(c.rate, c.channels, c.hz, 1.5);
    for (int quality : {4, 50, 99}) {
      const Coded coded = code(in, c.rate, c.channels, c.per_channel, quality);
      ASSERT_EQ(coded.out.size(), in.size());
      const double snr = snr_db(in, coded.out), range = block_range_db(in, coded.out, c.channels);
      std::printf("quality %2d: SNR %.1f dB, block range %.2f dB\n", quality, snr, range);
      // The default quality (4) meets the tone goals; the smallest keeps
      // a tone clearly a tone.
      EXPECT_GE(snr, quality == 4 ? 25.0 : 15.0) << quality;
      EXPECT_LE(range, quality == 4 ? 1.0 : 2.0) << quality;
    }
  }
}

// A click (a few loud samples) after silence, in the middle of a frame: the
// noise the frame carries must stay far under the click ahead of it, where
// nothing masks it.
TEST(AudioEncoderChoices, ClickIsNotSmearedFarAheadOfItself) {
  for (const bool per_channel : {true, false}) {
    for (const uint32_t rate : {16000u, 44100u}) {
      SCOPED_TRACE(std::to_string(rate) + (per_channel ? " DCT" : " DFT"));
      std::vector<int16_t> in(rate / 2, 0);
      const size_t click = rate / 4 + 77;
      for (size_t i = 0; i < 6; ++i) in[click + i] = int16_t(i % 2 ? -20000 : 24000);
      // A soft tone after the click, as a sound goes on after its attack.
      for (size_t i = click + 6; i < in.size(); ++i)
        in[i] = int16_t(2000 * std::sin(0.05 * double(i)));
      for (int quality : {4, 99}) {
        const Coded coded = code(in, rate, 1, per_channel, quality);
        ASSERT_EQ(coded.out.size(), in.size());
        double click_energy = 0, ahead = 0;
        for (size_t i = click; i < click + 6; ++i) click_energy += double(in[i]) * in[i];
        // More than 2 ms ahead of the click.
        for (size_t i = 0; i + rate / 500 < click; ++i)
          ahead += double(coded.out[i]) * coded.out[i];
        const double db = 10 * std::log10(std::max(ahead, 1.0) / click_energy);
        std::printf("quality %2d: noise ahead of the click %.1f dB under it\n", quality, -db);
        // Measured 30.2 to 33.7 dB, at every quality.
        EXPECT_LT(db, -28.0) << quality;
      }
    }
  }
}

// The first decoded sample is the first input sample and the sound counts
// add up to the input's length, whatever it is against the frame size.
TEST(AudioEncoderChoices, DecodedTrackLinesUpAndHasTheInputLength) {
  struct Case {
    uint32_t rate, channels;
    bool per_channel;
  };
  for (const Case& c : {Case{44100, 2, true}, Case{22050, 1, false}, Case{16000, 1, true}}) {
    const Params p = *make_params(c.rate, c.channels, c.per_channel);
    const size_t whole = p.frame_bytes / 2, step = p.delivered_bytes / 2, overlap = whole - step;
    const size_t lengths[] = {0,
                              c.channels,
                              step - c.channels,
                              step,
                              whole,
                              whole + step,
                              overlap,
                              3 * step + 2 * c.channels,
                              c.rate * c.channels};
    for (size_t length : lengths) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(length) + " samples");
      const std::vector<int16_t> all = tone(c.rate, c.channels, 500, 1.0, 12000);
      const std::vector<int16_t> in(all.begin(), all.begin() + ptrdiff_t(length));
      const Coded coded = code(in, c.rate, c.channels, c.per_channel, 4);
      EXPECT_EQ(coded.sound, length * 2);
      EXPECT_EQ(coded.out.size(), length);
      // Whole frames only as many as the sound needs.
      EXPECT_EQ(coded.frames, (length + step - 1) / step);
      if (length >= step) {
        EXPECT_GT(snr_db(in, coded.out), 20.0) << "not lined up";
      }
    }
  }
}

// From quality 0 to 99 the coded size falls and so does the fidelity; at
// 99 the sound is still there (not near silence: measured 4.2 dB on this
// breathy buzz, 9 dB on real speech, see bench/sound_quality.py).
TEST(AudioEncoderChoices, QualityOrdersSizeAndFidelity) {
  std::vector<int16_t> voice(22050 * 2);
  uint32_t noise = 7;
  for (size_t i = 0; i < voice.size(); ++i) {
    // A buzz with a moving pitch, a syllable envelope and a little breath.
    const double t = double(i) / 22050;
    const double pitch = 120 + 30 * std::sin(2 * std::numbers::pi * 3 * t);
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * std::numbers::pi * pitch * h * t) / h;
    noise = noise * 1103515245u + 12345u;
    v = v * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t)) +
        (int(noise >> 20) - 2048) / 8192.0;
    voice[i] = int16_t(std::lround(8000 * v));
  }
  for (const bool per_channel : {true, false}) {
    SCOPED_TRACE(per_channel ? "DCT" : "DFT");
    size_t last_bytes = SIZE_MAX;
    double last_snr = 1e9;
    for (int quality : {0, 4, 10, 20, 35, 50, 75, 99}) {
      const Coded coded = code(voice, 22050, 1, per_channel, quality);
      const double snr = snr_db(voice, coded.out);
      std::printf("quality %2d: %zu bytes, SNR %.1f dB\n", quality, coded.bytes, snr);
      EXPECT_LE(coded.bytes, last_bytes) << quality;
      EXPECT_LE(snr, last_snr + 0.3) << quality;
      EXPECT_GE(snr, 3.5) << quality;
      last_bytes = coded.bytes;
      last_snr = snr;
    }
  }
}

}  // namespace
}  // namespace dorn::audio
