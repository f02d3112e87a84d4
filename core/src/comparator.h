// Decides whether a command's actual output satisfies an expected text and
// explains why when it does not. Every function is pure: nothing is read or
// written, nothing fails, and every problem (invalid input included) becomes
// the message of a result that did not match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json.h"

enum class CompareMode : std::uint8_t {
  Exact,  // equal texts; a mismatch is explained by a unified diff
  Like,   // containment: a line, several lines, or an ellipsis pattern
  Regex,  // a /pattern/flags literal that must match somewhere
  Json,   // one JSON document, equal or (with subset) contained
  Jsonl,  // one JSON value per non-blank line
};

struct CompareResult {
  std::string message;  // empty exactly when matched
  bool matched = false;
  CompareMode mode = CompareMode::Exact;
};

// Outcome of looking for each non-blank expected line in the output.
struct ContainsLineReport {
  std::vector<std::string> found;    // as written, in expected order
  std::vector<std::string> missing;  // as written, in expected order
  std::size_t total = 0;             // found plus missing

  // "Found N of T forbidden lines:" and the found lines, one per entry.
  std::string found_message() const;
  // "Missing N of T expected lines:" and the missing lines.
  std::string missing_message() const;
};

// One line of an ellipsis pattern: a literal that an output line must
// contain, or "..." letting any number of output lines pass.
struct EllipsisToken {
  struct Literal {
    std::string text;
  };
  struct Ellipsis {};

  std::variant<Literal, Ellipsis> value;
};

// The parts of a "/pattern/flags" literal.
struct RegexLiteral {
  std::string pattern;
  std::string flags;
};

namespace comparator {

// The mode an expected text asks for by its form; never Like.
CompareMode detect_mode(std::string_view expected);

// The single entry: dispatches on the mode. `subset` counts only in the JSON
// modes, `ignore_case` only in Exact, Like and Regex.
CompareResult compare(std::string_view actual, std::string_view expected, CompareMode mode,
                      bool subset, bool ignore_case);

// The unified diff ("--- expected", "+++ actual") that turns the expected
// text into the actual one; empty when they are equal.
std::string generate_diff(std::string_view actual, std::string_view expected);

// The like mode without ignore-case.
CompareResult contains(std::string_view actual, std::string_view expected);

// "/pattern/flags" with the closing slash being the last one; nothing when
// the trimmed text is no such literal.
std::optional<RegexLiteral> parse_regex_literal(std::string_view text);

// Unanchored search of the pattern in the actual text.
CompareResult regex_match(std::string_view actual, std::string_view pattern, bool ignore_case);

// Whether some expected line, trimmed, ends with "...".
bool has_ellipsis(std::string_view expected);

// The expected lines as an ellipsis pattern (blank lines dropped).
std::vector<EllipsisToken> ellipsis_tokens(std::string_view expected);

// Matches the pattern lines in order against the output lines.
CompareResult compare_ellipsis(std::string_view actual, std::string_view expected,
                               bool ignore_case);

// Looks for every non-blank expected line anywhere in the actual text.
ContainsLineReport analyze_contains_lines(std::string_view actual, std::string_view expected,
                                          bool ignore_case);

CompareResult json_match(std::string_view actual, std::string_view expected, bool subset);
CompareResult jsonl_match(std::string_view actual, std::string_view expected, bool subset);

// Whether `actual` holds everything `expected` names: arrays by membership,
// objects by key, scalars by strict equality.
bool is_subset(const json::Value& expected, const json::Value& actual);

// A copy with every object's keys in ascending order.
json::Value sorted_json(const json::Value& value);

}  // namespace comparator
