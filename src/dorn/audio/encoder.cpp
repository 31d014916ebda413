#include "dorn/audio/encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "dorn/audio/fft.h"
#include "dorn/audio/frame_bits.h"
#include "dorn/audio/masking.h"
#include "dorn/audio/quantiser.h"

namespace dorn::audio {

struct Encoder {
  Params p;
  std::vector<uint8_t> pcm;  // B bytes: V kept from the last frame, then B - V new
  std::vector<float> samples, coef;
  std::vector<int32_t> levels;  // quantised coefficients of one channel
  std::vector<uint8_t> band_bytes;
  std::vector<float> allowed;  // per band: the noise it may take
  MaskingModel model;
  std::vector<MaskingHistory> histories;
  FrameBitWriter bits;
  std::vector<uint8_t> out;
  // Positions in the input stream, in bytes.
  bool started = false;
  uint64_t consumed = 0;   // input placed into frames so far
  uint64_t sound_end = 0;  // where the sound supplied so far ends
  uint64_t delivered = 0;  // decoded PCM the frames so far stand for
};

namespace {

constexpr std::array<uint32_t, 16> kLongRun = {2,  3,  4,  5,  6,  8,  9,  10,
                                               11, 12, 13, 14, 15, 16, 32, 64};

void put_small_float(FrameBitWriter& bits, float x) {
  const float mag = std::fabs(x);
  const uint32_t whole = uint32_t(std::min(std::nearbyint(mag), float(1 << 23)));
  uint32_t e = uint32_t(std::bit_width(whole));
  e = std::min<uint32_t>(e, 23);
  const uint32_t m =
      uint32_t(std::min(std::nearbyint(std::ldexp(mag, int(23 - e))), float((1 << 23) - 1)));
  bits.put(e | m << 5 | (x < 0 ? 1u << 28 : 0u), 29);
}

unsigned width_of(uint32_t a) { return unsigned(std::bit_width(a)); }

// Writes coefficients 2 .. N-1 in runs: blocks of 8 get the width of their
// largest level, and neighbouring blocks of one width join into long runs.
void put_runs(FrameBitWriter& bits, const Params& p, const int32_t* level) {
  const uint32_t n = p.n;
  uint32_t k = 2;
  while (k < n) {
    auto block_width = [&](uint32_t from) {
      unsigned w = 0;
      for (uint32_t i = from; i < std::min(n, from + 8); ++i)
        w = std::max(w, width_of(uint32_t(std::abs(level[i]))));
      return w;
    };
    const unsigned w = block_width(k);
    uint32_t same = 1;  // blocks of this width from k on
    while (same < 64 && k + 8 * same < n && block_width(k + 8 * same) == w) ++same;
    uint32_t run = 8;
    int code = -1;
    for (int i = 15; i >= 0; --i) {
      if (kLongRun[size_t(i)] <= same) {
        code = i;
        break;
      }
    }
    if (code >= 0) {
      bits.put(1, 1);
      bits.put(uint32_t(code), 4);
      run = 8 * kLongRun[size_t(code)];
    } else {
      bits.put(0, 1);
    }
    bits.put(w, 4);
    const uint32_t end = std::min(n, k + run);
    if (w > 0) {
      for (; k < end; ++k) {
        const uint32_t a = uint32_t(std::abs(level[k]));
        bits.put(a, w);
        if (a) bits.put(level[k] < 0 ? 1 : 0, 1);
      }
    }
    k = end;
  }
}

}  // namespace

Encoder* encoder_create(uint32_t rate, uint32_t channels, bool per_channel) {
  const std::optional<Params> p = make_params(rate, channels, per_channel);
  if (!p) return nullptr;
  Encoder* e = new (std::nothrow) Encoder;
  if (!e) return nullptr;
  try {
    e->p = *p;
    e->pcm.assign(p->frame_bytes, 0);
    e->samples.resize(p->n);
    e->coef.resize(p->n);
    e->levels.resize(p->n);
    e->band_bytes.resize(p->bands());
    e->allowed.resize(p->bands());
    e->histories.resize(p->coded);
    for (MaskingHistory& h : e->histories) masking_init(e->model, h, *p);
    e->out.reserve(p->frame_bytes * 3);
  } catch (const std::bad_alloc&) {
    delete e;
    return nullptr;
  }
  return e;
}

void encoder_destroy(Encoder* encoder) { delete encoder; }

const Params& encoder_params(const Encoder* encoder) { return encoder->p; }

std::span<uint8_t> encoder_input(Encoder* encoder) {
  // The first frame has no overlap to keep: its whole length is input, so
  // the first decoded sample is the first input sample.
  if (!encoder->started) return encoder->pcm;
  return std::span(encoder->pcm).subspan(encoder->p.overlap_bytes);
}

uint64_t encoder_pending(const Encoder* encoder) {
  return encoder->sound_end > encoder->delivered ? encoder->sound_end - encoder->delivered : 0;
}

namespace {

// Codes one channel's samples (already in e.samples) into the frame's bits.
void code_channel(Encoder& e, MaskingHistory& history, const QualitySettings& quality) {
  const Params& p = e.p;
  const float norm = 1.0f / std::sqrt(float(p.n));
  for (uint32_t i = 0; i < p.n; ++i) e.coef[i] = e.samples[i] * norm;
  if (p.per_channel) {
    dct2(e.coef);
    e.coef[0] *= 0.5f;
  } else {
    real_dft_forward(e.coef);
  }
  masking_allowed_noise(e.model, history, p, e.samples, quality, e.allowed);
  choose_band_bytes(p, e.coef, e.allowed, e.band_bytes);
  put_small_float(e.bits, e.coef[0]);
  put_small_float(e.bits, e.coef[1]);
  for (uint32_t b = 0; b < p.bands(); ++b) e.bits.put(e.band_bytes[b], 8);
  quantise_channel(p, e.coef, e.band_bytes, e.levels);
  put_runs(e.bits, p, e.levels.data());
}

}  // namespace

EncodedFrame encoder_frame(Encoder* encoder, int quality, size_t supplied) {
  Encoder& e = *encoder;
  const Params& p = e.p;
  const std::span<uint8_t> input = encoder_input(encoder);
  supplied = std::min(supplied, input.size());
  std::fill(input.begin() + ptrdiff_t(supplied), input.end(), uint8_t(0));
  if (supplied > 0) e.sound_end = e.consumed + supplied;
  e.consumed += input.size();
  e.started = true;

  const QualitySettings settings = quality_settings(quality);
  if (p.per_channel) e.bits.put(0, 2);
  for (uint32_t ch = 0; ch < p.coded; ++ch) {
    const uint32_t stride = p.per_channel ? p.coded : 1;
    for (uint32_t i = 0; i < p.n; ++i) {
      const size_t at = 2 * (size_t(i) * stride + ch);
      e.samples[i] = float(int16_t(uint16_t(e.pcm[at] | e.pcm[at + 1] << 8)));
    }
    code_channel(e, e.histories[ch], settings);
  }
  e.out.clear();
  e.bits.finish(e.out);
  // The last V bytes open the next frame.
  std::copy(e.pcm.end() - p.overlap_bytes, e.pcm.end(), e.pcm.begin());
  const uint64_t sound = std::min<uint64_t>(encoder_pending(encoder), p.delivered_bytes);
  e.delivered += p.delivered_bytes;
  return {e.out, p.delivered_bytes, uint32_t(sound)};
}

}  // namespace dorn::audio
