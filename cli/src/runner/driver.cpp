// The main loop of the test command: the named paths are checked and
// collected, then each document is read, parsed, given its suite and its
// cases, run and torn down, one after another; at the end the suites are
// torn down, last set up first, and one summary line is printed.
#include <filesystem>
#include <string>

#include "context/context.h"
#include "os/interrupt.h"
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
};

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
  util::Status setup = suite->run_suite_setup();
  if (!setup) return setup;
  run.tally.suites.push_back(
      SuiteLifecycle{registry.root, registry.config_kind, std::move(*suite)});
  return util::Ok{};
}

fs::path document_dir(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Runs the cases in order; with "-x" the first counted failure ends them.
void run_cases(Run& run, std::vector<Case>& cases, MarkdownRunner& runner) {
  for (Case& c : cases) {
    bool failed = run_case(std::move(c), runner, run.tally, run.report);
    if (!failed) continue;
    run.tally.document_failed = true;
    if (run.args.fail_fast) {
      run.tally.stop = true;
      return;
    }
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

  if (util::Status suite = ensure_suite(run, path, runner.registry); !suite) {
    return fail_run(run, shown, suite.error());
  }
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
  if (util::Status setup = runner.registry.run_file_setup(document_dir(path)); !setup) {
    return fail_run(run, shown, setup.error());
  }

  run_cases(run, *cases, runner);
  cases->clear();

  if (util::Status contexts = runner.registry.finish_all_contexts(); !contexts) {
    fail_teardown(run, "FAIL " + shown + " context teardown: " + contexts.error());
    run.tally.document_failed = true;
  }
  if (util::Status teardown = runner.registry.run_file_teardown(); !teardown) {
    fail_teardown(run, "FAIL " + shown + " teardown: " + teardown.error());
  }
}

void tear_down_suites(Run& run) {
  bool count = run.tally.failed == 0;
  for (auto suite = run.tally.suites.rbegin(); suite != run.tally.suites.rend(); ++suite) {
    util::Status teardown = suite->registry.run_suite_teardown();
    if (teardown) continue;
    report_failure(run.report, "FAIL suite teardown: " + teardown.error());
    if (count) ++run.tally.failed;
  }
}

}  // namespace

int run(const TestArgs& args) {
  interrupt::install_handlers();
  Run run{args, ReportOptions{args.verbose, args.quiet}, {}};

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
    if (run.tally.stop) break;
    handle_document(run, file);
  }

  tear_down_suites(run);
  if (!args.quiet) output::print_line(stdout, summary_line(run.tally));
  std::fflush(stdout);
  run.tally.suites.clear();
  return run.tally.failed == 0 ? 0 : 1;
}

}  // namespace runner
