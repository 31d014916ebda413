// The coded frame as the decoder reads it, on frames written bit by bit
// here, and the parameters of the common stream shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"
#include "dorn/audio/frame_bits.h"

namespace dorn::audio {
namespace {

struct DecoderDeleter {
  void operator()(Decoder* d) const { decoder_destroy(d); }
};
using DecoderPtr = std::unique_ptr<Decoder, DecoderDeleter>;

int16_t sample_at(std::span<const uint8_t> pcm, size_t i) {
  return int16_t(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8));
}

// A 29-bit small float from its fields.
uint32_t small_float(uint32_t e, uint32_t m, bool negative = false) {
  return e | m << 5 | (negative ? 1u << 28 : 0u);
}

// 8000 Hz mono, per channel: N = 512, 18 bands. Writes the 2 leading bits,
// coefficient 0 and 1, all band bytes = `q`.
FrameBitWriter frame_head(const Params& p, uint32_t c0, uint32_t c1, uint32_t q = 0) {
  FrameBitWriter w;
  if (p.per_channel) w.put(0, 2);
  w.put(c0, 29);
  w.put(c1, 29);
  for (uint32_t b = 0; b < p.bands(); ++b) w.put(q, 8);
  return w;
}

void put_zero_runs_to_end(FrameBitWriter& w) {
  w.put(1, 1);
  w.put(15, 4);  // 64 x 8: past N, cut there
  w.put(0, 4);
}

std::vector<uint8_t> finished(FrameBitWriter& w) {
  std::vector<uint8_t> out;
  w.finish(out);
  return out;
}

// The first delivered sample of a frame whose only coefficient is c0.
double dc_sample(double c0, uint32_t n) { return c0 * 2 / std::sqrt(double(n)); }

TEST(AudioParams, StreamShapes) {
  struct Case {
    uint32_t rate, channels;
    bool per_channel;
    uint32_t n, coded, nyquist, frame_bytes, overlap, delivered, bands;
  };
  const Case cases[] = {
      {44100, 2, true, 2048, 2, 22050, 8192, 512, 7680, 25},
      {44100, 2, false, 4096, 1, 44100, 8192, 512, 7680, 25},
      {22050, 1, true, 1024, 1, 11025, 2048, 128, 1920, 23},
      {22049, 1, true, 512, 1, 11025, 1024, 64, 960, 23},
      {8000, 1, true, 512, 1, 4000, 1024, 64, 960, 18},
      {48000, 1, false, 2048, 1, 24000, 4096, 256, 3840, 25},
  };
  for (const Case& c : cases) {
    const std::optional<Params> p = make_params(c.rate, c.channels, c.per_channel);
    ASSERT_TRUE(p) << c.rate;
    EXPECT_EQ(p->n, c.n) << c.rate;
    EXPECT_EQ(p->coded, c.coded) << c.rate;
    EXPECT_EQ(p->nyquist, c.nyquist) << c.rate;
    EXPECT_EQ(p->frame_bytes, c.frame_bytes) << c.rate;
    EXPECT_EQ(p->overlap_bytes, c.overlap) << c.rate;
    EXPECT_EQ(p->delivered_bytes, c.delivered) << c.rate;
    EXPECT_EQ(p->bands(), c.bands) << c.rate;
    EXPECT_EQ(p->band_start.front(), 2u);
    EXPECT_EQ(p->band_start.back(), c.n);
  }
  // 22050 mono: band 22 starts at 9500 Hz = coefficient 2 x (9500 x 512 / 11025).
  EXPECT_EQ(make_params(22050, 1, true)->band_start[22], 2u * (9500 * 512 / 11025));
  EXPECT_FALSE(make_params(0, 1, true));
  EXPECT_FALSE(make_params(44100, 0, true));
  EXPECT_FALSE(make_params(44100, 3, false));
  EXPECT_EQ(decoder_create(0, 2, kPerChannel), nullptr);
  EXPECT_EQ(decoder_create(22050, 4, 0), nullptr);
  EXPECT_EQ(encoder_create(0, 1, true), nullptr);
  EXPECT_EQ(encoder_create(44100, 3, false), nullptr);
}

TEST(AudioFrame, SmallFloatsAndBandQuantisers) {
  DecoderPtr d(decoder_create(8000, 1, kPerChannel));
  ASSERT_TRUE(d);
  const Params& p = decoder_params(d.get());
  struct Case {
    uint32_t c0;
    double value;
  };
  const Case cases[] = {
      {small_float(14, 8192 << 9), 8192},         // m x 2^(e - 23)
      {small_float(23, 5000), 5000},              // e = 23: m itself
      {small_float(14, 8192 << 9, true), -8192},  // sign bit
      {small_float(24, 0x7FFFFF), 0},             // exponents from 24 on are 0
      {small_float(31, 12345), 0},
  };
  for (const Case& c : cases) {
    decoder_reset(d.get());
    FrameBitWriter w = frame_head(p, c.c0, 0);
    put_zero_runs_to_end(w);
    const std::vector<uint8_t> bytes = finished(w);
    const DecodedFrame f = decoder_frame(d.get(), bytes);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.used, bytes.size());
    const long want = std::lround(dc_sample(c.value, p.n));
    EXPECT_EQ(sample_at(f.pcm, 0), want) << c.c0;
    EXPECT_EQ(sample_at(f.pcm, 479), want) << c.c0;
  }
}

