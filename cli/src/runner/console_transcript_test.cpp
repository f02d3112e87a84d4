/*
 * Checks read_transcript against a table of code strings, where each entry expects either exact
 * (command, expected) pairs or an exact error message. It also checks that flush_console with
 * nothing pending only clears the collected lines.
 */
#include "runner/console_transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::ConsoleStep;

// An empty error means the case must succeed and yield exactly these steps.
struct TranscriptCase {
  std::string name;
  std::string code;
  std::vector<std::pair<std::string, std::string>> steps;
  std::string error;
};

// These must equal read_transcript's messages byte for byte.
const std::string START_ERROR = "console quorvalin blocks must start commands with `$ `";
const std::string NO_STEP = "console quorvalin blocks require at least one `$ command` line";

TEST(ReadTranscript, Table) {
  const TranscriptCase cases[] = {
      {"one_step", "$ echo hi\nhi\n", {{"echo hi", "hi"}}, ""},
      {"two_steps", "$ a\n1\n$ b\n2\n3\n", {{"a", "1"}, {"b", "2\n3"}}, ""},
      {"blank_lines_trimmed_as_lf", "$ a\n\n1\n\n\n$ b\n", {{"a", "1"}, {"b", ""}}, ""},
      {"blanks_kept", "$ a\n  \n1\n \n", {{"a", "  \n1\n "}}, ""},
      {"leading_blank_lines", "\n  \n$ a\n", {{"a", ""}}, ""},
      {"crlf", "$ a\r\nx\r\n", {{"a", "x"}}, ""},
      {"empty_command", "$ \nx\n", {{"", "x"}}, ""},
      {"dollar_without_space_is_output", "$ a\n$x\n", {{"a", "$x"}}, ""},
      {"indented_dollar_is_output", "$ a\n  $ b\n", {{"a", "  $ b"}}, ""},
      {"command_keeps_its_blanks", "$  two  \n", {{" two  ", ""}}, ""},
      {"text_first", "hello\n$ a\n", {}, START_ERROR},
      {"indented_command_first", " $ a\n", {}, START_ERROR},
      {"dollar_alone_first", "$\n", {}, START_ERROR},
      {"empty", "", {}, NO_STEP},
      {"blank_only", "\n \n", {}, NO_STEP},
  };
  for (const TranscriptCase& c : cases) {
    util::Expected<std::vector<ConsoleStep>> steps = runner::read_transcript(c.code);
    // Error cases stop at the message check and never compare steps.
    if (!c.error.empty()) {
      ASSERT_FALSE(steps) << c.name;
      EXPECT_EQ(steps.error(), c.error) << c.name;
      continue;
    }
    // ASSERT ends the whole test at the first case that fails unexpectedly, printing its name and
    // error.
    ASSERT_TRUE(steps) << c.name << ": " << steps.error();
    std::vector<std::pair<std::string, std::string>> got;
    // The steps are flattened to pairs so a mismatch prints in a form comparable to the table.
    for (const ConsoleStep& step : *steps) got.emplace_back(step.command, step.expected);
    EXPECT_EQ(got, c.steps) << c.name;
  }
}

TEST(FlushConsole, WithoutPendingOnlyClears) {
  std::vector<ConsoleStep> steps;
  std::optional<std::string_view> pending;
  // A collected line with no pending command is dropped, not turned into a step.
  std::vector<std::string_view> collected = {"x"};
  runner::flush_console(steps, pending, collected);
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(collected.empty());
}

}  // namespace
