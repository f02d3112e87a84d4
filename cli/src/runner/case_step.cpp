/*
 * Runs one case of a document and turns its result into an outcome. execute_case picks the case's
 * kind by checking in a fixed order: skip, console, run, output, then bash; anything else is
 * skipped. Run, output and bash cases first resolve their working directory and context settings
 * through prepare, so fixture files exist before any substitution or process. run_case then lets
 * the registry finish the case, judges the result together with any teardown error and xfail
 * marking, and reports and counts the outcome. One DocumentCache is shared by all cases of a
 * document, so each run target's table is worked out at most once.
 */
#include "runner/case_step.h"

#include "os/interrupt.h"
#include "os/process.h"
#include "runner/console_transcript.h"
#include "runner/expect.h"
#include "runner/pipe_scan.h"
#include "text.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

// An ok status becomes a pass; an error becomes a failure carrying the error's text.
CaseResult from_status(const util::Status& status) {
  return status ? CaseResult::passed() : CaseResult::failed(status.error());
}

// A plain case has no row, so the run gets nullopt; a row case passes its key and row on.
std::optional<RunRow> run_row(const RowContext* row) {
  if (row == nullptr) return std::nullopt;
  return RunRow{row->key, row->row};
}

// The pointer points into *row and is only valid while that row context lives; null for a plain
// case.
const TableRowData* row_data(const RowContext* row) { return row ? &row->row : nullptr; }

// The working directory a block's case gets, and the settings it runs with
// once its context is resolved and its fixture files are written.
struct Prepared {
  fs::path cwd;
  ContextSettings settings;
};

// The default directory comes first, from the heading lines and row, and prepare_block_cwd works
// on it; the first error is passed on unchanged and the second step is not attempted.
util::Expected<Prepared> prepare(MarkdownRunner& runner, const Block& block,
                                 const RowContext* row) {
  util::Expected<fs::path> cwd = runner.default_cwd_for(block.heading_lines, row);
  if (!cwd) return util::make_error(cwd.error());
  util::Expected<ContextSettings> settings = runner.prepare_block_cwd(block, row, *cwd);
  if (!settings) return util::make_error(settings.error());
  return Prepared{std::move(*cwd), std::move(*settings)};
}

util::Status run_bash_block(const Block& block, const RowContext* row, MarkdownRunner& runner) {
  util::Expected<Prepared> prepared = prepare(runner, block, row);
  if (!prepared) return util::make_error(prepared.error());
  // Substitution runs after prepare, so it sees the case's directory with its fixture files
  // already written.
  util::Expected<std::string> script = runner.named_runs.substitute_with_row(
      block.code, row_data(row), runner.registry, prepared->cwd, runner.timeout);
  if (!script) return util::make_error(script.error());
  // The same limit is passed to the process and quoted in the time-out message.
  uint64_t limit = named_runs::timeout_for(block, runner.timeout);
  const ContextSettings& settings = prepared->settings;
  util::Expected<ProcessResult> result =
      process::run_bash(*script, settings.cwd, settings.env, limit);
  if (!result) return util::make_error("bash block failed to start: " + result.error());
  // Overflow is checked before time-out and exit code, so a capture overflow is reported even when
  // the process also timed out or failed.
  if (!result->overflowed.empty()) return util::make_error(process::overflow_message(*result));
  if (result->timed_out) {
    return util::make_error("bash block timed out after " + std::to_string(limit) + " seconds");
  }
  if (result->exit_code != 0) {
    // stdout and stderr are appended one after the other with no separator between them.
    return util::make_error("bash block exited " + std::to_string(result->exit_code) + "\n" +
                            result->stdout + result->stderr);
  }
  return util::Ok{};
}

util::Status run_run_block(const Block& block, const RowContext* row, MarkdownRunner& runner) {
  // The id is checked before prepare, so a block without one gets no directory and writes no
  // fixture files.
  std::optional<std::string> id = named_runs::block_id(block);
  if (!id) return util::make_error("run blocks require id=<name>");
  util::Expected<Prepared> prepared = prepare(runner, block, row);
  if (!prepared) return util::make_error(prepared.error());
  util::Expected<ProcessResult> result = runner.named_runs.run_with_row(
      *id, run_row(row), runner.registry, prepared->cwd, runner.timeout);
  // Only whether the run could be made matters here; its ProcessResult is dropped.
  if (!result) return util::make_error(result.error());
  return util::Ok{};
}

