// Whether a plain bash block checks anything: it runs only when one of its
// lines pipes output into the tool. Comments do not count, so the scan cuts
// each line at the "#" that bash would read as the start of a comment.
#pragma once

#include <string_view>

namespace runner {

// The line up to the "#" that starts a comment: one outside quotes that
// stands first or right after Unicode white space. Quotes never carry over
// from an earlier line.
std::string_view cut_comment(std::string_view line);

// Whether a line of the code, cut at its comment, holds "| quorvalin" or
// "|quorvalin".
bool pipes_into_tool(std::string_view code);

}  // namespace runner
