/*
 * Turns a parsed document's code blocks into named cases, and rejects file blocks that also carry
 * run directives. build_cases skips fixtures, blocks outside the language filter and blocks of no
 * runnable kind. A block with each_row becomes one case per row from runner.rows_for; any other
 * block becomes a single case.
 */
#include "runner/case_list.h"

#include <string>

#include "runner/case_step.h"
#include "text.h"

namespace runner {
namespace {

// A block counts as a fixture when it has a file directive, whatever that directive's value.
bool is_fixture(const Block& block) { return block.directives.count("file") != 0; }

bool becomes_case(const Block& block) {
  return is_console_block(block) || named_runs::is_run_block(block) ||
         named_runs::is_output_block(block) || block.lang == "bash";
}

std::string base_name(const Block& block) {
  return block.heading.value_or("unnamed") + " (line " + std::to_string(block.line) + ") [" +
         block.lang + "]";
}

// n counts from 1, so the third row without a label is named "row-3".
std::string row_label(const TableRowData& row, size_t n) {
  std::optional<json::Value> label = row.get("label");
  return label ? named_runs::render_value(*label) : "row-" + std::to_string(n);
}

}  // namespace

util::Status check_fixture_blocks(const std::vector<Block>& blocks) {
  static constexpr std::string_view RUN_KEYS[] = {"run",    "quorvalin-run", "expect",
                                                  "for",    "output",        "quorvalin-output"};
  for (const Block& block : blocks) {
    if (!is_fixture(block)) continue;
    // The fixture path is checked first, so a bad path is reported ahead of a conflicting run key.
    util::Expected<std::string> path = fixture_relative_path(block);
    if (!path) return util::make_error(path.error());
    for (std::string_view key : RUN_KEYS) {
      if (block.directives.count(std::string(key)) != 0) {
        return util::make_error("file blocks cannot also use " + std::string(key) + "= (line " +
                                std::to_string(block.line) + ")");
      }
    }
  }
  return util::Ok{};
}

bool passes_filter(const Block& block, std::string_view lang) {
  if (lang == "all" || block.lang == lang) return true;
  // The bash filter also admits output and console blocks, whatever their lang.
  return lang == "bash" && (named_runs::is_output_block(block) || is_console_block(block));
}

util::Expected<std::vector<Case>> build_cases(const MarkdownRunner& runner) {
  std::vector<Case> cases;
  for (const Block& block : runner.parsed.blocks) {
    if (is_fixture(block) || !passes_filter(block, runner.lang) || !becomes_case(block)) continue;
    std::string name = base_name(block);
    if (block.directives.count("each_row") == 0) {
      cases.push_back(Case{block, std::move(name), std::nullopt});
      continue;
    }
    auto rows = runner.rows_for(block);
    if (!rows) return util::make_error(rows.error());
    auto& [table, data] = *rows;
    // Each data[i] is moved into its case, so the rows cannot be read again after this loop.
    for (size_t i = 0; i < data.size(); ++i) {
      size_t n = i + 1;
      std::string case_name = name + " [" + row_label(data[i], n) + "]";
      // The row id joins the table and the 1-based row number: table "users", second row, gives
      // "users:2".
      RowContext row{table + ":" + std::to_string(n), table, std::move(data[i])};
      cases.push_back(Case{block, std::move(case_name), std::move(row)});
    }
  }
  return cases;
}

}  // namespace runner
