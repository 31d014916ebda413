// QuickTime reading in frames per second: a 640 x 480 `raw ` 24-bit movie
// made by GStreamer's muxer, read by our reader and, beside it, demuxed by
// GStreamer (a process per run, so its start-up is in the figure). Rates
// are per wall-clock second. Needs gst-launch-1.0 with qtmux.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/quicktime/qt_reader.h"

namespace {

constexpr uint32_t kFrames = 100;

const std::string& movie_file() {
  static const std::string name = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string n = std::string(dir) + "/glint-bench-qt-" + std::to_string(getpid()) + ".mov";
    const std::string command =
        "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
        " pattern=smpte ! video/x-raw,format=RGB,width=640,height=480,framerate=15/1 ! qtmux ! "
        "filesink location='" +
        n + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) n.clear();
    std::atexit([] {
      const char* d = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
      std::remove(
          (std::string(d) + "/glint-bench-qt-" + std::to_string(getpid()) + ".mov").c_str());
    });
    return n;
  }();
  return name;
}

void BM_QtRead(benchmark::State& state) {
  if (movie_file().empty()) {
    state.SkipWithError("GStreamer's qtmux is not available to make the movie");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    media::qt::QtError error;
    media::qt::QtFile* file = media::qt::qt_open(movie_file(), media::qt::ReadLimits{}, error);
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    const uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    const uint32_t count = media::qt::qt_video(file)->frame_count;
    for (uint32_t n = 0; n < count; ++n) media::qt::qt_read_frame(file, n, pixels, bytes);
    benchmark::DoNotOptimize(pixels[0]);
    frames += count;
    media::qt::qt_close(file);
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QtRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GstQtDemux(benchmark::State& state) {
  if (movie_file().empty()) {
    state.SkipWithError("GStreamer's qtmux is not available to make the movie");
    return;
  }
  const std::string command = "gst-launch-1.0 -q filesrc location='" + movie_file() +
                              "' ! qtdemux ! fakesink >/dev/null 2>&1";
  uint64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gst-launch-1.0 failed");
    frames += kFrames;
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GstQtDemux)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
