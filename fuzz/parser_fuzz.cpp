// Feeds arbitrary bytes to the document parser and checks the promises its
// callers rely on: blocks and tables in document order, heading paths that
// match their lines, heading lines ascending and above what they head, no
// table inside a block, and a table for a block that stands above it.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "parser.h"

namespace {

using fuzz::check;

void check_headings(const std::vector<std::string>& path, const std::vector<size_t>& lines,
                    size_t line) {
  check(path.size() == lines.size(), "heading path and lines differ in length");
  check(path.size() <= 6, "heading path deeper than six levels");
  for (size_t i = 0; i < lines.size(); ++i) {
    check(lines[i] >= 1 && lines[i] < line, "heading line not above its block or table");
    check(i == 0 || lines[i - 1] < lines[i], "heading lines not ascending");
    check(!path[i].empty(), "empty heading text");
  }
}

// Lines taken by a block: the opening fence and its body (the body may also
// hold one empty line when the code is empty).
size_t body_lines(const Block& block) {
  return static_cast<size_t>(std::count(block.code.begin(), block.code.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  size_t line_count = static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
  ParseResult result = parser::parse_markdown(content);

  size_t previous_end = 0;
  for (const Block& block : result.blocks) {
    check(block.line > previous_end, "blocks out of order or overlapping");
    check(block.line <= line_count, "block beyond the last line");
    check(block.heading.has_value() == !block.heading_path.empty(), "heading without path");
    check(!block.heading || *block.heading == block.heading_path.back(), "heading not last");
    check(block.code.empty() || block.code.back() == '\n', "code without final LF");
    check_headings(block.heading_path, block.heading_lines, block.line);
    previous_end = block.line + body_lines(block);
    check(previous_end <= line_count, "block body beyond the last line");
  }
  size_t previous_table = 0;
  for (const Table& table : result.tables) {
    check(table.line > previous_table, "tables out of order");
    check(table.line < line_count, "table header on the last line");
    check(!table.headers.empty(), "table without header cells");
    check_headings(table.heading_path, table.heading_lines, table.line);
    for (const Block& block : result.blocks) {
      check(table.line < block.line || table.line > block.line + body_lines(block),
            "table inside a block");
    }
    previous_table = table.line + 1 + table.rows.size();
  }
  for (const Block& block : result.blocks) {
    auto table = parser::get_table_for_block(result, block);
    check(!table || table->line < block.line, "table for a block below it");
  }
  return 0;
}
