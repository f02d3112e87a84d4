#include "comparator.h"

std::string ContainsLineReport::found_message() const { return {}; }
std::string ContainsLineReport::missing_message() const { return {}; }

namespace comparator {

CompareMode detect_mode(std::string_view) { return CompareMode::Exact; }

CompareResult compare(std::string_view, std::string_view, CompareMode mode, bool, bool) {
  return {"not implemented", false, mode};
}

CompareResult contains(std::string_view, std::string_view) {
  return {"not implemented", false, CompareMode::Like};
}

std::optional<RegexLiteral> parse_regex_literal(std::string_view) { return std::nullopt; }

CompareResult regex_match(std::string_view, std::string_view, bool) {
  return {"not implemented", false, CompareMode::Regex};
}

bool has_ellipsis(std::string_view) { return false; }

std::vector<EllipsisToken> ellipsis_tokens(std::string_view) { return {}; }

CompareResult compare_ellipsis(std::string_view, std::string_view, bool) {
  return {"not implemented", false, CompareMode::Like};
}

ContainsLineReport analyze_contains_lines(std::string_view, std::string_view, bool) {
  return {};
}

CompareResult json_match(std::string_view, std::string_view, bool) {
  return {"not implemented", false, CompareMode::Json};
}

CompareResult jsonl_match(std::string_view, std::string_view, bool) {
  return {"not implemented", false, CompareMode::Jsonl};
}

bool is_subset(const json::Value&, const json::Value&) { return false; }

json::Value sorted_json(const json::Value& value) { return value; }

}  // namespace comparator