// Where the coded channels land: per channel, two channels interleave
// sample by sample; interleaved, one signal of N = 2 x N0 values whose
// coefficient 1 is the Nyquist term R(N/2) (alternating signs), with no
// leading 2 bits.
TEST(AudioFrame, ChannelLayoutOfBothForms) {
  for (bool per_channel : {true, false}) {
    DecoderPtr d(decoder_create(8000, 2, per_channel ? kPerChannel : 0));
    ASSERT_TRUE(d);
    const Params& p = decoder_params(d.get());
    FrameBitWriter w;
    if (per_channel) {
      w.put(0, 2);
      for (uint32_t c0 : {small_float(14, 8192 << 9), small_float(14, 8192 << 9, true)}) {
        w.put(c0, 29);
        w.put(0, 29);
        for (uint32_t b = 0; b < p.bands(); ++b) w.put(0, 8);
        put_zero_runs_to_end(w);
      }
    } else {
      w.put(0, 29);
      w.put(small_float(14, 8192 << 9), 29);  // R(N/2)
      for (uint32_t b = 0; b < p.bands(); ++b) w.put(0, 8);
      for (uint32_t k = 2; k < p.n; k += 512) put_zero_runs_to_end(w);
    }
    const std::vector<uint8_t> bytes = finished(w);
    const DecodedFrame f = decoder_frame(d.get(), bytes);
    ASSERT_TRUE(f.ok) << per_channel;
    EXPECT_EQ(f.used, bytes.size());
    // Per channel: DC of +-8192 per channel. Interleaved: 8192 / 2 x (-1)^k.
    const long level = std::lround(per_channel ? dc_sample(8192, p.n) : dc_sample(4096, p.n));
    for (size_t i : {0u, 1u, 2u, 3u, 101u})
      EXPECT_EQ(sample_at(f.pcm, i), i % 2 ? -level : level) << per_channel << " " << i;
  }
}

// A short width-0 run, then a long run of width 3 holding one coefficient:
// the zero run reads no sign bits, so the value lands where it was written,
// scaled by its band's quantiser.
TEST(AudioFrame, RunsWidthsAndSigns) {
  DecoderPtr d(decoder_create(8000, 1, kPerChannel));
  ASSERT_TRUE(d);
  const Params& p = decoder_params(d.get());
  FrameBitWriter w = frame_head(p, 0, 0, 0);
  w.put(0, 1);  // short run: coefficients 2-9
  w.put(0, 4);  // width 0
  w.put(1, 1);
  w.put(15, 4);  // long run to the end
  w.put(3, 4);   // width 3
  const uint32_t k = 12;
  for (uint32_t i = 10; i < p.n; ++i) {
    if (i == k) {
      w.put(5, 3);
      w.put(1, 1);  // negative
    } else {
      w.put(0, 3);  // zero: no sign bit
    }
  }
  const std::vector<uint8_t> bytes = finished(w);
  const DecodedFrame f = decoder_frame(d.get(), bytes);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.used, bytes.size());
  // Band of coefficient 12 uses byte 0 here: quantiser 1.
  const double c = -5.0;
  for (size_t i : {0u, 1u, 100u, 400u}) {
    const double want =
        c * std::cos(std::numbers::pi * k * (double(i) + 0.5) / p.n) * 2 / std::sqrt(double(p.n));
    EXPECT_NEAR(sample_at(f.pcm, i), want, 0.51) << i;
  }
}