// A row case checks that the run iterates the same table as the row.
util::Status check_run_table(const std::string& target, const Block& run_block,
                             const RowContext& row, const MarkdownRunner& runner,
                             DocumentCache& cache) {
  // A row case can only match a run that iterates a table itself.
  if (run_block.directives.count("each_row") == 0) {
    return util::make_error("expect=" + target + " each_row requires matching run each_row");
  }
  // Both a table key and a table error are cached by target, so later rows of the same table reuse
  // the key or the message without calling rows_for again.
  auto known = cache.run_tables.find(target);
  if (known == cache.run_tables.end()) {
    auto rows = runner.rows_for(run_block);
    util::Expected<std::string> table =
        rows ? util::Expected<std::string>(std::move(rows->first)) : util::make_error(rows.error());
    known = cache.run_tables.emplace(target, std::move(table)).first;
  }
  const util::Expected<std::string>& table = known->second;
  if (!table) return util::make_error(table.error());
  if (*table != row.table) {
    return util::make_error("expect=" + target + " table does not match run table: expected " +
                            *table + ", got " + row.table);
  }
  return util::Ok{};
}

util::Status run_output_block(const Block& block, const RowContext* row, MarkdownRunner& runner,
                              DocumentCache& cache) {
  std::optional<std::string> target = named_runs::expect_target(block);
  if (!target) return util::make_error("output blocks require expect=<run-id>");
  const Block* registered = runner.named_runs.block(*target);
  if (registered == nullptr) return util::make_error("unknown run id " + text::quoted(*target));
  // The registered block is copied, and the copy is what the table check and prepare work on.
  Block run_block = *registered;
  if (row != nullptr) {
    util::Status same = check_run_table(*target, run_block, *row, runner, cache);
    if (!same) return same;
  }
  // The run block's own directory for this row, where its case ran too.
  util::Expected<Prepared> prepared = prepare(runner, run_block, row);
  if (!prepared) return util::make_error(prepared.error());
  const fs::path& cwd = prepared->cwd;
  // The named run is made again in the run block's own directory for this row, and its result is
  // what the output block checks.
  util::Expected<ProcessResult> result =
      runner.named_runs.run_with_row(*target, run_row(row), runner.registry, cwd, runner.timeout);
  if (!result) return util::make_error(result.error());
  util::Expected<std::string> stream = named_runs::selected_stream(
      block.directives.count("stream") != 0 ? block : run_block);
  if (!stream) return util::make_error(stream.error());
  util::Expected<std::string> expected = runner.named_runs.substitute_with_row(
      trim_lf(block.code), row_data(row), runner.registry, cwd, runner.timeout);
  if (!expected) return util::make_error(expected.error());
  // The comparison uses the output block's language and the mode taken from its directives.
  return expect::assert_output_matches(named_runs::result_stream(*result, *stream), *expected,
                                       block.lang, expect::mode(block.directives));
}

}  // namespace

bool is_console_block(const Block& block) {
  return block.lang == "console" && block.directives.count("quorvalin") != 0;
}

CaseResult execute_case(const Case& c, MarkdownRunner& runner, DocumentCache& cache) {
  const Block& block = c.block;
  // The pointer points into c.row and is only valid while c lives.
  const RowContext* row = c.row ? &*c.row : nullptr;
  // Skip is checked first, so a skipped block is never run, whatever its kind.
  if (block.directives.count("skip") != 0) return CaseResult::skipped();
  // Console comes before run and output, so a console block that also has those directives runs as
  // a console case.
  if (is_console_block(block)) return from_status(runner.run_console(block));
  if (named_runs::is_run_block(block)) return from_status(run_run_block(block, row, runner));
  if (named_runs::is_output_block(block)) {
    return from_status(run_output_block(block, row, runner, cache));
  }
  if (block.lang == "bash") {
    // A bash block that pipes_into_tool rejects is skipped rather than run.
    if (!pipes_into_tool(block.code)) return CaseResult::skipped();
    return from_status(run_bash_block(block, row, runner));
  }
  return CaseResult::skipped();
}

// Returns false both for an interrupted case and for an outcome without a counted failure.
bool run_case(Case c, MarkdownRunner& runner, DocumentCache& cache, RunTally& tally,
              const ReportOptions& report) {
  CaseResult result = execute_case(c, runner, cache);
  // An interrupted case has no outcome; the driver ends the run.
  if (interrupt::pending() != 0) return false;
  // The registry finishes every case that was not interrupted, including failed and skipped ones;
  // a teardown error is judged alongside the result rather than replacing it.
  util::Status finished = runner.registry.finish_case();
  std::optional<std::string> teardown_error;
  if (!finished) teardown_error = finished.error();
  // judge turns the name, result, teardown error and xfail marking into report lines, tally
  // counters and the counted_failure flag.
  Outcome outcome = judge(c.name, result, teardown_error, xfail_marking(c.block.directives));
  for (const ResultLine& line : outcome.lines) report_line(report, line);
  for (Counter counter : outcome.counters) count(tally, counter);
  return outcome.counted_failure;
}

}  // namespace runner
