#include "runner/expect.h"

#include "comparator.h"
#include "text.h"

namespace expect {
namespace {

std::string_view strip_lf(std::string_view value) {
  size_t begin = value.find_first_not_of('\n');
  if (begin == std::string_view::npos) return {};
  size_t end = value.find_last_not_of('\n');
  return value.substr(begin, end - begin + 1);
}

util::Status assert_not_contains(std::string_view actual, std::string_view expected) {
  for (std::string_view line : text::lines(expected)) {
    if (text::trim(line).empty()) continue;
    if (actual.find(line) != std::string_view::npos) {
      return util::make_error("Output unexpectedly contained:\n" + std::string(line));
    }
  }
  return util::Ok{};
}

}  // namespace

std::string mode(const std::map<std::string, std::string>& directives) {
  if (directives.count("not-contains") != 0 || directives.count("not_contains") != 0) {
    return std::string(NOT_CONTAINS);
  }
  if (directives.count("equals") != 0) return std::string(EQUALS);
  return std::string(CONTAINS);
}

util::Status assert_output_matches(std::string_view actual, std::string_view expected,
                                   std::string_view lang, std::string_view mode) {
  if (mode == NOT_CONTAINS) return assert_not_contains(actual, expected);
  CompareResult result;
  if (mode == EQUALS) {
    // The expected block lost its leading and trailing LFs when it was
    // read; the output loses them too, or no output that ends in LF (that
    // is, nearly every output) could ever match.
    result = comparator::compare(strip_lf(actual), expected, CompareMode::Exact, false, false);
  } else if (lang == "json") {
    result = comparator::compare(actual, expected, CompareMode::Json, true, false);
  } else {
    result = comparator::compare(actual, expected, CompareMode::Like, false, false);
  }
  if (result.matched) return util::Ok{};
  return util::make_error(result.message);
}

}  // namespace expect
