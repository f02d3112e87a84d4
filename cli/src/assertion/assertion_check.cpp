/*
 * Decides whether the normalised standard input satisfies one assertion. `check` normalises both
 * texts with every option, detects the mode from the expected text alone, then picks one path:
 * "like" with an ellipsis goes to ellipsis matching, "like" with multi-line exact or regex text
 * goes to line containment, and everything else goes to `comparator::compare` in the mode that
 * `choose_comparison` picks. Each path applies negation itself and turns the comparator's result
 * into a `Verdict`.
 */
#include "assertion/assertion_check.h"

#include <utility>

#include "comparator.h"
#include "normalizer.h"

namespace assertion {
namespace {

// A negated check fails exactly when the texts match, so it reports one of these fixed messages
// instead of the comparator's own message.
constexpr const char* NEGATED_MATCH = "FAIL: Expected NOT to match, but it did";
constexpr const char* NEGATED_ELLIPSIS = "Negated ellipsis match: the forbidden pattern was found.";

Verdict pass() { return Verdict{true, {}}; }
Verdict fail(std::string message) { return Verdict{false, std::move(message)}; }

// The comparison `comparator::compare` is asked for, and whether JSON may be
// contained rather than equal.
struct Comparison {
  CompareMode mode;
  bool subset;
};

Comparison choose_comparison(CompareMode detected, bool like, std::string_view actual) {
  // Without "like" the detected mode stands, and JSON must be equal, not merely contained.
  if (!like) return {detected, false};
  switch (detected) {
    case CompareMode::Json:
      // One expected document may be contained in any line of JSON Lines.
      return {comparator::detect_mode(actual) == CompareMode::Jsonl ? CompareMode::Jsonl
                                                                    : CompareMode::Json,
              true};
    case CompareMode::Jsonl:
      return {CompareMode::Jsonl, true};
    default:
      // A regular-expression literal under "like" is plain text.
      return {CompareMode::Like, false};
  }
}

Verdict check_ellipsis(std::string_view actual, std::string_view expected, const Assertion& a) {
  CompareResult result = comparator::compare_ellipsis(actual, expected, a.ignore_case);
  // Negated: the check passes only when the pattern does not match.
  if (a.negate) return result.matched ? fail(NEGATED_ELLIPSIS) : pass();
  return result.matched ? pass() : fail(std::move(result.message));
}

Verdict check_lines(std::string_view actual, std::string_view expected, const Assertion& a) {
  ContainsLineReport report = comparator::analyze_contains_lines(actual, expected, a.ignore_case);
  // Negated, this passes only when none of the expected lines was found; otherwise it passes only
  // when none is missing.
  if (a.negate) return report.found.empty() ? pass() : fail(report.found_message());
  return report.missing.empty() ? pass() : fail(report.missing_message());
}

Verdict check_compare(std::string_view actual, std::string_view expected, CompareMode detected,
                      const Assertion& a) {
  Comparison how = choose_comparison(detected, a.like, actual);
  CompareResult result = comparator::compare(actual, expected, how.mode, how.subset, a.ignore_case);
  if (a.negate) return result.matched ? fail(NEGATED_MATCH) : pass();
  return result.matched ? pass() : fail(std::move(result.message));
}

}  // namespace

Verdict check(std::string input, const Assertion& a) {
  const std::string actual = normalizer::normalize(std::move(input), NormalizeOptions::all());
  const std::string expected = normalizer::normalize(a.expected, NormalizeOptions::all());
  CompareMode detected = comparator::detect_mode(expected);
  // Ellipsis is tested first, so a "like" pattern with an ellipsis never reaches line containment
  // or a JSON subset comparison.
  if (a.like && comparator::has_ellipsis(expected)) return check_ellipsis(actual, expected, a);
  bool textual = detected == CompareMode::Exact || detected == CompareMode::Regex;
  // Example: "like" with expected "a\nb" in exact or regex mode checks that each line is
  // contained, rather than comparing the whole text.
  if (a.like && textual && expected.find('\n') != std::string::npos) {
    return check_lines(actual, expected, a);
  }
  return check_compare(actual, expected, detected, a);
}

}  // namespace assertion
