// Feeds a console block's code to the transcript reader and each of its
// lines to the pipe scan. Beside the sanitizers' checks:
// - a transcript that reads has as many steps as the code has lines that
//   begin with "$ ", each command being the rest of such a line in order;
// - an expected text never begins or ends with an LF;
// - a transcript that does not read fails with one of its two messages;
// - the comment cut of a line is a prefix of it, and a line without "#" is
//   kept whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "runner/console_transcript.h"
#include "runner/pipe_scan.h"
#include "text.h"

namespace {

using fuzz::check;

void check_transcript(std::string_view code) {
  util::Expected<std::vector<runner::ConsoleStep>> steps = runner::read_transcript(code);
  if (!steps) {
    check(steps.error() == "console quorvalin blocks must start commands with `$ `" ||
              steps.error() == "console quorvalin blocks require at least one `$ command` line",
          "unknown transcript message");
    return;
  }
  std::vector<std::string_view> commands;
  for (std::string_view line : text::lines(code)) {
    if (line.substr(0, 2) == "$ ") commands.push_back(line.substr(2));
  }
  check(steps->size() == commands.size(), "steps and command lines differ in number");
  for (size_t i = 0; i < steps->size(); ++i) {
    const runner::ConsoleStep& step = (*steps)[i];
    check(step.command == commands[i], "a command differs from its line");
    check(step.expected.empty() ||
              (step.expected.front() != '\n' && step.expected.back() != '\n'),
          "expected text keeps an LF at an end");
  }
}

void check_pipe_scan(std::string_view code) {
  for (std::string_view line : text::lines(code)) {
    std::string_view cut = runner::cut_comment(line);
    check(line.substr(0, cut.size()) == cut, "the cut line is no prefix of the line");
    if (line.find('#') == std::string_view::npos) check(cut == line, "a line without # was cut");
  }
  (void)runner::pipes_into_tool(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view code(reinterpret_cast<const char*>(data), size);
  check_transcript(code);
  check_pipe_scan(code);
  return 0;
}
