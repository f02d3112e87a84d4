// Console transcripts: "$ " command lines, each followed by the output it
// is expected to print. Reading a transcript is kept apart from running it,
// so the reader can be tested and fuzzed without processes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace runner {

// One command of a transcript and the text expected from it (empty: only
// the exit status is checked).
struct ConsoleStep {
  std::string command;
  std::string expected;
};

// The text without the LFs at its start and end; other white space stays.
std::string_view trim_lf(std::string_view value);

// Closes the pending command: with one, appends it with the collected lines
// joined by LF, LFs at either end removed; then no command is pending and
// no line is collected.
void flush_console(std::vector<ConsoleStep>& steps, std::optional<std::string_view>& pending,
                   std::vector<std::string_view>& collected);

// The steps of a console block's code, or why it is no transcript.
util::Expected<std::vector<ConsoleStep>> read_transcript(std::string_view code);

}  // namespace runner