TEST(AudioFrame, QuantiserScalesTheCoefficient) {
  DecoderPtr d(decoder_create(8000, 1, kPerChannel));
  const Params& p = decoder_params(d.get());
  // Coefficient 2 = 3 steps of band byte 30 (10^(30 x 0.0664) = 98.63); its
  // sign bit follows its magnitude.
  FrameBitWriter v = frame_head(p, 0, 0, 30);
  v.put(0, 1);
  v.put(2, 4);
  v.put(3, 2);
  v.put(0, 1);
  for (uint32_t i = 3; i < 10; ++i) v.put(0, 2);
  put_zero_runs_to_end(v);
  const std::vector<uint8_t> bytes = finished(v);
  const DecodedFrame f = decoder_frame(d.get(), bytes);
  ASSERT_TRUE(f.ok);
  const double c = 3 * std::pow(10.0, 30 * 0.0664);
  const double want = c * std::cos(std::numbers::pi * 2 * 0.5 / p.n) * 2 / std::sqrt(double(p.n));
  EXPECT_NEAR(sample_at(f.pcm, 0), want, 1.0);
}

TEST(AudioFrame, OnlyFramesAfterTheFirstAreCrossFaded) {
  DecoderPtr d(decoder_create(8000, 1, kPerChannel));
  const Params& p = decoder_params(d.get());
  FrameBitWriter loud = frame_head(p, small_float(14, 8192 << 9), 0);
  put_zero_runs_to_end(loud);
  FrameBitWriter quiet = frame_head(p, 0, 0);
  put_zero_runs_to_end(quiet);
  const std::vector<uint8_t> a = finished(loud), b = finished(quiet);
  const int16_t level = int16_t(std::lround(dc_sample(8192, p.n)));

  DecodedFrame f = decoder_frame(d.get(), a);
  EXPECT_EQ(sample_at(f.pcm, 0), level);  // nothing to fade from
  f = decoder_frame(d.get(), b);
  const int half = int(p.overlap_bytes / 2);
  for (int i : {0, 1, half / 2, half - 1})
    EXPECT_EQ(sample_at(f.pcm, size_t(i)), (half - i) * level / half) << i;
  EXPECT_EQ(sample_at(f.pcm, size_t(half)), 0);

  decoder_reset(d.get());  // after a jump: no fade again
  decoder_frame(d.get(), a);
  decoder_reset(d.get());
  f = decoder_frame(d.get(), b);
  EXPECT_EQ(sample_at(f.pcm, 0), 0);
}

TEST(AudioFrame, FrameRunningPastItsPacketIsSilence) {
  DecoderPtr d(decoder_create(44100, 2, kPerChannel));
  const Params& p = decoder_params(d.get());
  FrameBitWriter w = frame_head(p, small_float(14, 8192 << 9), 0);
  put_zero_runs_to_end(w);  // channel 0 only: channel 1 is missing
  const std::vector<uint8_t> bytes = finished(w);
  DecodedFrame f = decoder_frame(d.get(), bytes);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.used, bytes.size());
  ASSERT_EQ(f.pcm.size(), 7680u);
  for (uint8_t b : f.pcm) ASSERT_EQ(b, 0);

  // Empty and one-byte packets too; the fill reports the damage.
  for (size_t size : {0u, 1u, 7u}) {
    std::vector<uint8_t> pcm(100, 0xAA);
    bool damaged = false;
    const size_t n = decoder_fill(d.get(), std::span(bytes).first(size), pcm, &damaged);
    EXPECT_EQ(n, size ? 100u : 0u);
    EXPECT_EQ(damaged, size != 0);
  }
}

TEST(AudioFrame, FillCutsTheLastFrame) {
  DecoderPtr d(decoder_create(8000, 1, kPerChannel));
  const Params& p = decoder_params(d.get());
  FrameBitWriter w = frame_head(p, small_float(14, 8192 << 9), 0);
  put_zero_runs_to_end(w);
  std::vector<uint8_t> two = finished(w);
  const size_t one = two.size();
  two.insert(two.end(), two.begin(), two.end());
  std::vector<uint8_t> pcm(p.delivered_bytes + 100);
  bool damaged = false;
  EXPECT_EQ(decoder_fill(d.get(), two, pcm, &damaged), pcm.size());
  EXPECT_FALSE(damaged);
  EXPECT_EQ(one % 4, 0u);
}

}  // namespace
}  // namespace dorn::audio
