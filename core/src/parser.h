// Reads a test document: the fenced code blocks that are tests and the pipe
// tables that feed them rows, each tagged with its line and the headings it
// stands under. A pure function of the text that never fails: whatever it
// does not recognise it skips.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One test block of a document.
struct Block {
  // Language word, lower-cased; "sh" is stored as "bash"; empty without one.
  std::string lang;
  // Body lines exactly as written (CR kept) joined with LF, plus one LF when
  // that is not empty.
  std::string code;
  // Line of the opening fence, counted from 1.
  size_t line = 0;
  // The innermost heading in force; absent when there is none.
  std::optional<std::string> heading;
  // Texts and lines of the headings in force, outermost first.
  std::vector<std::string> heading_path;
  std::vector<size_t> heading_lines;
  // The info string's words after the language word, as key and value; a
  // later word with the same key replaces an earlier one.
  std::map<std::string, std::string> directives;
};

// One Markdown pipe table.
struct Table {
  std::vector<std::string> headers;             // trimmed header cells
  std::vector<std::vector<std::string>> rows;   // trimmed body cells
  size_t line = 0;                              // line of the header row
  std::vector<std::string> heading_path;
  std::vector<size_t> heading_lines;
};

struct ParseResult {
  std::vector<Block> blocks;  // the test blocks, in document order
  std::vector<Table> tables;  // every pipe table, in document order
};

namespace parser {

// An ATX heading: optional indentation, one to six "#", the text with any
// closing "#" run removed. None when the text is empty.
std::optional<std::pair<size_t, std::string>> parse_heading(std::string_view line);

// A line that starts (after indentation) with three or more backticks or
// tildes: the run and the trimmed rest.
std::optional<std::pair<std::string, std::string>> parse_fence_start(std::string_view line);

ParseResult parse_markdown(std::string_view content);

// The nearest table above the block whose heading path is a prefix of the
// block's (texts compared, lines not), as a copy.
std::optional<Table> get_table_for_block(const ParseResult& parsed, const Block& block);

}  // namespace parser
