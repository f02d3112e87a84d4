// The line report of containment: every non-blank expected line looked for
// anywhere in the output.
#include <string>
#include <string_view>

#include "comparator.h"
#include "comparator_internal.h"
#include "text.h"

namespace {

// Fills the two {} placeholders of the heading in order, first with the count of listed lines and
// then with the total. It then puts each line, quoted, on its own row with no trailing newline.
// For example, one missing line of two gives "Missing 1 of 2 expected lines:\n  - \"zeta\"".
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

// Needles keep their surrounding spaces and only blank lines are skipped. With ignore_case, all
// needles are lower-cased and found in one pass over the output; otherwise each is searched
// separately. Both lists keep the expected order.
ContainsLineReport analyze_contains_lines(std::string_view actual, std::string_view expected,
                                          bool ignore_case) {
  std::vector<std::string_view> lines;
  for (std::string_view line : text::split_at_lf(expected))
    if (!text::trim(line).empty()) lines.push_back(line);

  std::vector<bool> found(lines.size());
  if (ignore_case) {
    std::vector<std::string> needles;
    for (std::string_view line : lines) needles.push_back(text::to_lower(line));
    found = internal::occur_lowered(actual, needles);
  } else {
    for (size_t i = 0; i < lines.size(); ++i) found[i] = internal::occurs(actual, lines[i]);
  }

  ContainsLineReport report;
  for (size_t i = 0; i < lines.size(); ++i)
    (found[i] ? report.found : report.missing).emplace_back(lines[i]);
  report.total = lines.size();
  return report;
}

}  // namespace comparator
