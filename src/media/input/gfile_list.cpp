#include "media/input/gfile_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orxutil/orxutil.h"

namespace media {

void ListState::ORXFileCloser::operator()(void* file) const {
  ORXFileClose(static_cast<ORXFile*>(file));
}

namespace {

bool file_exists(const std::string& name) {
  ORXFile* file = ORXFileOpen(0, name.c_str(), ORXFILE_READ);
  if (!file) return false;
  ORXFileClose(file);
  return true;
}

std::string generate(ListState& list) {
  const int64_t number = list.reversal ? list.reversal - list.number : list.number;
  ++list.number;
  return sequence_name(list.pattern, number);
}

void end_sequence(ListState& list) {
  list.number = 0;
  list.end = 0;
  list.reversal = 0;
  list.pattern.clear();
}

// The next text of the list: a line of the list file, or the given name.
// False at the end of the list file (which goes back to its start).
bool next_text(ListState& list, std::string& text, bool& from_file) {
  from_file = list.file != nullptr;
  if (!from_file) {
    text = list.given_name;
    return true;
  }
  auto* file = static_cast<ORXFile*>(list.file.get());
  if (ORXFileAtEnd(file)) {
    ORXFileSetPos(file, 0);
    return false;
  }
  char line[128] = {};
  ORXFileGetLine(file, line, sizeof line);
  text = line;
  return true;
}

bool is_absolute(const std::string& name) {
  return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
         (name.size() >= 2 && name[1] == ':');
}

// The folder of the list file, with its separator ("" for the current one).
std::string list_folder(const ListState& list) {
  const size_t cut = list.given_name.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : list.given_name.substr(0, cut + 1);
}

// A relative entry of a list file is looked up beside the list file first
// (as playlists are), then in the current folder. `probe` is the file that
// must exist: the name itself, or a sequence's first member.
std::string beside_list(const ListState& list, const std::string& name, const std::string& probe) {
  if (!list.file || is_absolute(name)) return name;
  const std::string folder = list_folder(list);
  if (folder.empty() || !file_exists(folder + probe)) return name;
  return folder + name;
}

}  // namespace

std::string sequence_name(std::string pattern, int64_t number) {
  if (number < 0) number = 0;
  for (size_t i = pattern.size(); i-- > 0;) {
    if (pattern[i] != '?') continue;
    pattern[i] = char('0' + number % 10);
    number /= 10;
  }
  return pattern;
}

bool is_sequence_pattern(const std::string& name) { return name.find('?') != std::string::npos; }

void rewind_list(ListState& list) {
  if (list.file) ORXFileSetPos(static_cast<ORXFile*>(list.file.get()), 0);
  end_sequence(list);
  list.repeat = 0;
  list.first_call = true;
}

bool next_entry(ListState& list, ListEntry& entry) {
  entry = ListEntry{};
  if (list.repeat >= 1) {
    --list.repeat;
    entry.name = list.repeated;
    entry.first = list.repeated_first;
    entry.last = list.repeated_last;
    return true;
  }
  if (list.number < list.end) {
    entry.name = generate(list);
    // An open-ended sequence stops at the first number that names no file.
    if (file_exists(entry.name)) return true;
    end_sequence(list);
    entry = ListEntry{};
  }
  for (;;) {
    std::string text;
    bool from_file = false;
    if (!next_text(list, text, from_file)) return false;
    const bool first_call = list.first_call;
    list.first_call = false;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    int32_t first = GetSwitchNum(buffer.data(), 'S', 1);
    int32_t last = GetSwitchNum(buffer.data(), 'E', kListDefaultLast);
    const int32_t repeat = GetSwitchNum(buffer.data(), 'L', 0);
    Trim(buffer.data());
    std::string name = buffer.data();
    if (!name.empty() && name[0] == '#') {
      name.clear();
      list.repeat = 0;
    }
    if (is_sequence_pattern(name)) {
      const size_t question = name.find('?');
      const size_t star = name.find('*', question);
      if (star != std::string::npos) {
        const char* after = name.c_str() + star + 1;
        char* end = nullptr;
        // File numbers beyond 32 bits are taken at the limit, so that the
        // sums below cannot overflow.
        const int64_t begin_number =
            std::clamp<int64_t>(std::strtoll(after, &end, 10), INT32_MIN, INT32_MAX);
        int64_t first_file = int64_t(first) + begin_number - 1;
        int64_t last_file = int64_t(last) + begin_number - 1;
        if (end && *end == '-') {
          const int64_t end_number = std::strtoll(end + 1, nullptr, 10);
          if (end_number < last_file) last_file = end_number;
        }
        first = int32_t(std::clamp<int64_t>(first_file, INT32_MIN, INT32_MAX));
        last = int32_t(std::clamp<int64_t>(last_file, INT32_MIN, INT32_MAX));
        name.resize(star);
      }
      list.reversal = 0;
      if (last < first) {
        list.reversal = int64_t(first) + last;
        std::swap(first, last);
      }
      const int64_t first_number = list.reversal ? list.reversal - first : first;
      list.pattern = beside_list(list, name, sequence_name(name, first_number));
      list.number = first;
      list.end = last == 0 ? 0 : int64_t(last) + 1;
      if (!from_file && !first_call) {
        end_sequence(list);
        return false;
      }
      if (list.number >= list.end) {
        end_sequence(list);
        if (!from_file) return false;
        continue;
      }
      entry.name = generate(list);
      return true;  // a missing first file fails the open
    }
    if (name.empty()) {
      if (!from_file) return false;
      continue;  // blank lines and comments of a list file
    }
    if (!from_file && !first_call) return false;  // a single name is delivered once
    entry.name = beside_list(list, name, name);
    if (first == 1 && last == kListDefaultLast) {
      entry.first = 1;
      entry.last = 0;
    } else {
      entry.first = first;
      entry.last = last;
    }
    if (repeat >= 1) {
      list.repeat = repeat - 1;
      list.repeated = entry.name;
      list.repeated_first = entry.first;
      list.repeated_last = entry.last;
    }
    return true;
  }
}

}  // namespace media
