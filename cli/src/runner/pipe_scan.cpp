/*
 * Tells whether a shell script pipes into the quorvalin command, ignoring any text inside shell
 * comments. cut_comment walks a line one UTF-8 code point at a time, tracking single and double
 * quotes, and cuts at the first "#" outside quotes that starts a word. pipes_into_tool applies
 * cut_comment to each line and looks for "|" followed by quorvalin, with one space between them or
 * none.
 */
#include "runner/pipe_scan.h"

#include "text.h"

namespace runner {

std::string_view cut_comment(std::string_view line) {
  bool single = false;
  bool dquote = false;
  bool after_space = true;  // the start of the line counts as a word start
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = pos;
    // start keeps the byte offset of this code point, so a cut lands before the "#" and not after
    // it.
    char32_t c = text::decode_utf8(line, pos);
    if (dquote) {
      // Inside double quotes a backslash swallows the next code point, so an escaped quote does
      // not end the string. A single quote there is plain text.
      if (c == '\\' && pos < line.size()) {
        text::decode_utf8(line, pos);  // the escaped character is ordinary
      } else if (c == '"') {
        dquote = false;
      }
    } else if (c == '\'') {
      single = !single;
    } else if (c == '"' && !single) {
      dquote = true;
    } else if (c == '#' && !single && after_space) {
      return line.substr(0, start);
    }
    // A "#" straight after a word, as in "a#b", is left in place, because only whitespace or the
    // line start allows a comment.
    after_space = text::is_white_space(c);
  }
  return line;
}

bool pipes_into_tool(std::string_view code) {
  for (std::string_view line : text::lines(code)) {
    std::string_view cut = cut_comment(line);
    if (cut.find("| quorvalin") != std::string_view::npos ||
        cut.find("|quorvalin") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace runner
