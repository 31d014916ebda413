// The headless audio service: virtual devices on the virtual clock, with
// captures to WAV files and injectable faults (headless_audio.h).
#include "platform/headless/headless_audio.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_drivers.h"
#include "platform/platform.h"
#include "platform/safe_output.h"

namespace glint::platform {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;
// Longer gaps than this (a day) are treated as this, so byte counts cannot overflow.
constexpr uint64_t kMaxStepMicros = 86'400 * kMicrosPerSecond;

// One captured track per (path, stream) pair, kept across reopens of the same stream so that later
// opens append to the same file.
struct Capture {
  std::string path;  // GLINT_AUDIO_CAPTURE when the capture began
  int stream = 0;
  AudioFormat format;
  std::vector<uint8_t> data;
  // rename_plain_capture compares this with the path to find the track that still holds the plain
  // file name.
  std::string written_as;  // the file written last ("" if none yet)
};

// One open virtual device. The bytes before `head` in `queue` are already consumed, so each update
// only moves an index instead of erasing.
struct Stream {
  AudioFormat format;
  uint32_t byte_rate = 0;
  // Bytes per sample frame (channels x bytes per sample). Consumption is rounded down to whole
  // frames.
  uint32_t block = 1;
  bool started = false;
  std::vector<uint8_t> queue;  // bytes from `head` on wait to be consumed
  uint64_t head = 0;
  // All bytes consumed since open. clear() does not reset it.
  uint64_t played = 0;
  uint64_t last_micros = 0;
  // For example, 44100 Hz stereo 16-bit gives a byte rate of 176400. Ten microseconds add
  // 1,764,000, which is one byte; rounded down to a 4-byte frame that is 0, so the credit is
  // carried over to the next update.
  uint64_t credit = 0;  // consumption owed, in bytes x 1e6 (fractions of a byte)
  Capture* capture = nullptr;
};

// Every driver entry locks `mutex` before touching anything here.
struct State {
  std::mutex mutex;
  std::map<AudioHandle, Stream> streams;
  // Handle 0 means failure, so it is never handed out.
  AudioHandle next_handle = 1;
  // unique_ptr keeps each Capture at a fixed address while the vector grows, so Stream::capture
  // stays valid. Captures outlive their streams and are written again at exit.
  std::vector<std::unique_ptr<Capture>> captures;
  std::optional<headless::AudioFault> fault_override;
  bool stalled_override = false;
  // Makes sure the atexit handler is registered only once.
  bool exit_hook = false;
};

State& state() {
  static State s;
  return s;
}

// The words of GLINT_HEADLESS_AUDIO.
bool env_has(const char* word) {
  // Matches whole comma-separated words, ignoring case: "fail,stall" has both "fail" and "stall",
  // but "stalled" does not match "stall".
  const char* env = std::getenv("GLINT_HEADLESS_AUDIO");
  if (!env) return false;
  const size_t n = std::strlen(word);
  for (const char* p = env; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && !strncasecmp(p, word, n)) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

headless::AudioFault current_fault(const State& s) {
  // A test override wins over the environment. After that the order is missing, then fail, then
  // nostart.
  if (s.fault_override) return *s.fault_override;
  if (env_has("missing")) return headless::AudioFault::missing;
  if (env_has("fail")) return headless::AudioFault::open_fails;
  if (env_has("nostart")) return headless::AudioFault::never_starts;
  return headless::AudioFault::none;
}

bool stalled(const State& s) { return s.stalled_override || env_has("stall"); }

// ---- captures ----

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
  // Little-endian, as the RIFF header needs.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// Builds the 44-byte RIFF/WAVE PCM header. The data size is capped so that 36 + size still fits in
// 32 bits.
std::vector<uint8_t> wav_header(const AudioFormat& f, uint64_t data_size) {
  const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(data_size, 0xFFFFFFFFu - 36));
  const uint32_t block = f.channels * (f.bits / 8);
  std::vector<uint8_t> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  put_u32(h, 36 + size);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_u32(h, 16);
  put_u16(h, 1);  // PCM
  put_u16(h, f.channels);
  put_u32(h, f.rate);
  put_u32(h, f.rate * block);
  put_u16(h, block);
  put_u16(h, f.bits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put_u32(h, size);
  return h;
}

// PATH.wav with "-suffix" before the extension.
std::string suffixed(const std::string& path, const std::string& suffix) {
  // "out/a.wav" with "tone" gives "out/a-tone.wav". In "out.d/a" the last dot comes before the
  // last slash, so the result is "out.d/a-tone".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + "-" + suffix;
  return path.substr(0, dot) + "-" + suffix + path.substr(dot);
}

// How many tracks (not the tone) have been captured to this path.
unsigned tracks_captured(const State& s, const std::string& path) {
  unsigned n = 0;
  for (const auto& c : s.captures)
    if (c->path == path && c->stream != kAudioStreamTone) ++n;
  return n;
}

std::string capture_name(const State& s, const Capture& c) {
  // The tone always gets "-tone". A track gets its stream number only once a second track shares
  // the path; a lone track keeps the plain path.
  if (c.stream == kAudioStreamTone) return suffixed(c.path, "tone");
  if (tracks_captured(s, c.path) > 1) return suffixed(c.path, std::to_string(c.stream));
  return c.path;
}

// Rewrites the whole file from the header and all data gathered so far; it is called on close and
// again at exit. `written_as` changes only when the commit succeeds.
void write_capture(const State& s, Capture& c) {
  const std::string name = capture_name(s, c);
  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) {
    debug_output(("audio: cannot write capture " + name + "\n").c_str());
    return;
  }
  const std::vector<uint8_t> header = wav_header(c.format, c.data.size());
  std::fwrite(header.data(), 1, header.size(), output.file);
  if (!c.data.empty()) std::fwrite(c.data.data(), 1, c.data.size(), output.file);
  if (!glint::platform::safe_output_commit(output)) {
    debug_output(("audio: cannot write capture " + name + "\n").c_str());
    return;
  }
  c.written_as = name;
}

// A second track on a path: the first one's plain PATH.wav takes its track name.
void rename_plain_capture(State& s, const std::string& path) {
  // Runs just after a second track is added. The track that still owns the plain file is renamed
  // to its numbered name; if the rename fails, `written_as` keeps the old name.
  for (const auto& c : s.captures) {
    if (c->path != path || c->stream == kAudioStreamTone || c->written_as != path) continue;
    const std::string name = suffixed(path, std::to_string(c->stream));
    if (std::rename(path.c_str(), name.c_str()) == 0) c->written_as = name;
  }
}

// Declared here because write_all_at_exit needs it before its definition.
void update(State& s, Stream& st);

// First consumes the time that has passed for each open stream so their captures include it, then
// writes every capture, including those of streams already closed.
void write_all_at_exit() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  for (auto& [handle, st] : s.streams) update(s, st);
  for (auto& c : s.captures) write_capture(s, *c);
}

