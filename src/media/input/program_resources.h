// Self-contained player programs: a program file (DOS stub, PE header,
// sections, resource directory) whose string-table resource block 1 holds
// a ':' followed by decimal digits, the byte offset of the animation inside
// the file.
#pragma once

#include <cstdint>
#include <string>

namespace media {

enum class ProgramResult {
  found,
  cannot_read,     // the file cannot be opened
  not_program,     // no DOS or PE header
  no_block,        // no string table, or no block 1 in it
  no_offset,       // block 1 holds no ':' followed by a digit
  damaged,         // an offset or size points outside the file
};

// Reads the program file's headers and resources with every offset and
// size checked against the file; on `found` sets `offset`.
ProgramResult find_animation_offset(const std::string& path, uint64_t& offset);

}  // namespace media
