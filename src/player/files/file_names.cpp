/*
 * Turns script file names into Windows full forms and host paths through the platform path layer.
 * It also copies a path into a fixed buffer so that GetFilePieces can keep only the chosen pieces.
 */
#include "player/files/file_names.h"

#include "orxutil/orxutil.h"
#include "platform/paths.h"
#include "player/files/file_wildcards.h"
#include "player/engine/script_text.h"

namespace glint::player {

std::string full_form_of(std::string_view name) {
  std::string trimmed(name);
  trim(trimmed);
  // A name of blanks only gives an empty result without calling the platform.
  if (trimmed.empty()) return {};
  return platform::full_path(trimmed);
}

std::string host_of(std::string_view windows_name) {
  if (windows_name.empty()) return {};
  return platform::host_path(without_trailing_dots(std::string(windows_name)));
}

}  // namespace glint::player

namespace glint::player {

std::optional<std::string> file_pieces(std::string_view path, bool drive, bool directory, bool name,
                                       bool extension) {
  // The zeroed buffer must keep a terminating zero after the copy, so a path of ORX_PATH_MAX bytes
  // or more is refused.
  if (path.size() >= ORX_PATH_MAX) return std::nullopt;
  char buffer[ORX_PATH_MAX] = {};
  path.copy(buffer, path.size());
  GetFilePieces(buffer, drive, directory, name, extension);
  return std::string(buffer);
}

}  // namespace glint::player
