// The records of the test command: one document in hand (`MarkdownRunner`),
// its cases, the table row a case runs for, the suites set up so far and the
// run's tally.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/context.h"
#include "expected.h"
#include "fixture.h"
#include "os/temp_dir.h"
#include "parser.h"
#include "runner/named_runs.h"

// The table row a case runs for.
struct RowContext {
  // Table key, ":" and the row number from 1: scopes context instances and
  // named-run results and names the row directory; never shown.
  std::string key;
  // The table key that rows_for gave.
  std::string table;
  TableRowData row;
};

// One runnable test of a document.
struct Case {
  Block block;                    // an own copy
  std::string name;               // as shown in result lines
  std::optional<RowContext> row;  // for each row of an "each_row" block
};

// One configuration root whose suite hook has been set up.
struct SuiteLifecycle {
  std::filesystem::path root;
  std::optional<std::string> config_kind;
  ContextRegistry registry;  // its own, which later runs the suite teardown
};

// What one run of the test command counts and keeps.
struct RunTally {
  uint64_t passed = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  uint64_t xfailed = 0;
  uint64_t xpassed = 0;
  std::vector<SuiteLifecycle> suites;  // in order of setup
  bool stop = false;                   // no further document is handled
  bool document_failed = false;        // the document in hand counted a failure
};

// Everything that belongs to one document while it is handled. Releasing it
// deletes every temporary directory it owns, directly or through its
// registry, and drops the named runs' cached results.
struct MarkdownRunner {
  std::filesystem::path file;  // as collected
  std::string lang;            // "all" or "bash"
  ParseResult parsed;
  ContextRegistry registry;
  NamedRuns named_runs;
  std::map<std::string, TempDir> section_dirs;  // by section key
  std::vector<TempDir> row_tempdirs;            // row cases outside fixture sections
  uint64_t timeout = 30;                        // default block time limit, seconds

  // Table selection for "each_row" blocks: the table key and the rows
  // (never empty), or why there are none.
  util::Expected<std::pair<std::string, std::vector<TableRowData>>> rows_for(
      const Block& block) const;
  // The first table whose name has the lookup key of `name`, as a copy.
  static util::Expected<Table> named_table(const std::vector<Table>& tables,
                                           std::string_view name);

  // Working directories and fixture files.
  util::Expected<std::filesystem::path> default_cwd_for(const std::vector<size_t>& heading_lines,
                                                        const RowContext* row);
  util::Expected<ContextSettings> prepare_block_cwd(const Block& block, const RowContext* row,
                                                    const std::filesystem::path& cwd);
  util::Status materialize_file(const Block& block, const RowContext* row,
                                const std::filesystem::path& dir);

  // Runs a console transcript block.
  util::Status run_console(const Block& block);
};

namespace runner {

// The directive's value trimmed; none when absent or empty after trimming.
std::optional<std::string> non_empty_directive(const Block& block, std::string_view key);

// The "file" directive of a fixture block as a path that stays inside the
// directory it is written to, or why it does not.
util::Expected<std::string> fixture_relative_path(const Block& block);

}  // namespace runner
