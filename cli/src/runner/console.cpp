// The console case: each command of the transcript runs in a bash of its
// own, and what it printed is checked against the lines below it.
#include "os/process.h"
#include "runner/console_transcript.h"
#include "runner/expect.h"
#include "runner/markdown_runner.h"

util::Status MarkdownRunner::run_console(const Block& block) {
  util::Expected<std::filesystem::path> cwd = default_cwd_for(block.heading_lines, nullptr);
  if (!cwd) return util::make_error(cwd.error());
  util::Expected<ContextSettings> settings = prepare_block_cwd(block, nullptr, *cwd);
  if (!settings) return util::make_error(settings.error());
  util::Expected<int32_t> expected_exit = named_runs::expected_exit(block);
  if (!expected_exit) return util::make_error(expected_exit.error());
  util::Expected<std::string> stream = named_runs::selected_stream(block);
  if (!stream) return util::make_error(stream.error());
  util::Expected<std::vector<runner::ConsoleStep>> steps = runner::read_transcript(block.code);
  if (!steps) return util::make_error(steps.error());

  uint64_t limit = named_runs::timeout_for(block, timeout);
  std::string mode = expect::mode(block.directives);
  for (const runner::ConsoleStep& step : *steps) {
    util::Expected<std::string> command =
        named_runs.substitute_with_row(step.command, nullptr, registry, *cwd, timeout);
    if (!command) return util::make_error(command.error());
    util::Expected<ProcessResult> result =
        process::run_bash(*command, settings->cwd, settings->env, limit);
    if (!result) return util::make_error("console command failed to start: " + result.error());
    if (!result->overflowed.empty()) return util::make_error(process::overflow_message(*result));
    if (result->timed_out) {
      return util::make_error("console command timed out after " + std::to_string(limit) +
                              " seconds");
    }
    if (result->exit_code != *expected_exit) {
      return util::make_error("console command expected exit " + std::to_string(*expected_exit) +
                              ", actual exit " + std::to_string(result->exit_code) +
                              ", selected stream " + *stream + ": " + *command);
    }
    if (step.expected.empty()) continue;
    std::string_view actual = named_runs::result_stream(*result, *stream);
    util::Status matched =
        expect::assert_output_matches(actual, step.expected, "markdown", mode);
    if (!matched) return matched;
  }
  return util::Ok{};
}
