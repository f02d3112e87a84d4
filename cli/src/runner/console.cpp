// The console case: each command of the transcript runs in a bash of its
// own, and what it printed is checked against the lines below it.
#include "os/process.h"
#include "runner/console_transcript.h"
#include "runner/expect.h"
#include "runner/markdown_runner.h"

namespace fs = std::filesystem;

namespace {

// What every command of one block is checked by.
struct StepRules {
  // The single exit status every command of the block must return.
  int32_t exit_code;
  // The name handed to result_stream to pick which captured output is compared.
  std::string stream;
  std::string mode;
  // The time limit applies to each command on its own, not to the whole block.
  uint64_t limit;
};

util::Status run_step(MarkdownRunner& runner, const runner::ConsoleStep& step,
                      const fs::path& cwd, const ContextSettings& settings,
                      const StepRules& rules) {
  // Each command is substituted just before it runs, after the commands before it have finished,
  // and it gets no row.
  util::Expected<std::string> command = runner.named_runs.substitute_with_row(
      step.command, nullptr, runner.registry, cwd, runner.timeout);
  if (!command) return util::make_error(command.error());
  util::Expected<ProcessResult> result =
      process::run_bash(*command, settings.cwd, settings.env, rules.limit);
  if (!result) return util::make_error("console command failed to start: " + result.error());
  // Overflow is checked before time-out and exit status, so it is reported even when the command
  // also failed.
  if (!result->overflowed.empty()) return util::make_error(process::overflow_message(*result));
  if (result->timed_out) {
    return util::make_error("console command timed out after " + std::to_string(rules.limit) +
                            " seconds");
  }
  // The exit status is checked before any output; the message names the selected stream and the
  // substituted command, but not the output.
  if (result->exit_code != rules.exit_code) {
    return util::make_error("console command expected exit " + std::to_string(rules.exit_code) +
                            ", actual exit " + std::to_string(result->exit_code) +
                            ", selected stream " + rules.stream + ": " + *command);
  }
  // A step with no expected lines checks the exit status only.
  if (step.expected.empty()) return util::Ok{};
  // Output is compared as "markdown" whatever the block's own language is.
  return expect::assert_output_matches(named_runs::result_stream(*result, rules.stream),
                                       step.expected, "markdown", rules.mode);
}

}  // namespace

// The directory, settings, expected exit, stream and transcript are all resolved before the first
// command runs, so an error in any of them means no command runs.
util::Status MarkdownRunner::run_console(const Block& block) {
  util::Expected<fs::path> cwd = default_cwd_for(block.heading_lines, nullptr);
  if (!cwd) return util::make_error(cwd.error());
  util::Expected<ContextSettings> settings = prepare_block_cwd(block, nullptr, *cwd);
  if (!settings) return util::make_error(settings.error());
  util::Expected<int32_t> expected_exit = named_runs::expected_exit(block);
  if (!expected_exit) return util::make_error(expected_exit.error());
  util::Expected<std::string> stream = named_runs::selected_stream(block);
  if (!stream) return util::make_error(stream.error());
  util::Expected<std::vector<runner::ConsoleStep>> steps = runner::read_transcript(block.code);
  if (!steps) return util::make_error(steps.error());

  StepRules rules{*expected_exit, std::move(*stream), expect::mode(block.directives),
                  named_runs::timeout_for(block, timeout)};
  // Commands run in order with the same directory and settings; the first failing step ends the
  // block and later commands are not run.
  for (const runner::ConsoleStep& step : *steps) {
    if (util::Status done = run_step(*this, step, *cwd, *settings, rules); !done) return done;
  }
  return util::Ok{};
}
