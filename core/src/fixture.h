// Table rows as fixture data: each row's cells paired with the column names,
// looked up by name and read as typed JSON values.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.h"

struct TableRowData {
  // (column name, cell) in column order, as many as the shorter of the
  // header and the row.
  std::vector<std::pair<std::string, std::string>> entries;
  // Names of the columns whose cells are coerced (headers without "str:").
  std::set<std::string> typed_columns;

  // The first pair whose column name equals the key, else the first whose
  // look-up form (coercion::normalize_key) equals the key's.
  std::optional<std::pair<std::string, std::string>> resolve(std::string_view key) const;

  // The resolved cell: coerced in a typed column, else the text as a string.
  std::optional<json::Value> get(std::string_view key) const;
};

namespace fixture {

// Column names (a "str:" prefix in any letter case removed, making the
// column untyped) and one fixture row per table row.
std::pair<std::vector<std::string>, std::vector<TableRowData>> build_table_rows(
    const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

}  // namespace fixture
