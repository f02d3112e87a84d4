/*
 * Turns one case's status, teardown error and xfail marking into the lines to print and the
 * counters to bump, and reads that marking from a block's directives. judge branches on the status
 * first. A case that did not fail reports a teardown error as its only line; otherwise it is a
 * skip, pass or xpass. A failed case gives FAIL, or XFAIL under a marking, with any teardown error
 * added as a second line. Every outcome built through counted adds a Failed counter, and uncounted
 * ones do not.
 */
#include "runner/outcome.h"

#include "text.h"

namespace runner {
namespace {

// An empty string without a reason, so lines end at the name; a reason "flaky" gives " (flaky)".
std::string suffix(const XfailMarking& marking) {
  return marking.reason ? " (" + *marking.reason + ")" : "";
}

ResultLine fail_line(std::string_view name, std::string_view message) {
  return {true, "FAIL " + std::string(name) + ": " + std::string(message)};
}

ResultLine teardown_line(std::string_view name, std::string_view message) {
  return {true, "FAIL " + std::string(name) + " teardown: " + std::string(message)};
}

Outcome counted(std::vector<ResultLine> lines, std::vector<Counter> counters) {
  return {std::move(lines), std::move(counters), true};
}

Outcome uncounted(ResultLine line, Counter counter) { return {{std::move(line)}, {counter}, false}; }

}  // namespace

// Only the presence of "xfail" matters. A value of only spaces trims to nothing and leaves the
// reason empty. "strict" counts whatever its value, and alone it gives no marking.
std::optional<XfailMarking> xfail_marking(const std::map<std::string, std::string>& directives) {
  auto xfail = directives.find("xfail");
  if (xfail == directives.end()) return std::nullopt;
  XfailMarking marking;
  std::string_view reason = text::trim(xfail->second);
  if (!reason.empty()) marking.reason = std::string(reason);
  marking.strict = directives.count("strict") != 0;
  return marking;
}

Outcome judge(std::string_view name, const CaseResult& result,
              const std::optional<std::string>& teardown_error,
              const std::optional<XfailMarking>& marking) {
  const std::string n(name);
  if (result.status != CaseStatus::Failed) {
    // A teardown error outranks skip, pass and xpass: the case prints the teardown message as a
    // plain FAIL line, without the word "teardown", and counts only as Failed.
    if (teardown_error) return counted({fail_line(name, *teardown_error)}, {Counter::Failed});
    if (result.status == CaseStatus::Skipped) return uncounted({false, "SKIP " + n}, Counter::Skipped);
    if (!marking) return uncounted({false, "PASS " + n}, Counter::Passed);
    // A strict marking turns an unexpected pass into a counted failure. Only a loose marking
    // prints XPASS.
    if (marking->strict) {
      return counted({{true, "FAIL " + n +
                                 ": XPASS \u2014 block marked xfail strict passed unexpectedly" +
                                 suffix(*marking)}},
                     {Counter::Failed});
    }
    return uncounted({false, "XPASS " + n + suffix(*marking)}, Counter::Xpassed);
  }
  // An unmarked failure prints its message first, then any teardown failure as a separate line,
  // yet counts Failed once.
  if (!marking) {
    std::vector<ResultLine> lines = {fail_line(name, result.message)};
    if (teardown_error) lines.push_back(teardown_line(name, *teardown_error));
    return counted(std::move(lines), {Counter::Failed});
  }
  // A marked failure is an expected one. A teardown error still adds a counted Failed beside
  // Xfailed.
  ResultLine xfail{false, "XFAIL " + n + suffix(*marking)};
  if (!teardown_error) return uncounted(std::move(xfail), Counter::Xfailed);
  return counted({std::move(xfail), teardown_line(name, *teardown_error)},
                 {Counter::Xfailed, Counter::Failed});
}

}  // namespace runner
