// The read-ahead of source frames on the helper thread (read_ahead.h).
#include "media/input/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "util/worker.h"

namespace media {

struct ReadAhead {
  enum class Phase { idle, running, ready };
  util::Worker worker;
  GFileRecord record{};  // the shadow GFile the reader writes
  GFileState shadow;     // the reader's state while it reads ahead
  Phase phase = Phase::idle;
  // What the read ahead gave.
  bool ok = true;
  std::string fault;
  std::exception_ptr failure;  // anything else the reader threw
  std::vector<std::pair<uint32_t, std::string>> reports;
  // The decoded picture, copied out of the reader's buffers (two: the
  // caller still works on the one taken before).
  std::vector<uint8_t> pixels[2];
  uint8_t palettes[2][768] = {};
  int slot = 0;  // the buffer the frame read ahead goes to
  FrameView view;
  bool view_palette_is_input = false;  // the view's palette is the GFile's input palette
  ~ReadAhead() { util::worker_stop(worker); }
};

void ReadAheadDeleter::operator()(ReadAhead* ahead) const { delete ahead; }

namespace {

std::atomic<unsigned> g_threads{1};
std::atomic<bool> g_read_ahead_of_copies{false};

// The reports of the read running on this thread, for the caller to pass on.
thread_local std::vector<std::pair<uint32_t, std::string>>* t_reports = nullptr;

uint8_t keep_report(const char* text, uint32_t kind) {
  if (t_reports) t_reports->emplace_back(kind, text);
  return 0;
}

// Row bytes of a view's pixels.
size_t row_bytes(const FrameView& view) {
  return (size_t(std::max(view.width, 0)) * size_t(view.bits) + 7) / 8;
}

// The reader's picture into the read-ahead's own buffer, top row first.
void copy_view(ReadAhead& ahead, const uint8_t* input_palette) {
  const FrameView& from = ahead.shadow.view;
  ahead.view = from;
  ahead.view_palette_is_input = false;
  if (!from.first) return;
  const size_t bytes = row_bytes(from);
  std::vector<uint8_t>& pixels = ahead.pixels[ahead.slot];
  pixels.resize(bytes * size_t(std::max(from.height, 0)));
  for (int32_t y = 0; y < from.height; ++y)
    std::memcpy(pixels.data() + size_t(y) * bytes, from.first + ptrdiff_t(y) * from.stride, bytes);
  ahead.view.first = pixels.data();
  ahead.view.stride = ptrdiff_t(bytes);
  if (from.palette == input_palette) {
    ahead.view_palette_is_input = true;
  } else if (from.palette) {
    std::memcpy(ahead.palettes[ahead.slot], from.palette, 768);
    ahead.view.palette = ahead.palettes[ahead.slot];
  }
}

// The task on the helper thread: one source frame through the reader.
void read_frame_ahead(ReadAhead& ahead) {
  t_reports = &ahead.reports;
  GFileState& shadow = ahead.shadow;
  ahead.ok = false;
  ahead.fault = "damaged data";
  try {
    ahead.ok = shadow.ops->read_frame(ahead.record.pub, shadow, false);
  } catch (const DecodeFault& caught) {
    if (caught.what) ahead.fault = caught.what;
  } catch (...) {
    ahead.failure = std::current_exception();
  }
  try {
    copy_view(ahead, ahead.record.pub.input_palette);
  } catch (...) {
    if (!ahead.failure) ahead.failure = std::current_exception();
  }
  t_reports = nullptr;
}

void start_read_ahead(GFile& gfile, GFileState& state) {
  if (!state.ahead) state.ahead.reset(new ReadAhead);
  ReadAhead& ahead = *state.ahead;
  if (!util::worker_start(ahead.worker)) return;  // the next frame is read in turn
  // The shadow GFile: what readers read of it (name, sizes, the input
  // palette to compare with) as the caller has it now.
  ahead.record.pub = gfile;
  ahead.record.state = &ahead.shadow;
  GFileState& shadow = ahead.shadow;
  shadow.source = std::move(state.source);
  shadow.ops = state.ops;
  shadow.status = state.status ? keep_report : nullptr;
  shadow.view = state.view;
  shadow.frame_palette_changed = false;
  shadow.damage = GFILE_DAMAGE_NONE;
  shadow.damage_reason.clear();
  ahead.reports.clear();
  ahead.failure = nullptr;
  ahead.slot ^= 1;  // the caller holds the other buffer
  ahead.phase = ReadAhead::Phase::running;
  util::worker_post(ahead.worker, [&ahead] { read_frame_ahead(ahead); });
}

// The frame read ahead becomes the state's current source frame.
SourceReadResult take_read_ahead(GFile& gfile, GFileState& state) {
  ReadAhead& ahead = *state.ahead;
  ahead.phase = ReadAhead::Phase::idle;
  if (ahead.failure) std::rethrow_exception(std::exchange(ahead.failure, nullptr));
  const GFile& read = ahead.record.pub;
  std::memcpy(gfile.input_palette, read.input_palette, 768);
  gfile.frame_bytes = read.frame_bytes;
  state.view = ahead.view;
  if (ahead.view_palette_is_input) state.view.palette = gfile.input_palette;
  if (ahead.shadow.frame_palette_changed) state.frame_palette_changed = true;
  for (const auto& [kind, text] : ahead.reports)
    if (state.status) state.status(text.c_str(), kind);
  ahead.reports.clear();
  if (ahead.shadow.damage != GFILE_DAMAGE_NONE)
    note_frame_damage(state, ahead.shadow.damage, "%s", ahead.shadow.damage_reason.c_str());
  return SourceReadResult{ahead.ok, ahead.fault};
}

}  // namespace

SourceReadResult read_here(GFile& gfile, GFileState& state, bool skipping) {
  SourceReadResult result;
  try {
    result.ok = state.ops->read_frame(gfile, state, skipping);
  } catch (const DecodeFault& caught) {
    result.ok = false;
    if (caught.what) result.fault = caught.what;
  }
  return result;
}

void set_read_ahead_of_copies(bool on) { g_read_ahead_of_copies = on; }

void set_input_threads(unsigned threads) { g_threads = std::max(1u, threads); }
unsigned input_threads() { return g_threads; }

void read_ahead_settle(GFileState& state) {
  if (!state.ahead) return;
  ReadAhead& ahead = *state.ahead;
  if (ahead.phase == ReadAhead::Phase::running) {
    util::worker_wait(ahead.worker);
    ahead.phase = ReadAhead::Phase::ready;
  }
  if (ahead.shadow.source) state.source = std::move(ahead.shadow.source);
}

void read_ahead_discard(GFileState& state) {
  if (!state.ahead) return;
  read_ahead_settle(state);
  state.ahead->phase = ReadAhead::Phase::idle;
  state.ahead->failure = nullptr;
  state.ahead->reports.clear();
}

SourceReadResult read_in_turn(GFile& gfile, GFileState& state, bool more_follow) {
  SourceReadResult result;
  if (state.ahead && state.ahead->phase != ReadAhead::Phase::idle) {
    read_ahead_settle(state);
    result = take_read_ahead(gfile, state);
  } else {
    result = read_here(gfile, state, false);
  }
  if (more_follow && input_threads() > 1 && (!state.reads_are_copies || g_read_ahead_of_copies)) {
    // The reader's buffers change with the next read: the caller's frame
    // moves to the read-ahead's buffer first (it is there already when it
    // was read ahead).
    if (!state.ahead) state.ahead.reset(new ReadAhead);
    ReadAhead& ahead = *state.ahead;
    if (state.view.first && state.view.first != ahead.pixels[ahead.slot].data()) {
      ahead.shadow.view = state.view;
      ahead.slot ^= 1;
      copy_view(ahead, gfile.input_palette);
      state.view = ahead.view;
      if (ahead.view_palette_is_input) state.view.palette = gfile.input_palette;
    }
    start_read_ahead(gfile, state);
  }
  return result;
}

}  // namespace media

extern "C" ORX_API uint32_t GFileSetThreads(uint32_t threads) {
  media::set_input_threads(util::threads_for(threads == 0 ? 1 : threads));
  return media::input_threads();
}
