/*
 * Turns table headers and rows into TableRowData. Each header is trimmed; a "str:" prefix in any
 * letter case is removed and marks the column as plain text, and every other column is typed.
 * Cells are looked up by exact column name, then by normalized name, and typed cells are coerced
 * into JSON values.
 */
#include "fixture.h"

#include "coercion.h"
#include "text.h"

namespace {

// "str:" is ASCII, so the header starts with it in some letter case exactly
// when its first four bytes lower-case to it.
bool has_str_prefix(std::string_view header) {
  return header.size() >= 4 && text::to_lower_ascii(header.substr(0, 4)) == "str:";
}

}  // namespace

std::optional<std::pair<std::string, std::string>> TableRowData::resolve(
    std::string_view key) const {
  // The exact pass runs over all entries first, so an exact match wins over an earlier relaxed
  // one.
  for (const auto& entry : entries) {
    if (entry.first == key) return entry;
  }
  std::string wanted = coercion::normalize_key(key);
  for (const auto& entry : entries) {
    if (coercion::normalize_key(entry.first) == wanted) return entry;
  }
  return std::nullopt;
}

std::optional<json::Value> TableRowData::get(std::string_view key) const {
  auto entry = resolve(key);
  if (!entry) return std::nullopt;
  // The set holds stored column names, so the resolved name is checked, not the key.
  if (typed_columns.count(entry->first)) return coercion::coerce_value(entry->second);
  return json::Value(std::move(entry->second));
}

namespace fixture {

std::pair<std::vector<std::string>, std::vector<TableRowData>> build_table_rows(
    const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> names;
  std::set<std::string> typed;
  for (const std::string& header : headers) {
    std::string_view trimmed = text::trim(header);
    if (has_str_prefix(trimmed)) {
      // Trimmed again after the prefix: "STR: code " gives "code", and "Str:" gives an empty name.
      names.emplace_back(text::trim(trimmed.substr(4)));
    } else {
      names.emplace_back(trimmed);
      typed.insert(names.back());
    }
  }
  std::vector<TableRowData> fixture_rows;
  fixture_rows.reserve(rows.size());
  for (const auto& cells : rows) {
    TableRowData row;
    // Cells beyond the header are dropped; a short row just has fewer entries.
    for (size_t i = 0; i < names.size() && i < cells.size(); ++i) {
      row.entries.emplace_back(names[i], cells[i]);
    }
    row.typed_columns = typed;
    fixture_rows.push_back(std::move(row));
  }
  return {std::move(names), std::move(fixture_rows)};
}

}  // namespace fixture
