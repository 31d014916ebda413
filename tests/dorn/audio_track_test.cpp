// Audio tracks of Dorn files: packets of transform-coded frames decoded
// through the track's decoder as frames are decoded, in both transform
// forms, across a jump and through damage.
#include <gtest/gtest.h>

#include "dorn/dorn_record.h"
#include "dorn_test_util.h"
#include "support/dorn_audio_builder.h"

namespace glint::test {
namespace {

constexpr uint32_t kFrames = 6;
constexpr uint32_t kFps = 10;

struct TrackCase {
  uint32_t rate, channels;
  uint32_t coding;  // DORN_AUDIO_DCT, DORN_AUDIO_DFT or both
};

// A file whose track k holds `cases[k]`, with the coded tracks beside it.
DornFile file_with(const std::vector<TrackCase>& cases, std::vector<CodedTrack>& coded) {
  DornFile f;
  f.rate_num = kFps;
  f.frames.assign(kFrames, DornFrameEntry{});
  for (size_t k = 0; k < cases.size(); ++k) {
    const TrackCase& c = cases[k];
    const bool per_channel = !(c.coding & DORN_AUDIO_DFT);
    const uint64_t share = uint64_t(c.rate) * 2 * c.channels / kFps;
    coded.push_back(code_track(tone_pcm(c.rate, c.channels, c.rate), c.rate, c.channels,
                               per_channel, 4, kFrames, share));
    const uint32_t format =
        c.rate | c.coding | DORN_AUDIO_16BIT | (c.channels == 2 ? DORN_AUDIO_STEREO : 0);
    f.tracks.push_back({coded.back().largest, format, uint32_t(10 + k)});
    for (uint32_t n = 0; n < kFrames; ++n)
      f.frames[n].packets.push_back(
          dorn_audio_packet(coded.back().pcm_bytes[n], coded.back().frames[n]));
  }
  return f;
}

std::vector<uint8_t> frame_audio(Dorn* dorn, size_t opened) {
  const dorn::OpenTrack& t = dorn::record_of(dorn)->tracks[opened];
  return {t.pcm.begin(), t.pcm.begin() + t.pcm_bytes};
}

TEST(DornAudio, TracksDecodeAsTheirFramesAreDecoded) {
  const std::vector<TrackCase> cases = {
      {22050, 2, DORN_AUDIO_DFT},
      {44100, 1, DORN_AUDIO_DCT},
      {16000, 2, DORN_AUDIO_DCT},
      // Both bits: the real DFT.
      {11025, 1, DORN_AUDIO_DCT | DORN_AUDIO_DFT},
  };
  std::vector<CodedTrack> coded;
  const std::vector<uint8_t> bytes = file_with(cases, coded).build();
  DornOpenOptions o = dorn_options();
  o.track_count = uint32_t(cases.size());
  for (uint32_t k = 0; k < cases.size(); ++k) o.track_ids[k] = 10 + k;
  DornPtr dorn = open_dorn_memory(bytes, o);
  ASSERT_TRUE(dorn);
  ASSERT_EQ(dorn->opened_tracks, cases.size());
  std::vector<std::vector<uint8_t>> got(cases.size());
  for (uint32_t n = 0; n < kFrames; ++n) {
    DornDecodeFrame(dorn.get());
    for (size_t k = 0; k < cases.size(); ++k) {
      const std::vector<uint8_t> a = frame_audio(dorn.get(), k);
      EXPECT_EQ(a.size(), coded[k].pcm_bytes[n]) << k << " frame " << n;
      got[k].insert(got[k].end(), a.begin(), a.end());
    }
    DornNextFrame(dorn.get());
  }
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_TRUE(got[k] == coded[k].decoded) << k;
}

TEST(DornAudio, AJumpStartsTheOverlapAfresh) {
  std::vector<CodedTrack> coded;
  const std::vector<uint8_t> bytes = file_with({{22050, 1, DORN_AUDIO_DCT}}, coded).build();
  DornOpenOptions o = dorn_options();
  o.track_count = 1;
  o.track_ids[0] = 10;
  DornPtr dorn = open_dorn_memory(bytes, o);
  ASSERT_TRUE(dorn);
  DornDecodeFrame(dorn.get());
  const std::vector<uint8_t> first = frame_audio(dorn.get(), 0);
  for (int n = 0; n < 3; ++n) {
    DornNextFrame(dorn.get());
    DornDecodeFrame(dorn.get());
  }
  DornGotoFrame(dorn.get(), 1, 0);
  DornDecodeFrame(dorn.get());
  // Cross-faded with the tail of frame 4, frame 1 would start differently.
  EXPECT_TRUE(frame_audio(dorn.get(), 0) == first);
}

TEST(DornAudio, AFrameCutShortIsSilenceAndTheNextFramesPlay) {
  std::vector<CodedTrack> coded;
  DornFile f = file_with({{22050, 2, DORN_AUDIO_DCT}}, coded);
  // Frame 2's packet loses the end of its last coded frame.
  std::vector<uint8_t>& packet = f.frames[1].packets[0];
  packet.resize(packet.size() - 40);
  const std::vector<uint8_t> bytes = f.build();
  DornOpenOptions o = dorn_options();
  o.track_count = 1;
  o.track_ids[0] = 10;
  DornPtr dorn = open_dorn_memory(bytes, o);
  ASSERT_TRUE(dorn);
  dorn::TrackDecoder* decoder = dorn::record_of(dorn.get())->tracks[0].decoder;
  for (uint32_t n = 0; n < kFrames; ++n) {
    DornDecodeFrame(dorn.get());
    const std::vector<uint8_t> a = frame_audio(dorn.get(), 0);
    EXPECT_EQ(a.size(), coded[0].pcm_bytes[n]) << n;
    EXPECT_EQ(dorn::track_decoder_damaged(decoder), n >= 1 ? 1u : 0u) << n;
    DornNextFrame(dorn.get());
  }
}

TEST(DornAudio, TracksWithoutADecoderAreSkipped) {
  // Rate 0 and no coding bit: no decoder, packets stepped over.
  for (uint32_t format : {uint32_t(DORN_AUDIO_DCT | DORN_AUDIO_16BIT), uint32_t(22050)}) {
    EXPECT_EQ(dorn::track_decoder_create(format), nullptr) << format;
  }
  EXPECT_EQ(dorn::track_decoder_create(DORN_AUDIO_DCT | DORN_AUDIO_STEREO | 0), nullptr);
  dorn::TrackDecoder* d = dorn::track_decoder_create(DORN_AUDIO_DFT | 8000);
  ASSERT_NE(d, nullptr);
  dorn::track_decoder_destroy(d);
}

}  // namespace
}  // namespace glint::test