// Returns null when GLINT_AUDIO_CAPTURE is unset or empty. An existing capture for the same path
// and stream is reused.
Capture* capture_for(State& s, const AudioFormat& format, int stream) {
  const char* env = std::getenv("GLINT_AUDIO_CAPTURE");
  if (!env || !*env) return nullptr;
  const std::string path = env;
  for (auto& c : s.captures) {
    if (c->path != path || c->stream != stream) continue;
    if (c->format.rate != format.rate || c->format.channels != format.channels ||
        c->format.bits != format.bits) {
      c->format = format;  // a new format starts the track's file again
      c->data.clear();
    }
    return c.get();
  }
  // Counted before the push, so this is true only for the second track on the path. A third track
  // finds the first one already renamed.
  const bool second_track = stream != kAudioStreamTone && tracks_captured(s, path) == 1;
  s.captures.push_back(std::make_unique<Capture>(Capture{path, stream, format, {}, ""}));
  if (second_track) rename_plain_capture(s, path);
  if (!s.exit_hook) {
    s.exit_hook = true;
    std::atexit(write_all_at_exit);
  }
  return s.captures.back().get();
}

// ---- the virtual device ----

// Consumes what the time since the last update allows.
void update(State& s, Stream& st) {
  // The clock readings at each call decide how much is consumed; nothing is consumed between
  // calls.
  const uint64_t now = micros();
  // A clock reading earlier than last_micros gives 0. The cap of a day keeps elapsed x byte_rate
  // within 64 bits, even at the largest rate open() accepts.
  const uint64_t elapsed = std::min(now - std::min(now, st.last_micros), kMaxStepMicros);
  st.last_micros = now;
  // While a stream is not started or is stalled, time passes without consumption, and no credit is
  // saved up to be spent later.
  if (!st.started || stalled(s)) {
    st.credit = 0;
    return;
  }
  st.credit += elapsed * st.byte_rate;
  uint64_t can = st.credit / kMicrosPerSecond;
  can -= can % st.block;
  const uint64_t waiting = st.queue.size() - st.head;
  const uint64_t n = std::min(can, waiting);
  // Starved: fewer bytes were waiting than the time allowed. The unused time is dropped rather
  // than owed, so bytes queued later are not played at once to catch up.
  if (n < can) {
    st.credit = 0;  // starved: the rest of the time was silence
  } else {
    st.credit -= n * kMicrosPerSecond;
  }
  if (n == 0) return;
  // The capture receives exactly the bytes the device consumed, in order.
  if (st.capture)
    st.capture->data.insert(st.capture->data.end(), st.queue.begin() + st.head,
                            st.queue.begin() + st.head + n);
  st.head += n;
  st.played += n;
  // When everything is consumed the queue is emptied. Otherwise the consumed prefix is erased only
  // once it is over 64 KiB and more than half the buffer, which bounds memory without erasing on
  // every update.
  if (st.head == st.queue.size()) {
    st.queue.clear();
    st.head = 0;
  } else if (st.head > 65536 && st.head * 2 > st.queue.size()) {
    st.queue.erase(st.queue.begin(), st.queue.begin() + st.head);
    st.head = 0;
  }
}

