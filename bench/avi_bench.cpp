// AVI writing and reading in frames per second for 640 x 480 pictures:
// 24-bit, 8-bit (with a palette change every tenth frame) and RLE8. Beside
// the reads, GStreamer's demuxer on the same files (a process per run, so
// its start-up is in the figure) where gst-launch-1.0 is installed. Files
// live in memory-backed storage where there is some; rates are per wall-clock
// second, as the peer runs in its own process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/avi/avi_reader.h"
#include "media/avi/avi_writer.h"

namespace {

using namespace media::avi;

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 100;

std::string scratch_name(const std::string& what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-avi-" + what + "-" + std::to_string(getpid()) + ".avi";
}

std::vector<uint8_t> picture(uint16_t bits, uint32_t n) {
  const size_t stride = ((size_t(bits) * kWidth + 31) / 32) * 4;
  std::vector<uint8_t> dib(stride * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < stride; ++x) {
      // Flat areas and gradients, as in a drawn animation.
      dib[y * stride + x] =
          uint8_t(((x / 24 + y / 16 + n) & 3) * 40 + (x < stride / 2 ? 0 : y / 8));
    }
  }
  return dib;
}

std::vector<uint8_t> palette(uint32_t n) {
  std::vector<uint8_t> p(1024);
  for (size_t k = 0; k < 1024; ++k) p[k] = uint8_t(k * 7 + n / 10);
  return p;
}

int64_t write_file(const std::string& name, uint16_t bits, VideoCodec codec) {
  VideoFormat v;
  v.width = kWidth;
  v.height = kHeight;
  v.bits = bits;
  v.codec = codec;
  std::string error;
  Writer* w = avi_create(name, v, error);
  if (!w) return -1;
  const std::vector<uint8_t> a = picture(bits, 0), b = picture(bits, 1);
  for (uint32_t n = 0; n < kFrames; ++n) {
    const std::vector<uint8_t> pal = palette(n);
    if (avi_put_frame(w, (n & 1 ? b : a).data(), pal.data()) < 0) break;
  }
  return avi_commit(w);
}

struct Kind {
  uint16_t bits;
  VideoCodec codec;
  const char* name;
};
constexpr Kind kKinds[] = {
    {24, VideoCodec::none, "24"}, {8, VideoCodec::none, "8"}, {8, VideoCodec::rle8, "rle8"}};

const std::string& sample_file(int kind) {
  static std::string names[3];
  std::string& name = names[kind];
  if (name.empty()) {
    name = scratch_name(std::string("read-") + kKinds[kind].name);
    write_file(name, kKinds[kind].bits, kKinds[kind].codec);
    std::atexit([] {
      for (const std::string& n : names)
        if (!n.empty()) std::remove(n.c_str());
    });
  }
  return name;
}

void frames_per_second(benchmark::State& state, uint64_t frames) {
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_AviWrite(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  const std::string name = scratch_name("write");
  uint64_t frames = 0;
  for (auto _ : state) {
    if (write_file(name, kind.bits, kind.codec) < 0) state.SkipWithError("write failed");
    frames += kFrames;
  }
  std::remove(name.c_str());
  state.SetLabel(kind.name);
  frames_per_second(state, frames);
}
BENCHMARK(BM_AviWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AviRead(benchmark::State& state) {
  const std::string& name = sample_file(int(state.range(0)));
  uint64_t frames = 0;
  for (auto _ : state) {
    AviError error;
    AviFile* file = avi_open(name, AviLimits{}, error);
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    DecodedFrame frame;
    for (uint32_t n = 0; n < avi_video(file)->frame_count; ++n) avi_read_frame(file, n, frame);
    benchmark::DoNotOptimize(frame.first[0]);
    frames += avi_video(file)->frame_count;
    avi_close(file);
  }
  state.SetLabel(kKinds[state.range(0)].name);
  frames_per_second(state, frames);
}
BENCHMARK(BM_AviRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: GStreamer's demuxer handing every frame to a sink (the RLE8
// frames stay undecoded: GStreamer's own plugins have no decoder for them).
void BM_GstDemux(benchmark::State& state) {
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) {
    state.SkipWithError("gst-launch-1.0 is not installed");
    return;
  }
  const std::string& name = sample_file(int(state.range(0)));
  const std::string command =
      "gst-launch-1.0 -q filesrc location='" + name + "' ! avidemux ! fakesink >/dev/null 2>&1";
  uint64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gst-launch-1.0 failed");
    frames += kFrames;
  }
  state.SetLabel(kKinds[state.range(0)].name);
  frames_per_second(state, frames);
}
BENCHMARK(BM_GstDemux)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writing peer: GStreamer's muxer taking 24-bit frames from a raw file
// (a process per run).
void BM_GstMux(benchmark::State& state) {
  if (std::system("gst-inspect-1.0 rawvideoparse >/dev/null 2>&1") != 0) {
    state.SkipWithError("GStreamer's rawvideoparse is not installed");
    return;
  }
  const std::string raw = scratch_name("raw"), out = scratch_name("mux");
  {
    FILE* f = std::fopen(raw.c_str(), "wb");
    const std::vector<uint8_t> a = picture(24, 0);
    for (uint32_t n = 0; n < kFrames; ++n) std::fwrite(a.data(), 1, a.size(), f);
    std::fclose(f);
  }
  const std::string command = "gst-launch-1.0 -q filesrc location='" + raw +
                              "' ! rawvideoparse width=640 height=480 format=bgr framerate=15/1 "
                              "! avimux ! filesink location='" +
                              out + "' >/dev/null 2>&1";
  uint64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gst-launch-1.0 failed");
    frames += kFrames;
  }
  std::remove(raw.c_str());
  std::remove(out.c_str());
  state.SetLabel("24");
  frames_per_second(state, frames);
}
BENCHMARK(BM_GstMux)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
