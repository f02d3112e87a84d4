/*
 * Splits a console block's code into steps: a line starting with "$ " opens a command, and the
 * lines after it up to the next command become its expected text. flush_console closes each
 * command when the next one starts and once more at the end. Non-blank text before the first
 * command, or code with no command at all, is an error.
 */
#include "runner/console_transcript.h"

#include "text.h"

namespace runner {

// For example, "\n\na b\n\n" gives "a b"; empty input or input made only of LFs gives an empty
// view.
std::string_view trim_lf(std::string_view value) {
  size_t begin = value.find_first_not_of('\n');
  if (begin == std::string_view::npos) return {};
  return value.substr(begin, value.find_last_not_of('\n') - begin + 1);
}

void flush_console(std::vector<ConsoleStep>& steps, std::optional<std::string_view>& pending,
                   std::vector<std::string_view>& collected) {
  if (pending) {
    std::string expected;
    for (size_t i = 0; i < collected.size(); ++i) {
      if (i > 0) expected += '\n';
      expected += collected[i];
    }
    // For example, collected {"", "1", "", ""} joins to "\n1\n\n", which trims to "1".
    steps.push_back(ConsoleStep{std::string(*pending), std::string(trim_lf(expected))});
    pending.reset();
  }
  collected.clear();
}

util::Expected<std::vector<ConsoleStep>> read_transcript(std::string_view code) {
  std::vector<ConsoleStep> steps;
  std::optional<std::string_view> pending;
  std::vector<std::string_view> collected;
  bool seen_command = false;
  for (std::string_view line : text::lines(code)) {
    // Only "$ " at the very start of a line opens a command; "$x" or " $ a" after a command is
    // output.
    if (line.size() >= 2 && line[0] == '$' && line[1] == ' ') {
      flush_console(steps, pending, collected);
      pending = line.substr(2);
      seen_command = true;
    } else if (seen_command) {
      collected.push_back(line);
    } else if (!text::trim(line).empty()) {
      return util::make_error("console quorvalin blocks must start commands with `$ `");
    }
  }
  flush_console(steps, pending, collected);
  if (steps.empty()) {
    return util::make_error("console quorvalin blocks require at least one `$ command` line");
  }
  return steps;
}

}  // namespace runner