// Map nodes do not move, so the pointer stays valid until that handle is erased.
Stream* find(State& s, AudioHandle handle) {
  auto it = s.streams.find(handle);
  return it == s.streams.end() ? nullptr : &it->second;
}

bool available() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return current_fault(s) != headless::AudioFault::missing;
}

// Returns 0 under the missing or open_fails fault, and for formats outside 8 or 16 bits, 1 to 2
// channels, or 1 to 1,000,000 Hz.
AudioHandle open(const AudioFormat& format, int stream) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const headless::AudioFault fault = current_fault(s);
  if (fault == headless::AudioFault::missing || fault == headless::AudioFault::open_fails) return 0;
  if ((format.bits != 8 && format.bits != 16) || format.channels < 1 || format.channels > 2 ||
      format.rate == 0 || format.rate > 1'000'000)
    return 0;
  Stream st;
  st.format = format;
  st.block = format.channels * (format.bits / 8);
  st.byte_rate = audio_byte_rate(format);
  // Under never_starts the stream opens but consumes nothing, so played() stays 0.
  st.started = fault != headless::AudioFault::never_starts;
  // Time is counted from the open, not from the clock's origin.
  st.last_micros = micros();
  st.capture = capture_for(s, format, stream);
  const AudioHandle handle = s.next_handle++;
  // When the counter wraps it skips 0.
  if (s.next_handle == 0) s.next_handle = 1;
  s.streams.emplace(handle, std::move(st));
  return handle;
}

// A started stream returns true at once. Otherwise the mutex is released before sleeping, so other
// calls can proceed while the caller waits out the whole timeout.
bool wait_started(AudioHandle handle, uint32_t timeout_ms) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  Stream* st = find(s, handle);
  if (!st) return false;
  if (st->started) return true;
  lock.unlock();
  sleep_ms(timeout_ms);  // a device that never starts keeps the caller the whole time
  return false;
}

bool queue(AudioHandle handle, const uint8_t* bytes, uint64_t count) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Stream* st = find(s, handle);
  // A null pointer is accepted only together with a count of 0.
  if (!st || (count && !bytes)) return false;
  // Consuming first means the new bytes are not charged for time that passed before they were
  // queued.
  update(s, *st);
  st->queue.insert(st->queue.end(), bytes, bytes + count);
  return true;
}

uint64_t played(AudioHandle handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Stream* st = find(s, handle);
  if (!st) return 0;
  update(s, *st);
  return st->played;
}

// Drops the waiting bytes after consuming what the elapsed time allowed; `played` and the credit
// are kept.
void clear(AudioHandle handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Stream* st = find(s, handle);
  if (!st) return;
  update(s, *st);
  st->queue.clear();
  st->head = 0;
}

// The caller must hold the mutex. The capture file is written before the stream goes, and the
// Capture itself stays in `captures`.
void close_locked(State& s, AudioHandle handle) {
  Stream* st = find(s, handle);
  if (!st) return;
  update(s, *st);
  if (st->capture) write_capture(s, *st->capture);
  s.streams.erase(handle);
}

void close(AudioHandle handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  close_locked(s, handle);
}

}  // namespace

// Initializers are positional, so their order must follow the fields of AudioDriver.
const AudioDriver headless_audio{available, open, wait_started, queue, played, clear, close};

namespace headless {

// Stays in force, over GLINT_HEADLESS_AUDIO, until reset_audio().
void set_audio_fault(AudioFault fault) {
  std::lock_guard lock(state().mutex);
  state().fault_override = fault;
}

void set_audio_stalled(bool on) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Consumption up to now happens before the stall begins or ends.
  for (auto& [handle, st] : s.streams) update(s, st);
  s.stalled_override = on;
}

unsigned audio_streams_open() {
  std::lock_guard lock(state().mutex);
  return static_cast<unsigned>(state().streams.size());
}

// Bytes queued but not yet consumed, after catching up with the clock.
uint64_t audio_pending(AudioHandle handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Stream* st = find(s, handle);
  if (!st) return 0;
  update(s, *st);
  return st->queue.size() - st->head;
}

// Closes each stream, writing its capture, then forgets all captures. The environment faults still
// apply, and exit_hook stays set, so the exit handler later finds nothing to write.
void reset_audio() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  while (!s.streams.empty()) close_locked(s, s.streams.begin()->first);
  s.captures.clear();
  s.fault_override.reset();
  s.stalled_override = false;
}

}  // namespace headless
}  // namespace glint::platform
