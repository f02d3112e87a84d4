// The `verify-matrix` command: checks that the file paths written in
// backticks in the table rows of a design document resolve to existing
// entries inside a repository.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "expected.h"
#include "json.h"

struct VerifyMatrixArgs {
  std::string design;     // the DESIGN word, as written
  std::string repo_root;  // the value of --repo-root, as written
  bool json = false;      // --json: the report as JSON instead of lines
};

namespace verify_matrix {

// A Markdown table row: "|" first, "|" last with only white space after it.
// Group 1 is the inner text. The trailing class is Unicode White_Space,
// spelled out because RE2's \s is ASCII only.
inline constexpr std::string_view TABLE_ROW_RE =
    "^\\|(.+)\\|[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
    "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]*$";

// A code span; group 1 is its text.
inline constexpr std::string_view CODE_RE = "`([^`]+)`";

ParsedArgs<VerifyMatrixArgs> parse_args(const std::vector<std::string>& words);

// Checks both paths, scans the document and prints the report; returns the
// exit status (0 all references ok, 1 a failure, 2 an unusable input).
int run(const VerifyMatrixArgs& args);

// The report object for the design document at `design` checked against the
// repository at `repo_root`, both used exactly as given. The only error is a
// document that cannot be read as UTF-8 text.
util::Expected<json::Value> verify_matrix(const std::string& design, const std::string& repo_root);

}  // namespace verify_matrix
