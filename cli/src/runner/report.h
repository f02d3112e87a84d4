// The test command's result lines and summary: "FAIL" lines on standard
// error unless "-q", the other case lines on standard output only with
// "-v", and the one summary line of counts.
#pragma once

#include <string>
#include <string_view>

#include "runner/markdown_runner.h"
#include "runner/outcome.h"

namespace runner {

struct ReportOptions {
  bool verbose = false;
  bool quiet = false;
};

// A "FAIL" line or a notice: standard error unless "-q". Standard output
// is flushed first, so the two streams keep their order when they share a
// file or a terminal.
void report_failure(const ReportOptions& options, std::string_view line);

// A line of a case outcome, by its kind, written out at once.
void report_line(const ReportOptions& options, const ResultLine& line);

void count(RunTally& tally, Counter counter);

// "3 passed, 1 failed, 2 skipped": the non-zero counts in fixed order, or
// "no tests".
std::string summary_line(const RunTally& tally);

}  // namespace runner
