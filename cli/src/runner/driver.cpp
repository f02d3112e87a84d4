// The main loop of the test command: the named paths are checked and
// collected, then each document is read, parsed, given its suite and its
// cases, run and torn down, one after another; at the end the suites are
// torn down, last set up first, and one summary line is printed.
#include <filesystem>
#include <string>

#include "context/context.h"
#include "os/interrupt.h"
#include "os/process_group.h"
#include "os/reaper.h"
#include "os/subreaper.h"
#include "output.h"
#include "runner/case_list.h"
#include "runner/case_step.h"
#include "runner/discovery.h"
#include "runner/markdown_runner.h"
#include "runner/report.h"
#include "runner/runner.h"
#include "text.h"

namespace fs = std::filesystem;

namespace runner {
namespace {

struct Run {
  const TestArgs& args;
  ReportOptions report;
  RunTally tally;
  // What each suite's setup left running, beside `RunTally::suites`.
  std::vector<process::GroupOwner> suite_groups;
};

bool interrupted() { return interrupt::pending() != 0; }

// A failure of a whole document: its cases do not run.
void fail_document(Run& run, std::string_view shown, std::string_view message) {
  ++run.tally.failed;
  report_failure(run.report, "FAIL " + std::string(shown) + ": " + std::string(message));
  if (run.args.fail_fast) run.tally.stop = true;
}

// A failure that ends the whole run, with or without "-x".
void fail_run(Run& run, std::string_view shown, std::string_view message) {
  fail_document(run, shown, message);
  run.tally.stop = true;
}

// A teardown failure after the cases: counted only when the document has
// no counted failure yet.
void fail_teardown(Run& run, std::string_view line) {
  report_failure(run.report, line);
  if (run.tally.document_failed) return;
  ++run.tally.failed;
  if (run.args.fail_fast) run.tally.stop = true;
}

bool same_suite(const SuiteLifecycle& suite, const ContextRegistry& registry) {
  return suite.root == registry.root && suite.config_kind == registry.config_kind;
}

// Sets up the suite of the document's root unless it is set up already.
util::Status ensure_suite(Run& run, const fs::path& path, const ContextRegistry& registry) {
  for (const SuiteLifecycle& suite : run.tally.suites) {
    if (same_suite(suite, registry)) return util::Ok{};
  }
  util::Expected<ContextRegistry> suite = ContextRegistry::create(path);
  if (!suite) return util::make_error(suite.error());
  process::GroupOwner groups;
  util::Status setup = util::Ok{};
  {
    process::OwnerScope owned(groups);
    setup = suite->run_suite_setup();
  }
  if (!setup) return setup;
  run.tally.suites.push_back(
      SuiteLifecycle{registry.root, registry.config_kind, std::move(*suite)});
  run.suite_groups.push_back(std::move(groups));
  return util::Ok{};
}

fs::path document_dir(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Runs the cases in order; with "-x" the first counted failure ends them,
// and so does an interrupt.
void run_cases(Run& run, std::vector<Case>& cases, MarkdownRunner& runner) {
  DocumentCache cache;
  for (Case& c : cases) {
    if (interrupted()) return;
    bool failed = run_case(std::move(c), runner, cache, run.tally, run.report);
    if (!failed) continue;
    run.tally.document_failed = true;
    if (run.args.fail_fast) {
      run.tally.stop = true;
      return;
    }
  }
}

// Everything of a loaded document from its suite to its file teardown. The
// groups that its cases and its file hook left running are killed on the
// way out, before the runner releases its directories.
void run_document(Run& run, MarkdownRunner& runner, const std::string& shown) {
  process::GroupOwner case_groups;
  process::GroupOwner file_groups;
  if (util::Status suite = ensure_suite(run, runner.file, runner.registry); !suite) {
    return fail_run(run, shown, suite.error());
  }
  if (interrupted()) return;
  if (util::Status fixtures = check_fixture_blocks(runner.parsed.blocks); !fixtures) {
    return fail_document(run, shown, fixtures.error());
  }
  util::Expected<std::vector<Case>> cases = build_cases(runner);
  if (!cases) return fail_document(run, shown, cases.error());
  for (const Case& c : *cases) {
    std::optional<std::string> name = non_empty_directive(c.block, "context");
    if (!name) continue;
    std::optional<std::string_view> row_key;
    if (c.row) row_key = c.row->key;
    runner.registry.register_context_use(*name, row_key);
  }
  util::Status setup = util::Ok{};
  {
    process::OwnerScope owned(file_groups);
    setup = runner.registry.run_file_setup(document_dir(runner.file));
  }
  if (!setup) return fail_run(run, shown, setup.error());

  {
    process::OwnerScope owned(case_groups);
    run_cases(run, *cases, runner);
  }
  cases->clear();

  if (util::Status contexts = runner.registry.finish_all_contexts(); !contexts) {
    fail_teardown(run, "FAIL " + shown + " context teardown: " + contexts.error());
    run.tally.document_failed = true;
  }
  process::OwnerScope owned(file_groups);
  if (util::Status teardown = runner.registry.run_file_teardown(); !teardown) {
    fail_teardown(run, "FAIL " + shown + " teardown: " + teardown.error());
  }
}

void handle_document(Run& run, const std::string& path_text) {
  const fs::path path(path_text);
  const std::string shown = text::lossy_utf8(path_text);
  run.tally.document_failed = false;

  util::Expected<std::string> content = context::read_text_file(path);
  if (!content) return fail_document(run, shown, "failed to read " + shown + ": " + content.error());
  ParseResult parsed = parser::parse_markdown(*content);
  content = std::string();
  util::Expected<ContextRegistry> registry = ContextRegistry::create(path);
  if (!registry) return fail_document(run, shown, registry.error());
  NamedRuns named = NamedRuns::create(parsed.blocks);
  MarkdownRunner runner{path,          run.args.lang, std::move(parsed), std::move(*registry),
                        std::move(named), {},         {},                run.args.timeout};
  run_document(run, runner, shown);
}

void tear_down_suites(Run& run) {
  bool count = run.tally.failed == 0;
  for (size_t i = run.tally.suites.size(); i-- > 0;) {
    util::Status teardown = util::Ok{};
    {
      process::OwnerScope owned(run.suite_groups[i]);
      teardown = run.tally.suites[i].registry.run_suite_teardown();
    }
    run.suite_groups[i].end();
    if (teardown) continue;
    report_failure(run.report, "FAIL suite teardown: " + teardown.error());
    if (count) ++run.tally.failed;
  }
}

// Whatever is left of the run's processes (daemons that left their group
// included) goes once nothing runs any more.
void end_processes(Run& run) {
  run.suite_groups.clear();
  if (process::is_subreaper()) process::kill_descendants();
}

}  // namespace

int run(const TestArgs& args) {
  interrupt::install_handlers();
  interrupt::set_deferred(true);
  // Without it, daemons that leave their group are only ended by the
  // group kills; the run goes on either way. As subreaper the tool reaps
  // the jobs handed to it as soon as they exit.
  if (process::become_subreaper()) static_cast<void>(process::start_reaping());
  Run run{args, ReportOptions{args.verbose, args.quiet}, {}, {}};

  std::vector<std::string> missing = missing_paths(args.paths);
  if (!missing.empty()) {
    for (const std::string& path : missing) {
      report_failure(run.report, "Path not found: " + text::lossy_utf8(path));
    }
    return 1;
  }
  std::vector<std::string> files = collect(args.paths);
  if (files.empty()) {
    report_failure(run.report, "No markdown files found");
    return 0;
  }

  for (const std::string& file : files) {
    if (run.tally.stop || interrupted()) break;
    handle_document(run, file);
  }

  tear_down_suites(run);
  if (interrupted()) {
    run.tally.suites.clear();
    end_processes(run);
    interrupt::exit_pending();
  }
  if (!args.quiet) output::print_line(stdout, summary_line(run.tally));
  std::fflush(stdout);
  run.tally.suites.clear();
  end_processes(run);
  return run.tally.failed == 0 ? 0 : 1;
}

}  // namespace runner
