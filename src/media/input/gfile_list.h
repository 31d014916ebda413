// List files (.LST), numbered sequences and repeats: the names a list
// delivers one after another.
#pragma once

#include <string>

#include "media/input/gfile_state.h"

namespace media {

inline constexpr int32_t kListDefaultLast = 1073741823;  // 2^30 - 1
inline constexpr int kMaxListDepth = 8;

// True when the name is a numbered-sequence pattern (it holds a '?').
bool is_sequence_pattern(const std::string& name);

// The pattern with every '?' replaced, from the right, by the next decimal
// digit of `number` (0 for a negative one); digits beyond the '?'s are
// dropped. Shared by the media input's and the sound input's sequences.
std::string sequence_name(std::string pattern, int64_t number);

// The next entry of the list: false (and an empty entry) when the list has
// no more, which also sets a list file back to its start.
bool next_entry(ListState& list, ListEntry& entry);

// Rewinds the list: the list file to its start, no sequence, no repeat.
void rewind_list(ListState& list);

}  // namespace media
