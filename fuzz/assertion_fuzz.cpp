// Feeds an assertion to the check of assertion mode: the first byte picks
// the keywords ("not", "like") and "-i", the rest is the expected value, a
// NUL, and the output (without a NUL the output is the expected value
// itself). Beside the sanitizers' checks:
// - a verdict has a message exactly when it failed;
// - "not" inverts the verdict, except for several lines under "like",
//   where it forbids every line: both forms never pass together;
// - a UTF-8 text that is no /regex/ literal matches itself, also under
//   "like" (a JSON text only when it is valid JSON; an ellipsis pattern
//   need not);
// - a JSON value matches its own compact and indented renderings;
// - the exact comparison's diff is empty exactly for equal texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "assertion/assertion_check.h"
#include "comparator.h"
#include "fuzz_support.h"
#include "json.h"
#include "normalizer.h"
#include "text.h"

namespace {

using fuzz::check;

assertion::Verdict run(std::string_view actual, const assertion::Assertion& a) {
  assertion::Verdict verdict = assertion::check(std::string(actual), a);
  check(verdict.passed == verdict.message.empty(), "message present exactly on failure");
  return verdict;
}

// Several expected lines under "like" are each looked for; "not" then
// forbids each of them rather than inverting the verdict.
bool forbids_lines(std::string_view expected, const assertion::Assertion& a) {
  if (!a.like || comparator::has_ellipsis(expected)) return false;
  CompareMode mode = comparator::detect_mode(expected);
  bool textual = mode == CompareMode::Exact || mode == CompareMode::Regex;
  return textual && expected.find('\n') != std::string_view::npos;
}

void check_negation(std::string_view actual, assertion::Assertion a) {
  bool plain = run(actual, a).passed;
  a.negate = !a.negate;
  bool negated = run(actual, a).passed;
  a.negate = !a.negate;
  std::string expected = normalizer::normalize(a.expected, NormalizeOptions::all());
  if (forbids_lines(expected, a)) {
    check(!(plain && negated), "a line both required and forbidden");
  } else {
    check(plain != negated, "not does not invert the verdict");
  }
}

// Both texts reach the check as UTF-8 only (the program rejects anything
// else), so only there is a match promised.
void check_self_match(assertion::Assertion a) {
  if (!text::is_valid_utf8(a.expected)) return;
  a.negate = false;
  std::string expected = normalizer::normalize(a.expected, NormalizeOptions::all());
  CompareMode mode = comparator::detect_mode(expected);
  if (mode == CompareMode::Regex) return;
  // An ellipsis pattern matches greedily and drops its blank lines, so it
  // need not match the text it was written as ("...\n....\nx" does not).
  if (a.like && comparator::has_ellipsis(expected)) return;
  if (mode == CompareMode::Json || mode == CompareMode::Jsonl) {
    // Only valid JSON matches anything; its renderings then match too.
    if (mode == CompareMode::Jsonl) return;
    util::Expected<json::Value> value = json::parse(expected);
    if (!value) return;
    check(run(json::compact(*value), a).passed, "JSON does not match its compact form");
    check(run(json::pretty(*value), a).passed, "JSON does not match its indented form");
  }
  check(run(a.expected, a).passed, "text does not match itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t switches = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto [expected, actual] = fuzz::split_at_nul(rest);

  assertion::Assertion a;
  a.expected = std::string(expected);
  a.negate = (switches & 1) != 0;
  a.like = (switches & 2) != 0;
  a.ignore_case = (switches & 4) != 0;

  check_negation(actual, a);
  check_self_match(a);

  std::string diff = comparator::generate_diff(actual, expected);
  check(diff.empty() == (actual == expected), "diff empty exactly for equal texts");
  return 0;
}
