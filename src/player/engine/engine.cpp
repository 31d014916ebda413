/*
 * Compiles script text into numbered lines and labels, then runs those lines one by one, and is
 * re-entered for nested scripts. run_script reads the file through the read_script hook and saves
 * the caller's script, position, label range and return-stack depth. It then compiles, pushes an
 * end entry and calls execute, and puts all of that back afterwards. execute loads each compiled
 * line into line_buffer and parameters and calls its handler; after_command then acts on the run
 * state the handler left, on ';' chains and on unused parameters. Errors go through report_error,
 * which throws and never returns here.
 */
#include "player/engine/engine.h"

#include <utility>

#include "player/engine/command_table.h"
#include "player/engine/error_report.h"
#include "player/engine/idle_wait.h"
#include "player/engine/script_lines.h"
#include "player/engine/script_text.h"
#include "player/engine/trace.h"

namespace glint::player {
namespace {

// The limit is checked before counting, so with step_limit 3 exactly three handlers run and the
// fourth call sets kEndRun instead, which stops execute and every enclosing script.
void call_handler(Player& player, uint8_t command) {
  if (player.step_limit != 0 && player.steps >= player.step_limit) {
    player.run_state = RunState::kEndRun;
    return;
  }
  ++player.steps;
  command_table().handlers[command](player);
}

// Without a focus hook this returns at once; otherwise, while auto_pause is 1 and the window lacks
// focus, each pass services messages and sound before sleeping.
void hold_while_paused(Player& player) {
  if (!player.hooks.window_lacks_focus) return;
  while (player.auto_pause == 1 && player.hooks.window_lacks_focus(player))
    idle_wait(player, kNoDeadline);  // until the focus comes back
}

// What follows a handler: messages, auto-pause, the run state, ';' chains
// and the check that the command used all its parameters. False when the
// script is to be left.
bool after_command(Player& player) {
  // One line can run several commands: each INTERPRET or ';' chain runs another handler, and the
  // next pass checks that handler's run state and leftovers in turn.
  for (;;) {
    service_between_lines(player);
    hold_while_paused(player);
    if (player.run_state == RunState::kInterpret) {
      // The state is reset before interpreting so the interpreted command can set its own state
      // for the next pass.
      player.run_state = RunState::kCarryOn;
      interpret_line_buffer(player);
      continue;
    }
    if (player.run_state == RunState::kLeaveScript) {
      player.run_state = RunState::kCarryOn;
      return false;
    }
    if (player.run_state == RunState::kEndRun) return false;

    std::string& params = player.parameters;
    // For parameters "; PRINT x", the chained text "PRINT x" becomes the line buffer and runs as a
    // command line.
    if (!params.empty() && params.front() == ';') {
      std::string chained = params.substr(1);
      trim(chained);
      if (chained.empty() || chained.front() == '#') {
        // Nothing left to chain: the line is done (the ';' would otherwise
        // stay unconsumed for ever).
        params.clear();
        return true;
      }
      player.line_buffer = std::move(chained);
      interpret_line_buffer(player);
      continue;
    }
    // Leftovers that are neither empty nor a comment mean the handler did not take all its
    // parameters; the report throws, so true is returned only for a finished line.
    if (!params.empty() && params.front() != '#') report_line_error(player, kBadCommand);
    return true;
  }
}

void execute(Player& player) {
  const CompiledScript& script = *player.script;
  // position is advanced before the handler runs, so a handler that jumps replaces the next line
  // instead of having its jump overwritten.
  while (player.position < script.lines.size() && player.run_state != RunState::kEndRun) {
    const CompiledLine& line = script.lines[player.position++];
    if (line.text) continue;
    player.line_number = line.line_number;
    player.parameters = line.parameters;
    // The buffer is rebuilt as command name, one blank and parameters, which is the detail error
    // reports show.
    player.line_buffer = std::string(kCommandNames[line.command]);
    player.line_buffer += ' ';
    player.line_buffer += line.parameters;
    trace_line_head(player);
    call_handler(player, line.command);
    trace_line_end(player);
    if (!after_command(player)) break;
  }
}

// The label name keeps the blanks after the colon: ": loop # c" becomes ": LOOP" and the name "
// LOOP", cut to kLabelNameMax bytes.
std::string label_name(std::string line) {
  const std::size_t comment = line.find('#');
  if (comment != std::string::npos) line.resize(comment);
  trim(line);
  upper_case(line);
  std::string name = line.substr(1);  // after the colon, blanks included
  if (name.size() > kLabelNameMax) name.resize(kLabelNameMax);
  return name;
}

}  // namespace

void add_default_extension(std::string& path) {
  // Scans back from the end: a '.' met before any ':', '\\' or '/' counts as an extension, so
  // "run.txt" stays, while "dir.v/run" becomes "dir.v/run.gs".
  for (std::size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (c == '.') return;
    if (c == ':' || c == '\\' || c == '/') break;
  }
  path += ".gs";
}

bool is_text_block_end(const std::string& line) {
  std::string word;
  std::string rest;
  split_command_word(line, word, rest);
  upper_case(word);
  return word == "TEXTEND";
}

CompiledScript compile_script(Player& player, std::string_view bytes) {
  static const uint8_t text_begin = *find_command("TEXTBEGIN");
  CompiledScript script;
  ScriptLineReader reader{bytes};
  std::string line;
  std::string word;
  std::string rest;
  bool in_text_block = false;
  // line_number follows the physical lines so that errors report them; blank, comment and label
  // lines add no compiled line.
  for (player.line_number = 1; next_script_line(reader, line); ++player.line_number) {
    service_between_lines(player);
    trim_left(line);
    // After TEXTBEGIN every line up to and including the first TEXTEND is
    // text: blank lines, comments and label-like lines are printed too.
    if (in_text_block) {
      in_text_block = !is_text_block_end(line);
      // Text lines keep the whole left-trimmed line under the TEXTBEGIN command; the TEXTEND line
      // is stored as text too, and the block ends after it.
      script.lines.push_back(CompiledLine{player.line_number, text_begin, line, true});
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == ':') {
      // The label table is shared with enclosing scripts, so the limit counts their labels too; a
      // label's position is the index the next compiled line will get.
      if (player.labels.size() >= kMaxLabels) report_plain_error(player, kTooManyLabels);
      player.labels.push_back(Label{label_name(line), script.lines.size()});
      continue;
    }
    split_command_word(line, word, rest);
    upper_case(word);
    const std::optional<uint8_t> command = find_command(word);
    // report_error throws, so *command below is reached only for a known command.
    if (!command) report_error(player, kBadCommand, word + " " + rest, true);
    script.lines.push_back(CompiledLine{player.line_number, *command, rest});
    in_text_block = *command == text_begin;
  }
  return script;
}

std::optional<std::size_t> find_label(const Player& player, std::string name) {
  upper_case(name);
  if (name.size() > kLabelNameMax) name.resize(kLabelNameMax);
  // Searching from the last label down to first_visible_label makes a later duplicate win and
  // keeps the caller's labels hidden: with first_visible_label 4 and six labels, only indexes 5
  // and 4 are tried.
  for (std::size_t i = player.labels.size(); i-- > player.first_visible_label;) {
    if (player.labels[i].name == name) return player.labels[i].position;
  }
  return std::nullopt;
}

void jump_to_label(Player& player, const std::string& label) {
  const std::optional<std::size_t> position = find_label(player, label);
  if (!position) {
    std::string shown = label;
    upper_case(shown);
    report_error(player, kLabelNotFound, shown, true);
  }
  player.position = *position;
  trace_line_end(player);
}

void interpret_line_buffer(Player& player) {
  const std::string& line = player.line_buffer;
  if (line.empty() || line.front() == '#') return;
  std::string word;
  std::string rest;
  split_command_word(line, word, rest);
  // A command with nothing after its name gets a single blank as its parameters rather than an
  // empty string.
  player.parameters = rest.empty() ? std::string(" ") : rest;
  upper_case(word);
  const std::optional<uint8_t> command = find_command(word);
  if (!command) report_line_error(player, kBadCommand);
  trace_interpreted_head(player);
  call_handler(player, *command);
  trace_line_end(player);
}

bool run_script(Player& player, std::string& path, const std::optional<std::string>& start_label) {
  add_default_extension(path);
  std::string bytes;
  if (!player.hooks.read_script || !player.hooks.read_script(player, path, bytes)) return false;

  // Every running script keeps an end entry on the return stack; a CALL
  // that would not fit is refused like a GOSUB, naming the calling line.
  if (player.return_stack.size() >= kReturnStackMax) report_plain_error(player, kTooManyGosubs);

  indent(player);
  player.script_path = path;

  // The caller's context comes back when this script is left.
  const std::size_t caller_first_label = player.first_visible_label;
  const std::size_t caller_label_count = player.labels.size();
  const std::size_t caller_depth = player.return_stack.size();
  const CompiledScript* caller_script = player.script;
  const std::size_t caller_position = player.position;

  // The nested script's labels are appended after the caller's and only they are visible to
  // find_label.
  player.first_visible_label = caller_label_count;
  ++player.level;
  const CompiledScript script = compile_script(player, bytes);
  // The compiled lines hold their own copies of the text, so the file bytes can be released before
  // running.
  bytes = std::string();

  // Popping the end entry (RETURN without GOSUB) ends the script.
  player.return_stack.push_back(ReturnEntry{player.level, script.lines.size()});
  // The compiled script is local to this call, so player.script may point at it only until it is
  // restored below.
  player.script = &script;
  player.position = 0;

  if (start_label) {
    const std::optional<std::size_t> position = find_label(player, *start_label);
    if (!position) {
      std::string shown = *start_label;
      upper_case(shown);
      report_error(player, kLabelNotFound, shown, true);
    }
    player.position = *position;
    trace_line_end(player);
  }

  execute(player);

  player.labels.resize(caller_label_count);
  player.first_visible_label = caller_first_label;
  // Dropping entries above the caller's depth discards this script's end entry and any GOSUB
  // entries it never returned from.
  if (player.return_stack.size() > caller_depth) player.return_stack.resize(caller_depth);
  player.script = caller_script;
  player.position = caller_position;
  --player.level;
  trace_line_end(player);
  outdent(player);
  return true;
}

}  // namespace glint::player
