// File names of the media output: one file, or a numbered series.
#include <cctype>
#include <cstdio>

#include "media/output/output_state.h"
#include "orxutil/orxutil.h"

namespace media::output {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string extension_of(const std::string& name) {
  const char* dot = HasExtension(name.c_str());
  return dot ? std::string(dot) : std::string();
}

NamePattern make_pattern(const std::string& name, const std::string& extension,
                         uint32_t frame_count, bool series) {
  NamePattern pattern;
  pattern.extension = extension;
  // The name is cut at the first dot from which the rest is the extension
  // (without regard to case): "a.b.tga" keeps "a.b".
  size_t cut = name.size() - extension.size();
  const std::string wanted = upper(extension);
  for (size_t i = 0; i + extension.size() <= name.size(); ++i) {
    if (name[i] == '.' && upper(name.substr(i)) == wanted) {
      cut = i;
      break;
    }
  }
  pattern.prefix = name.substr(0, cut);
  if (series) {
    pattern.digits = frame_count >= 10000  ? 5
                     : frame_count >= 1000 ? 4
                     : frame_count >= 100  ? 3
                     : frame_count >= 10   ? 2
                     : frame_count >= 2    ? 1
                                           : 0;
  }
  return pattern;
}

std::string file_name(const NamePattern& pattern, uint32_t index) {
  if (pattern.digits == 0) return pattern.prefix + pattern.extension;
  char number[16];
  std::snprintf(number, sizeof number, "%0*u", pattern.digits, index);
  return pattern.prefix + number + pattern.extension;
}

std::string pattern_text(const NamePattern& pattern) {
  // Only the number format is a directive: a '%' of the user's name is
  // doubled, so the pattern formats to the names actually written.
  auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      out += c;
      if (c == '%') out += '%';
    }
    return out;
  };
  std::string text = escaped(pattern.prefix);
  if (pattern.digits) text += "%0" + std::to_string(pattern.digits) + "i";
  return text + escaped(pattern.extension);
}

std::string name_and_extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace media::output
