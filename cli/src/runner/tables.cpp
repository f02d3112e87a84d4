// Which table an "each_row" block iterates, its rows as fixture data and the
// key that tells it apart from the document's other tables.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixture.h"
#include "parser.h"
#include "runner/markdown_runner.h"
#include "runner/named_runs.h"
#include "text.h"

namespace {

// The nearest heading above the table, or "unnamed" under none.
std::string_view table_name(const Table& table) {
  return table.heading_path.empty() ? std::string_view("unnamed")
                                    : std::string_view(table.heading_path.back());
}

// Lookup key of the name, ":line" and the header row's line: two tables
// under the same heading still get different keys.
std::string table_key(const Table& table) {
  return named_runs::normalize_lookup(table_name(table)) + ":line" + std::to_string(table.line);
}

// The table the directives name, else the one that belongs to the block.
util::Expected<Table> choose_table(const ParseResult& parsed, const Block& block) {
  std::optional<std::string> each_row = runner::non_empty_directive(block, "each_row");
  std::optional<std::string> table = runner::non_empty_directive(block, "table");
  if (each_row && table &&
      named_runs::normalize_lookup(*each_row) != named_runs::normalize_lookup(*table)) {
    return util::make_error("each_row table " + text::quoted(*each_row) + " conflicts with table=" +
                            text::quoted(*table));
  }
  if (each_row) return MarkdownRunner::named_table(parsed.tables, *each_row);
  if (table) return MarkdownRunner::named_table(parsed.tables, *table);
  std::optional<Table> own = parser::get_table_for_block(parsed, block);
  if (!own) return util::make_error("each_row directive requires a preceding table");
  return std::move(*own);
}

}  // namespace

util::Expected<std::pair<std::string, std::vector<TableRowData>>> MarkdownRunner::rows_for(
    const Block& block) const {
  util::Expected<Table> table = choose_table(parsed, block);
  if (!table) return util::make_error(table.error());
  std::string key = table_key(*table);
  std::vector<TableRowData> rows = fixture::build_table_rows(table->headers, table->rows).second;
  if (rows.empty()) return util::make_error("each_row table " + text::quoted(key) + " has no rows");
  return std::make_pair(std::move(key), std::move(rows));
}

util::Expected<Table> MarkdownRunner::named_table(const std::vector<Table>& tables,
                                                  std::string_view name) {
  std::string wanted = named_runs::normalize_lookup(name);
  for (const Table& table : tables) {
    if (named_runs::normalize_lookup(table_name(table)) == wanted) return table;
  }
  return util::make_error("unknown table " + text::quoted(name));
}
