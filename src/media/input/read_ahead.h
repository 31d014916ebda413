// Read-ahead of source frames: while the caller runs frame n through the
// picture chain and its output, the reader decodes frame n + 1 on a helper
// thread. Every source frame of a movie is read in turn (the rate
// conversion drops frames after reading them), so the frame read ahead is
// the one asked for next unless the caller resets or closes the input.
//
// The reader works on a shadow of the GFile and its state (the source object
// moves there while it reads), so nothing the caller uses changes under it:
// the decoded picture is copied into a buffer of the read-ahead, and what
// the read reported (status messages, damage notes, a fault) is handed on
// to the caller's state when the frame is taken, in the order one thread
// would have produced it.
#pragma once

#include <cstdint>
#include <string>

#include "media/input/gfile_state.h"

namespace media {

// The helper threads the media input may use for each open file
// (GFileSetThreads): 1 reads every frame on the caller's thread.
void set_input_threads(unsigned threads);
unsigned input_threads();

// Frames stored uncompressed (GFileState::reads_are_copies) are read in
// turn; tests switch this on to run those readers through the read-ahead.
void set_read_ahead_of_copies(bool on);

// The outcome of one source frame's read: false with the fault's text when
// the reader met damaged data.
struct SourceReadResult {
  bool ok = true;
  std::string fault = "damaged data";
};

// One source frame read on this thread, a DecodeFault contained.
SourceReadResult read_here(GFile& gfile, GFileState& state, bool skipping);

// Reads the next source frame of a sequential run into the state (taking
// the one read ahead when there is one) and, when `more_follow`, starts the
// read of the frame after it. Damage notes and reports of the frame reach
// `state` before this returns. Throws what the reader threw besides
// DecodeFault (std::bad_alloc), as a read on this thread would.
SourceReadResult read_in_turn(GFile& gfile, GFileState& state, bool more_follow);

// Waits for a read in progress and gives the source back to the state,
// keeping the frame read for the next read_in_turn (GFileDescribe).
void read_ahead_settle(GFileState& state);

// The same, forgetting the frame read: before a reset or a close.
void read_ahead_discard(GFileState& state);

}  // namespace media
