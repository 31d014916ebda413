/*
 * Hands out script text one line at a time from the position kept in ScriptLineReader, cutting
 * long lines at kLineMax bytes and stripping line-end characters.
 */
#include "player/engine/script_lines.h"

#include <algorithm>

#include "player/engine/player.h"

namespace glint::player {

bool next_script_line(ScriptLineReader& reader, std::string& line) {
  const std::string_view bytes = reader.bytes;
  if (reader.position >= bytes.size()) return false;
  // The line feed counts toward the limit: a 1000-byte line without one comes out as 767 bytes,
  // then 233.
  const std::size_t limit = std::min(bytes.size(), reader.position + kLineMax);
  std::size_t end = reader.position;
  while (end < limit) {
    if (bytes[end++] == '\n') break;
  }
  line.assign(bytes.substr(reader.position, end - reader.position));
  reader.position = end;
  // The line was a C string: a NUL byte ends it.
  const std::size_t nul = line.find('\0');
  // Bytes after a NUL up to the line's end are dropped, not carried into the next line.
  if (nul != std::string::npos) line.resize(nul);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

}  // namespace glint::player
