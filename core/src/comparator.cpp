// Mode detection and the dispatch of `compare`, with the exact, substring
// and regular-expression comparisons.
#include "comparator.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <re2/re2.h>

#include "comparator_internal.h"
#include "text.h"

namespace comparator {
namespace internal {

// Returns the offset of the first needle at or after `from`, counted from the start of haystack,
// and npos when `from` is past the end. An empty needle matches at `from` itself, so from == size
// still gives a hit there.
size_t find_from(std::string_view haystack, std::string_view needle, size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  const void* hit =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
}

bool occurs(std::string_view haystack, std::string_view needle) {
  return find_from(haystack, needle, 0) != std::string_view::npos;
}

// Returns views into the given text, which must outlive them. The whole text is trimmed, split at
// LF only, and each piece trimmed again before empty ones are dropped.
std::vector<std::string_view> non_blank_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view piece : text::split_at_lf(text::trim(text))) {
    std::string_view line = text::trim(piece);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace internal

namespace {

using internal::matched;
using internal::mismatch;

// Needs two characters, so a lone "[" is not bracketed; the ends must be a matching pair, so "[1}"
// is not.
bool is_bracketed(std::string_view t) {
  if (t.size() < 2) return false;
  return (t.front() == '[' && t.back() == ']') || (t.front() == '{' && t.back() == '}');
}

// front and back need a non-empty line, which non_blank_lines guarantees.
bool is_object_line(std::string_view line) {
  return line.front() == '{' && line.back() == '}';
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// With ignore_case only the expected text is lowered here; the diff on a mismatch uses both texts
// as given.
CompareResult compare_exact(std::string_view actual, std::string_view expected, bool ignore_case) {
  if (actual == expected ||
      (ignore_case && internal::equal_lowered(actual, text::to_lower(expected))))
    return matched(CompareMode::Exact);
  return mismatch(generate_diff(actual, expected), CompareMode::Exact);
}

// Several expected lines: each must occur somewhere in the output.
CompareResult compare_lines(std::string_view actual, std::string_view expected, bool ignore_case) {
  ContainsLineReport report = analyze_contains_lines(actual, expected, ignore_case);
  if (report.missing.empty()) return matched(CompareMode::Like);
  return mismatch(report.missing_message(), CompareMode::Like);
}

// Ellipsis is checked before line count, so a multi-line pattern with "..." is matched in order. A
// single line missed case-insensitively falls through to contains, which retries case-sensitively
// and supplies the not-found message.
CompareResult compare_like(std::string_view actual, std::string_view expected, bool ignore_case) {
  if (has_ellipsis(expected)) return compare_ellipsis(actual, expected, ignore_case);
  if (expected.find('\n') != std::string_view::npos)
    return compare_lines(actual, expected, ignore_case);
  if (ignore_case && internal::occurs_lowered(actual, text::to_lower(expected)))
    return matched(CompareMode::Like);
  return contains(actual, expected);
}

CompareResult compare_regex(std::string_view actual, std::string_view expected, bool ignore_case) {
  std::optional<RegexLiteral> literal = parse_regex_literal(expected);
  if (!literal) return mismatch("Expected regex literal like /pattern/", CompareMode::Regex);
  bool flag_i = false;
  std::set<char> unsupported;  // ascending code points: upper case first
  for (char flag : literal->flags) {
    if (flag == 'i') flag_i = true;
    else unsupported.insert(flag);
  }
  // The set sorts and drops repeats, so flags "gmg" report "gm" and "gI" reports "Ig".
  if (!unsupported.empty())
    return mismatch("Unsupported regex flags: " + std::string(unsupported.begin(), unsupported.end()),
                    CompareMode::Regex);
  return regex_match(actual, literal->pattern, ignore_case || flag_i);
}

}  // namespace

// Regex is tried before brackets, so "/[a]/" is Regex. Bracketed text is Jsonl only with at least
// two non-blank lines that are all objects: "{"a":1}\n{"a":2}" is Jsonl, while "[1]\n[2]" and a
// single object are Json.
CompareMode detect_mode(std::string_view expected) {
  std::string_view t = text::trim(expected);
  if (parse_regex_literal(t)) return CompareMode::Regex;
  if (!is_bracketed(t)) return CompareMode::Exact;
  std::vector<std::string_view> lines = internal::non_blank_lines(t);
  if (lines.size() >= 2 && std::all_of(lines.begin(), lines.end(), is_object_line))
    return CompareMode::Jsonl;
  return CompareMode::Json;
}

CompareResult compare(std::string_view actual, std::string_view expected, CompareMode mode,
                      bool subset, bool ignore_case) {
  switch (mode) {
    case CompareMode::Exact: return compare_exact(actual, expected, ignore_case);
    case CompareMode::Like: return compare_like(actual, expected, ignore_case);
    case CompareMode::Regex: return compare_regex(actual, expected, ignore_case);
    case CompareMode::Json: return json_match(actual, expected, subset);
    case CompareMode::Jsonl: return jsonl_match(actual, expected, subset);
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return mismatch("unknown comparison mode", mode);
}

// Follows the same order as compare_like: an ellipsis pattern, then several lines, then one
// substring, all case-sensitive.
CompareResult contains(std::string_view actual, std::string_view expected) {
  if (has_ellipsis(expected)) return compare_ellipsis(actual, expected, false);
  if (expected.find('\n') != std::string_view::npos) return compare_lines(actual, expected, false);
  if (internal::occurs(actual, expected)) return matched(CompareMode::Like);
  return mismatch("Expected substring not found: " + text::quoted(expected) +
                      "\nActual: " + text::quoted(actual),
                  CompareMode::Like);
}

// The closing slash is the last one, so "/a/b/i" gives pattern "a/b" and flags "i", while
// "/path/to/file.txt" is rejected because its flags part holds a dot. close == 0 rejects "//", and
// a lone "/" has no closing slash.
std::optional<RegexLiteral> parse_regex_literal(std::string_view text) {
  std::string_view t = text::trim(text);
  if (!t.starts_with('/')) return std::nullopt;
  std::string_view rest = t.substr(1);
  size_t close = rest.rfind('/');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  std::string_view flags = rest.substr(close + 1);
  if (!std::all_of(flags.begin(), flags.end(), is_ascii_letter)) return std::nullopt;
  return RegexLiteral{std::string(rest.substr(0, close)), std::string(flags)};
}

CompareResult regex_match(std::string_view actual, std::string_view pattern, bool ignore_case) {
  re2::RE2::Options options;  // UTF-8, "^" and "$" at the text's ends, "." not matching LF
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  // A larger budget keeps the DFA on long outputs instead of the slower NFA.
  options.set_max_mem(64 << 20);
  // A pattern RE2 cannot compile becomes a mismatch, and newlines in its error are replaced so the
  // error joins the message on one line.
  re2::RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re.ok()) {
    std::string error = re.error();
    std::replace(error.begin(), error.end(), '\n', ' ');
    return mismatch("Invalid regex pattern: " + error, CompareMode::Regex);
  }
  // PartialMatch finds the pattern anywhere; anchoring is left to the pattern's own "^" and "$".
  if (re2::RE2::PartialMatch(re2::StringPiece(actual.data(), actual.size()), re))
    return matched(CompareMode::Regex);
  return mismatch("Pattern /" + std::string(pattern) + "/ did not match\nActual: " +
                      text::quoted(actual),
                  CompareMode::Regex);
}

}  // namespace comparator
