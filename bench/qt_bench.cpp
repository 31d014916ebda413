// QuickTime reading in frames per second: 640 x 480 movies made by
// GStreamer's muxer (`raw ` 24-bit, and `png `), read by our reader and,
// beside it, by GStreamer (demuxing only for `raw `, demuxing and PNG
// decoding for `png `; a process per run, so its start-up is in the
// figure). Rates are per wall-clock second. Needs gst-launch-1.0 with qtmux
// and pngenc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/quicktime/qt_reader.h"

namespace {

constexpr uint32_t kFrames = 100;

struct Coding {
  const char* name;     // in the file name
  const char* encoder;  // GStreamer elements between the caps and the muxer
  const char* decoder;  // GStreamer elements after the demuxer
};
constexpr Coding kCodings[] = {{"raw", "", ""}, {"png", "pngenc !", "pngdec !"}};

std::string movie_name(int coding) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-qt-" + kCodings[coding].name + "-" +
         std::to_string(getpid()) + ".mov";
}

// The movie of a coding, made on first use; empty when it cannot be made.
const std::string& movie_file(int coding) {
  static std::string names[2];
  static bool made[2] = {false, false};
  if (!made[coding]) {
    made[coding] = true;
    std::string n = movie_name(coding);
    const std::string command =
        "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
        " pattern=smpte ! video/x-raw,format=RGB,width=640,height=480,framerate=15/1 ! " +
        kCodings[coding].encoder + " qtmux ! filesink location='" + n + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) n.clear();
    names[coding] = n;
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit([] {
        for (int c = 0; c < 2; ++c) std::remove(movie_name(c).c_str());
      });
    }
  }
  return names[coding];
}

void BM_QtRead(benchmark::State& state) {
  const int coding = int(state.range(0));
  state.SetLabel(kCodings[coding].name);
  if (movie_file(coding).empty()) {
    state.SkipWithError("GStreamer's qtmux or pngenc is not available to make the movie");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    media::qt::QtError error;
    media::qt::QtFile* file =
        media::qt::qt_open(movie_file(coding), media::qt::QuickTimeLimits{}, error);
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
BENCHMARK(BM_QtRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GstQtDemux(benchmark::State& state) {
  const int coding = int(state.range(0));
  state.SetLabel(kCodings[coding].name);
  if (movie_file(coding).empty()) {
    state.SkipWithError("GStreamer's qtmux or pngenc is not available to make the movie");
    return;
  }
  const std::string command = "gst-launch-1.0 -q filesrc location='" + movie_file(coding) +
                              "' ! qtdemux ! " + kCodings[coding].decoder +
                              " fakesink >/dev/null 2>&1";
  uint64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gst-launch-1.0 failed");
    frames += kFrames;
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GstQtDemux)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
