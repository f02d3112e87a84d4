#include "runner/report.h"

#include <cstdio>

#include "output.h"

namespace runner {

void report_failure(const ReportOptions& options, std::string_view line) {
  if (options.quiet) return;
  std::fflush(stdout);
  output::print_line(stderr, line);
}

void report_line(const ReportOptions& options, const ResultLine& line) {
  if (line.failure) {
    report_failure(options, line.text);
  } else if (options.verbose) {
    // On the descriptor as the case ends, also when standard output is a
    // pipe or a file: a log shows the progress, and a second interrupt,
    // which ends the tool at once, loses no line of a finished case.
    output::print_line(stdout, line.text);
    std::fflush(stdout);
  }
}

void count(RunTally& tally, Counter counter) {
  switch (counter) {
    case Counter::Passed: ++tally.passed; break;
    case Counter::Failed: ++tally.failed; break;
    case Counter::Skipped: ++tally.skipped; break;
    case Counter::Xfailed: ++tally.xfailed; break;
    case Counter::Xpassed: ++tally.xpassed; break;
  }
}

std::string summary_line(const RunTally& tally) {
  const std::pair<uint64_t, const char*> parts[] = {{tally.passed, " passed"},
                                                    {tally.failed, " failed"},
                                                    {tally.skipped, " skipped"},
                                                    {tally.xfailed, " xfailed"},
                                                    {tally.xpassed, " xpassed"}};
  std::string line;
  for (const auto& [value, label] : parts) {
    if (value == 0) continue;
    if (!line.empty()) line += ", ";
    line += std::to_string(value) + label;
  }
  return line.empty() ? "no tests" : line;
}

}  // namespace runner
