// Named runs: bash blocks that other blocks refer to by a run id. Output
// blocks check a run's captured output, other runs list it under "uses",
// and placeholders read fields of its JSON output. One registry per
// document; every successful execution is cached under its run key, so a
// run costs one bash process per document and row however often it is
// referred to.
//
// Also the small readers of block directives that the test command shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/context.h"
#include "expected.h"
#include "fixture.h"
#include "json.h"
#include "os/process.h"
#include "parser.h"

// The table row a run executes for: the row key (which scopes the run's
// cache entry and context instance) and the row's cells (which reach the
// placeholders of its script).
struct RunRow {
  std::string_view key;
  const TableRowData& data;
};

class NamedRuns {
 public:
  // Registers every run block of the document that has a run id; a later
  // block with the same id replaces an earlier one.
  static NamedRuns create(const std::vector<Block>& blocks);

  // The registered block whose run id is exactly `id`.
  const Block* block(std::string_view id) const;

  // The run's result: from the cache when this run key succeeded before,
  // else after its dependencies ("uses"), its context, placeholder
  // substitution of its script and bash, checked against its "exit_code"
  // and "stream" directives. Failures are messages and are never cached.
  util::Expected<ProcessResult> run_with_row(std::string_view id, std::optional<RunRow> row,
                                             ContextRegistry& registry,
                                             const std::filesystem::path& cwd,
                                             uint64_t default_timeout);

  // `text` with every "{{ ... }}" replaced in one left-to-right pass: a
  // column of `row`, or a run id and a path into that run's JSON standard
  // output. The first placeholder that cannot be resolved gives its message.
  util::Expected<std::string> substitute_with_row(std::string_view text, const TableRowData* row,
                                                  ContextRegistry& registry,
                                                  const std::filesystem::path& cwd,
                                                  uint64_t default_timeout);

  std::unordered_map<std::string, Block> blocks;         // by run id
  std::unordered_map<std::string, ProcessResult> cache;  // successes, by run key
  std::vector<std::string> stack;                        // run keys under way, outermost first
};

namespace named_runs {

// The result's standard error for exactly "stderr", else its standard output.
std::string_view result_stream(const ProcessResult& result, std::string_view stream);

// The block's "timeout" directive as whole seconds ("+" and ASCII digits,
// within 64 bits); anything else, or none, gives `default_timeout`.
uint64_t timeout_for(const Block& block, uint64_t default_timeout);

// A bash block marked "run" or "quorvalin-run".
bool is_run_block(const Block& block);

// A block marked "expect", "for", "output" or "quorvalin-output".
bool is_output_block(const Block& block);

// A JSON string as its text, anything else as compact JSON.
std::string render_value(const json::Value& value);

// The "expect" value, else the "for" value, as written (even when empty).
std::optional<std::string> expect_target(const Block& block);

// The "exit_code" value, else the "exit" value, as a signed 32-bit number;
// 0 without either.
util::Expected<int32_t> expected_exit(const Block& block);

// "stdout" or "stderr" from the "stream" directive; "stdout" without one.
util::Expected<std::string> selected_stream(const Block& block);

// Lower-cased, each run of characters other than ASCII letters and digits
// turned into one "_", leading and trailing "_" removed.
std::string normalize_lookup(std::string_view text);

// The "id" value when not empty, else the lookup key of the block's
// heading, else none.
std::optional<std::string> block_id(const Block& block);

}  // namespace named_runs
