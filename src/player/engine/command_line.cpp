/*
 * Turns the program's argument words into one command line. parse_command_line first removes the
 * first "/#n" parent-window switch, then the first bare "/#". It joins what remains with single
 * blanks, quoting any word that holds a blank, and notes whether another switch is left.
 * take_leading_options removes the program's own options from the front beforehand, and
 * split_script_name later divides the joined text into script name and arguments.
 */
#include "player/engine/command_line.h"

#include <filesystem>
#include <optional>

#include "player/engine/script_text.h"

namespace glint::player {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// "/#" followed by a number (optionally negative): the parent window.
bool take_parent_number(std::string& word, int32_t& value) {
  // For example, "/#-42x" gives -42, because the substring starting at 2 keeps the minus sign, and
  // the word becomes "x".
  if (word.size() < 3 || word[0] != '/' || word[1] != '#') return false;
  std::size_t i = 2;
  if (word[i] == '-') ++i;
  // "/#-" and "/#a" carry no number and are left for take_bare_parent.
  if (i >= word.size() || !digit(word[i])) return false;
  while (i < word.size() && digit(word[i])) ++i;
  value = text_to_int32(std::string_view(word).substr(2, i - 2));
  word.erase(0, i);
  return true;
}

// "/#" at the end of the word or before a byte below '0'.
bool take_bare_parent(std::string& word) {
  if (word.size() < 2 || word[0] != '/' || word[1] != '#') return false;
  // The signed cast makes bytes 0x80 and above count as below '0', so "/#" before them is bare,
  // while "/#x" is not.
  if (word.size() > 2 && static_cast<signed char>(word[2]) >= '0') return false;
  word.erase(0, 2);
  return true;
}

bool is_switch(const std::string& word) {
  if (word.empty() || word[0] != '/') return false;
  // A word holding a second '/', such as "/usr/bin", counts as a path. With the error_code
  // overload, a failed lookup does not throw and counts as non-existent.
  if (word.find('/', 1) != std::string::npos) return false;
  std::error_code error;
  return !std::filesystem::exists(word, error);
}

bool contains_blank(const std::string& word) {
  for (char c : word) {
    if (blank(c)) return true;
  }
  return false;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& input) {
  CommandLine line;
  std::vector<std::string> words = input;
  for (std::string& word : words) {
    // Only the first word carrying a numbered switch is changed, and whatever follows the number
    // stays in that word.
    if (take_parent_number(word, line.parent_window)) break;
  }
  // A window handle of 0 is no window, and a bare "/#" names none: only
  // the switch is removed then.
  line.parent_given = line.parent_window != 0;
  for (std::string& word : words) {
    // Runs even when a number was taken, so one digitless "/#" elsewhere is removed too.
    if (take_bare_parent(word)) break;
  }
  for (const std::string& word : words) {
    if (is_switch(word)) line.has_switch = true;
    // A word emptied by removing its switch adds no extra blank.
    if (word.empty()) continue;
    if (!line.text.empty()) line.text += ' ';
    if (contains_blank(word)) {
      line.text += '"' + word + '"';
    } else {
      line.text += word;
    }
  }
  trim(line.text);
  return line;
}

LeadingOptions take_leading_options(std::vector<std::string>& words) {
  LeadingOptions options;
  std::size_t taken = 0;
  for (; taken < words.size(); ++taken) {
    const std::string& word = words[taken];
    // The "--" itself is consumed, which is why taken goes one past it.
    if (word == "--") {
      ++taken;
      break;
    }
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--no-about") {
      options.no_about = true;
    } else if (word.starts_with("--")) {
      // Later unknown options are still consumed, but only the first is kept.
      if (options.unknown.empty()) options.unknown = word;
    } else {
      // Any other word, including a single-dash word other than "-h", ends the options; it and
      // everything after it stay.
      break;
    }
  }
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(taken));
  return options;
}

void split_script_name(const std::string& text, std::string& name, std::string& arguments) {
  std::string rest = text;
  trim_left(rest);
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string::npos) {
      // No closing quote: everything, the opening quote included.
      name = rest;
      arguments.clear();
    } else {
      // For example, "\"my script\" a b" gives name "my script" and arguments "a b" once the trims
      // below have run.
      name = rest.substr(1, close - 1);
      arguments = rest.substr(close + 1);
    }
  } else {
    std::string word;
    // Unquoted: the first word becomes the name and the rest becomes the arguments.
    split_command_word(rest, word, arguments);
    name = word;
  }
  trim(name);
  trim(arguments);
}

}  // namespace glint::player
