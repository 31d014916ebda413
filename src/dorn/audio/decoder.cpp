// The decoder reads every field where it lies, bounded by the packet: the
// coded frame carries no length of its own, so damage shows only as a
// frame that runs past its packet.
#include "dorn/audio/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dorn/audio/fft.h"
#include "dorn/audio/frame_bits.h"

namespace dorn::audio {

struct Decoder {
  Params p;
  std::vector<float> coef;     // N per coded channel
  std::vector<int16_t> frame;  // B / 2 samples, interleaved
  std::vector<int16_t> tail;   // V / 2 samples kept from the last frame
  std::vector<uint8_t> out;    // B - V bytes delivered
  std::vector<float> steps;    // per band
  bool first = true;
};

namespace {

// Run lengths of a long run, in units of 8 coefficients.
constexpr std::array<uint32_t, 16> kLongRun = {2,  3,  4,  5,  6,  8,  9,  10,
                                               11, 12, 13, 14, 15, 16, 32, 64};

float read_small_float(FrameBitReader& bits) {
  const uint32_t v = bits.read(29);
  const int e = int(v & 31);
  const uint32_t m = (v >> 5) & 0x7FFFFF;
  if (e >= 24) return 0.0f;
  const float value = std::ldexp(float(m), e - 23);
  return (v >> 28) & 1 ? -value : value;
}

// Reads one coded channel's N coefficients into `c`.
void read_channel(Decoder& d, FrameBitReader& bits, float* c) {
  const Params& p = d.p;
  c[0] = read_small_float(bits);
  c[1] = read_small_float(bits);
  for (uint32_t b = 0; b < p.bands(); ++b) d.steps[b] = band_step(bits.read(8));
  uint32_t k = 2, band = 0;
  while (k < p.n && !bits.overrun) {
    uint32_t run = 8;
    if (bits.read(1)) run = 8 * kLongRun[bits.read(4)];
    const uint32_t end = std::min(p.n, k + run);
    const unsigned width = bits.read(4);
    if (width == 0) {
      std::fill(c + k, c + end, 0.0f);
      k = end;
      continue;
    }
    for (; k < end; ++k) {
      while (k >= p.band_start[band + 1]) ++band;
      const uint32_t a = bits.read(width);
      if (a == 0) {
        c[k] = 0.0f;
        continue;
      }
      const float v = float(a) * d.steps[band];
      c[k] = bits.read(1) ? -v : v;
    }
  }
}

int16_t to_sample(float v) {
  // Clamped before the conversion: a float beyond int's range has no
  // defined conversion.
  v = std::clamp(v, -32768.0f, 32767.0f);
  return int16_t(std::lrint(v));
}

}  // namespace

Decoder* decoder_create(uint32_t rate, uint32_t channels, uint32_t flags) {
  const std::optional<Params> p = make_params(rate, channels, flags & kPerChannel);
  if (!p) return nullptr;
  Decoder* d = new (std::nothrow) Decoder;
  if (!d) return nullptr;
  try {
    d->p = *p;
    d->coef.resize(size_t(p->n) * p->coded);
    d->frame.resize(p->frame_bytes / 2);
    d->tail.resize(p->overlap_bytes / 2);
    d->out.resize(p->delivered_bytes);
    d->steps.resize(p->bands());
  } catch (const std::bad_alloc&) {
    delete d;
    return nullptr;
  }
  return d;
}

void decoder_destroy(Decoder* decoder) { delete decoder; }

const Params& decoder_params(const Decoder* decoder) { return decoder->p; }

void decoder_reset(Decoder* decoder) {
  if (decoder) decoder->first = true;
}

DecodedFrame decoder_frame(Decoder* decoder, std::span<const uint8_t> in) {
  Decoder& d = *decoder;
  const Params& p = d.p;
  FrameBitReader bits(in);
  if (p.per_channel) bits.read(2);
  for (uint32_t ch = 0; ch < p.coded; ++ch) read_channel(d, bits, d.coef.data() + size_t(ch) * p.n);
  if (bits.overrun) {
    std::fill(d.out.begin(), d.out.end(), uint8_t(0));
    d.first = true;
    return {d.out, in.size(), false};
  }

  for (uint32_t ch = 0; ch < p.coded; ++ch) {
    const std::span<float> c(d.coef.data() + size_t(ch) * p.n, p.n);
    if (p.per_channel) {
      dct3(c);
    } else {
      real_dft_inverse(c);
    }
    // Interleaved channels coded on their own; one coded signal in order.
    const uint32_t stride = p.per_channel ? p.coded : 1;
    for (uint32_t i = 0; i < p.n; ++i) d.frame[size_t(i) * stride + ch] = to_sample(c[i] * p.scale);
  }

  const int32_t half = int32_t(d.tail.size());
  if (!d.first) {
    for (int32_t i = 0; i < half; ++i)
      d.frame[i] = int16_t((i * int32_t(d.frame[i]) + (half - i) * int32_t(d.tail[i])) / half);
  }
  d.first = false;
  std::copy(d.frame.end() - half, d.frame.end(), d.tail.begin());
  const size_t samples = d.out.size() / 2;
  for (size_t i = 0; i < samples; ++i) {
    const uint16_t s = uint16_t(d.frame[i]);
    d.out[2 * i] = uint8_t(s);
    d.out[2 * i + 1] = uint8_t(s >> 8);
  }
  return {d.out, bits.bytes_used(), true};
}

size_t decoder_fill(Decoder* decoder, std::span<const uint8_t> in, std::span<uint8_t> pcm,
                    bool* damaged) {
  size_t done = 0;
  while (done < pcm.size() && !in.empty()) {
    const DecodedFrame f = decoder_frame(decoder, in);
    if (!f.ok && damaged) *damaged = true;
    const size_t n = std::min(f.pcm.size(), pcm.size() - done);
    std::memcpy(pcm.data() + done, f.pcm.data(), n);
    done += n;
    in = in.subspan(std::min(f.used, in.size()));
  }
  return done;
}

}  // namespace dorn::audio
