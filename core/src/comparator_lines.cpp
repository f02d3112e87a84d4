// The line report of containment: every non-blank expected line looked for
// anywhere in the output.
#include <string>
#include <string_view>

#include "comparator.h"
#include "comparator_internal.h"
#include "text.h"

namespace {

std::string report_message(std::string_view heading, const std::vector<std::string>& lines,
                           size_t total) {
  std::string out = std::string(heading);
  out.replace(out.find("{}"), 2, std::to_string(lines.size()));
  out.replace(out.find("{}"), 2, std::to_string(total));
  out += '\n';
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += "  - " + text::quoted(lines[i]);
  }
  return out;
}

}  // namespace

std::string ContainsLineReport::found_message() const {
  return report_message("Found {} of {} forbidden lines:", found, total);
}

std::string ContainsLineReport::missing_message() const {
  return report_message("Missing {} of {} expected lines:", missing, total);
}

namespace comparator {

ContainsLineReport analyze_contains_lines(std::string_view actual, std::string_view expected,
                                          bool ignore_case) {
  std::string lowered = ignore_case ? text::to_lower(actual) : std::string();
  std::string_view haystack = ignore_case ? std::string_view(lowered) : actual;
  ContainsLineReport report;
  for (std::string_view line : text::split_at_lf(expected)) {
    if (text::trim(line).empty()) continue;
    bool found = ignore_case ? internal::occurs(haystack, text::to_lower(line))
                             : internal::occurs(haystack, line);
    (found ? report.found : report.missing).emplace_back(line);
  }
  report.total = report.found.size() + report.missing.size();
  return report;
}

}  // namespace comparator
