// What one case comes to: its result, the teardown message of the contexts
// it used up, and its expected-failure marking give exactly one outcome,
// that is the result lines to print and the counters to add to. Pure, so
// every row of the table can be tested without running anything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

enum class CaseStatus { Passed, Skipped, Failed };

struct CaseResult {
  CaseStatus status = CaseStatus::Passed;
  std::string message;  // why it failed

  static CaseResult passed() { return {CaseStatus::Passed, {}}; }
  static CaseResult skipped() { return {CaseStatus::Skipped, {}}; }
  static CaseResult failed(std::string message) { return {CaseStatus::Failed, std::move(message)}; }
};

// "xfail" with its trimmed value as the reason (none when empty), made
// strict by a "strict" key.
struct XfailMarking {
  std::optional<std::string> reason;
  bool strict = false;
};

std::optional<XfailMarking> xfail_marking(const std::map<std::string, std::string>& directives);

enum class Counter { Passed, Failed, Skipped, Xfailed, Xpassed };

struct ResultLine {
  // A "FAIL" line goes to standard error unless "-q"; every other line goes
  // to standard output with "-v" only.
  bool failure = false;
  std::string text;
};

struct Outcome {
  std::vector<ResultLine> lines;  // in the order printed
  std::vector<Counter> counters;  // one increment each
  bool counted_failure = false;
};

Outcome judge(std::string_view name, const CaseResult& result,
              const std::optional<std::string>& teardown_error,
              const std::optional<XfailMarking>& marking);

}  // namespace runner
