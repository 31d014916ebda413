// The background reader: what comes through the ring equals the file, for
// any order of reads, while the worker and other readers run; the worker
// lives exactly as long as its readers.
#include "dorn/reader/reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "support/temp_dir.h"

namespace glint::test {
namespace {

using dorn::reader::kStep;
using dorn::reader::Reader;

// Each byte is the low 8 bits of one draw from an mt19937 seeded with `seed`, so the same seed
// always rebuilds the same contents and different seeds give files that differ from one another.
std::string pattern_bytes(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  std::mt19937 rng(seed);
  for (char& c : s) c = char(rng());
  return s;
}

// The worker's period and pause are global and outlive a test, so SetUp speeds the worker up to 1
// ms and TearDown unpauses it and restores 200 ms, undoing what later tests change.
struct ReaderFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override { dorn::reader::worker_set_period_ms(1); }
  void TearDown() override {
    dorn::reader::worker_pause(false);
    dorn::reader::worker_set_period_ms(200);
  }
};

// Reads random stretches (forward runs, jumps back and ahead, continuing
// reads with offset -1) and compares them with the file.
void check_random_reads(Reader& r, const std::string& data, uint32_t seed, int reads) {
  std::mt19937 rng(seed);
  uint64_t next = 0;
  for (int k = 0; k < reads; ++k) {
    // Kind 0 jumps to a random offset inside the file, kind 1 continues with offset -1, and kinds
    // 2 and 3 continue by passing the next offset explicitly, so half the reads run forward
    // without relying on -1.
    const uint32_t kind = rng() % 4;
    int64_t offset = kind == 0 ? int64_t(rng() % data.size()) : kind == 1 ? -1 : int64_t(next);
    // About one read in three may span up to three steps and so crosses ring boundaries; the rest
    // stay under 2000 bytes.
    const size_t count = rng() % 3 == 0 ? rng() % (3 * kStep) : rng() % 2000;
    std::vector<uint8_t> out(count);
    // `at` is where the read must start in the file; -1 means right after the previous read,
    // tracked here in `next`.
    const uint64_t at = offset < 0 ? next : uint64_t(offset);
    const size_t got = dorn::reader::reader_read(r, offset, out);
    // Reads are clipped at the end of the file, and reads starting at or past it return nothing:
    // with 200000 bytes, a 2000-byte read at 199500 must return 500.
    const size_t expected = at >= data.size() ? 0 : std::min<size_t>(count, data.size() - at);
    ASSERT_EQ(got, expected) << "read " << k << " at " << at;
    ASSERT_EQ(std::memcmp(out.data(), data.data() + at, got), 0) << "read " << k << " at " << at;
    // `next` follows the bytes actually returned, so after a clipped read it sits at the file's
    // end and the next continuing read expects 0.
    next = at + got;
    // Occasional pauses of up to 2 ms let the worker refill rings between reads.
    if (rng() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
  }
}

// Four threads share the one worker, each with its own file size, seed and ring size, so their
// rings fill and wrap at different points.
TEST_F(ReaderFixture, RandomReadsEqualTheFileWhileOtherReadersRun) {
  constexpr int kReaders = 4;
  std::vector<std::string> data;
  for (int k = 0; k < kReaders; ++k) {
    data.push_back(pattern_bytes(200000 + 12345 * k, k));
    dir.write("r" + std::to_string(k), data.back());
  }
  std::vector<std::thread> threads;
  for (int k = 0; k < kReaders; ++k) {
    threads.emplace_back([&, k] {
      Reader r;
      ASSERT_TRUE(dorn::reader::reader_open_path(r, dir.file("r" + std::to_string(k)).c_str(), 0));
      ASSERT_TRUE(dorn::reader::reader_set_buffer(r, (k + 1) * kStep * 2, 0));
      check_random_reads(r, data[k], 100 + k, 400);
      dorn::reader::reader_close(r);
    });
  }
  for (auto& t : threads) t.join();
  // Once every reader has closed, the worker must have stopped.
  EXPECT_FALSE(dorn::reader::worker_running());
}

TEST_F(ReaderFixture, TheWorkerFillsTheRingAheadOfTheReads) {
  const std::string data = pattern_bytes(300000, 7);
  dir.write("f", data);
  Reader r;
  ASSERT_TRUE(dorn::reader::reader_open_path(r, dir.file("f").c_str(), 0));
  ASSERT_TRUE(dorn::reader::reader_set_buffer(r, 8 * kStep, 0));
  EXPECT_TRUE(dorn::reader::worker_running());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls with a 5-second deadline so a worker that never fills makes the test fail rather than
  // hang.
  while (r.buffered.load() < 4 * kStep && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(r.buffered.load(), 4 * kStep) << "at least half the ring, by the worker alone";
  std::vector<uint8_t> out(3 * kStep);
  // No read has run yet, so the bytes buffered so far come from the worker alone.
  ASSERT_EQ(dorn::reader::reader_read(r, 0, out), out.size());
  EXPECT_EQ(std::memcmp(out.data(), data.data(), out.size()), 0);
  dorn::reader::reader_close(r);
  EXPECT_FALSE(dorn::reader::worker_running());
}

TEST_F(ReaderFixture, RereadsRingHitsAndJumps) {
  dorn::reader::worker_pause(true);  // only the test steps the ring
  const std::string data = pattern_bytes(10 * kStep, 3);
  dir.write("f", data);
  Reader r;
  ASSERT_TRUE(dorn::reader::reader_open_path(r, dir.file("f").c_str(), 0));
  ASSERT_TRUE(dorn::reader::reader_set_buffer(r, 4 * kStep, 0));
  // With the worker paused, reader_idle steps the ring by hand until it holds four steps, filling
  // it completely.
  dorn::reader::reader_idle(r, 4 * kStep);
  EXPECT_EQ(r.buffered.load(), 4 * kStep);

  std::vector<uint8_t> a(5000), b(5000);
  // file_reads counts file accesses; reads answered from the ring leave it unchanged, which the
  // checks below rely on.
  const uint64_t reads0 = r.file_reads.load();
  ASSERT_EQ(dorn::reader::reader_read(r, 100, a), 5000u);
  ASSERT_EQ(dorn::reader::reader_read(r, 100, b), 5000u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::memcmp(a.data(), data.data() + 100, 5000), 0);
  EXPECT_EQ(r.file_reads.load(), reads0) << "the same offset twice: no file access";

  ASSERT_EQ(dorn::reader::reader_read(r, 3 * kStep, a), 5000u) << "ahead inside the ring";
  EXPECT_EQ(r.file_reads.load(), reads0);
  EXPECT_EQ(std::memcmp(a.data(), data.data() + 3 * kStep, 5000), 0);

  // Filling again overwrites what lay behind: going back reads the file.
  dorn::reader::reader_idle(r, 4 * kStep);
  // After the second fill, offset 10 lies behind the ring's contents, so it has to come from the
  // file.
  ASSERT_EQ(dorn::reader::reader_read(r, 10, a), 5000u);
  EXPECT_GT(r.file_reads.load(), reads0);
  EXPECT_EQ(std::memcmp(a.data(), data.data() + 10, 5000), 0);
  EXPECT_EQ(r.buffered.load(), 0u) << "a jump back empties the ring";

  ASSERT_EQ(dorn::reader::reader_read(r, 9 * kStep, a), 5000u) << "beyond the ring";
  EXPECT_EQ(std::memcmp(a.data(), data.data() + 9 * kStep, 5000), 0);
  dorn::reader::reader_close(r);
}

TEST_F(ReaderFixture, AFileShorterThanTheRingLeavesItsTailToTheRead) {
  dorn::reader::worker_pause(true);
  const std::string data = pattern_bytes(40000, 5);
  dir.write("f", data);
  Reader r;
  ASSERT_TRUE(dorn::reader::reader_open_path(r, dir.file("f").c_str(), 0));
  // A 1000-byte request is rounded up to one step; the next request of 4 steps plus 100 bytes is
  // cut down to whole steps.
  ASSERT_TRUE(dorn::reader::reader_set_buffer(r, 1000, 0));
  EXPECT_EQ(r.ring.size(), kStep) << "a ring is at least one step";
  ASSERT_TRUE(dorn::reader::reader_set_buffer(r, 4 * kStep + 100, 0));
  EXPECT_EQ(r.ring.size(), 4 * kStep);
  // SIZE_MAX asks for as much as will fit, so filling stops only at the file's end.
  dorn::reader::reader_idle(r, SIZE_MAX);
  EXPECT_EQ(r.buffered.load(), 2 * kStep) << "stops with less than a step unread";
  std::vector<uint8_t> all(50000);
  // The 50000-byte buffer asks for more than the file holds, so the count is the file's 40000
  // bytes: the buffered steps plus the tail, which the read fetches itself.
  ASSERT_EQ(dorn::reader::reader_read(r, 0, all), data.size());
  EXPECT_EQ(std::memcmp(all.data(), data.data(), data.size()), 0);
  dorn::reader::reader_close(r);
}

// The worker starts when the first reader sets a buffer, keeps running while any reader is open,
// stops when the last one closes and starts again for a new reader.
TEST_F(ReaderFixture, TheWorkerLivesAsLongAsItsLastReader) {
  const std::string data = pattern_bytes(50000, 9);
  dir.write("f", data);
  EXPECT_FALSE(dorn::reader::worker_running());
  Reader a, b;
  ASSERT_TRUE(dorn::reader::reader_open_path(a, dir.file("f").c_str(), 0));
  ASSERT_TRUE(dorn::reader::reader_open_path(b, dir.file("f").c_str(), 0));
  EXPECT_FALSE(dorn::reader::worker_running()) << "made on first use, not at open";
  ASSERT_TRUE(dorn::reader::reader_set_buffer(a, kStep, 0));
  ASSERT_TRUE(dorn::reader::reader_set_buffer(b, kStep, 0));
  EXPECT_TRUE(dorn::reader::worker_running());
  dorn::reader::reader_close(a);
  EXPECT_TRUE(dorn::reader::worker_running());
  dorn::reader::reader_close(b);
  EXPECT_FALSE(dorn::reader::worker_running());
  // And made again for the next reader.
  Reader c;
  ASSERT_TRUE(dorn::reader::reader_open_path(c, dir.file("f").c_str(), 0));
  ASSERT_TRUE(dorn::reader::reader_set_buffer(c, kStep, 0));
  EXPECT_TRUE(dorn::reader::worker_running());
  dorn::reader::reader_close(c);
  EXPECT_FALSE(dorn::reader::worker_running());
}

TEST_F(ReaderFixture, ASimulatedSlowDeviceTakesItsTime) {
  // A period of 100000 ms keeps the worker from stepping during the test, so the read below has to
  // do its own paced steps.
  dorn::reader::worker_set_period_ms(100000);
  dir.write("f", pattern_bytes(4 * kStep, 1));
  Reader r;
  ASSERT_TRUE(dorn::reader::reader_open_path(r, dir.file("f").c_str(), 0));
  ASSERT_TRUE(dorn::reader::reader_set_buffer(r, 4 * kStep, 20 * kStep));  // 50 ms a step
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> out(2 * kStep);
  ASSERT_EQ(dorn::reader::reader_read(r, 0, out), out.size());
  // Two steps at 50 ms each make 100 ms; checking for 95 ms leaves room for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  dorn::reader::reader_close(r);
}

}  // namespace
}  // namespace glint::test
