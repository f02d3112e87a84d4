// Output compared as data: one JSON document, or JSON Lines with one value
// per non-blank line, equal or (with subset) contained.
#include <string>
#include <string_view>
#include <vector>

#include "comparator.h"
#include "comparator_internal.h"

namespace comparator {
namespace {

using internal::matched;
using internal::mismatch;

// Parses each line in order; the error names the 1-based position of the
// first line that fails.
struct ParsedLines {
  // Holds the values parsed before any failure; on failure it stops short at the line before the
  // failing one.
  std::vector<json::Value> values;
  size_t failed_line = 0;  // 0 when every line parsed
  std::string error;
};

// Stops at the first line that fails. An empty list yields no values and failed_line 0, which
// callers read as success.
ParsedLines parse_lines(const std::vector<std::string_view>& lines) {
  ParsedLines out;
  for (size_t i = 0; i < lines.size(); ++i) {
    util::Expected<json::Value> value = json::parse(lines[i]);
    if (!value) {
      out.failed_line = i + 1;
      out.error = value.error();
      return out;
    }
    out.values.push_back(std::move(value).value());
  }
  return out;
}

bool all_equal(const std::vector<json::Value>& a, const std::vector<json::Value>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!json::equal(a[i], b[i])) return false;
  return true;
}

// Nothing is consumed by a match, so several expected lines may be satisfied by one actual line;
// for example, {"a":1} and {"b":2} both fit {"a":1,"b":2}.
bool subset_of_any(const json::Value& expected, const std::vector<json::Value>& actual) {
  for (const json::Value& candidate : actual)
    if (is_subset(expected, candidate)) return true;
  return false;
}

}  // namespace

// For arrays, each expected element must be a subset of some actual element, in any order and with
// repeats allowed, so [3,1,1] fits [1,2,3] and [] fits any array. For objects, each expected key
// must exist with a subset value, and extra actual keys are ignored.
bool is_subset(const json::Value& expected, const json::Value& actual) {
  if (expected.is_array() && actual.is_array()) {
    for (const json::Value& wanted : expected) {
      bool found = false;
      for (const json::Value& candidate : actual)
        if ((found = is_subset(wanted, candidate))) break;
      if (!found) return false;
    }
    return true;
  }
  if (expected.is_object() && actual.is_object()) {
    for (const auto& [key, wanted] : expected.items()) {
      auto member = actual.find(key);
      if (member == actual.end() || !is_subset(wanted, *member)) return false;
    }
    return true;
  }
  // Scalars, and pairs of different kinds such as an array against an object, fall back to
  // json::equal; the tests show that 1 and 1.0 are unequal here.
  return json::equal(expected, actual);
}

// Objects of the value tree already keep their keys in ascending order, so
// a copy is sorted at every depth.
json::Value sorted_json(const json::Value& value) { return value; }

// Actual is parsed before expected, so when both are invalid only the actual error is reported.
CompareResult json_match(std::string_view actual, std::string_view expected, bool subset) {
  util::Expected<json::Value> actual_value = json::parse(actual);
  if (!actual_value)
    return mismatch("Invalid JSON in actual: " + actual_value.error(), CompareMode::Json);
  util::Expected<json::Value> expected_value = json::parse(expected);
  if (!expected_value)
    return mismatch("Invalid JSON in expected: " + expected_value.error(), CompareMode::Json);
  if (subset) {
    if (is_subset(*expected_value, *actual_value)) return matched(CompareMode::Json);
    return mismatch("Expected subset not found\nExpected: " + json::pretty(*expected_value) +
                        "\nActual: " + json::pretty(*actual_value),
                    CompareMode::Json);
  }
  if (json::equal(*expected_value, *actual_value)) return matched(CompareMode::Json);
  // Actual goes first and expected second, as generate_diff takes them; the diff then labels
  // expected as the old side.
  return mismatch(generate_diff(json::pretty(sorted_json(*actual_value)),
                                json::pretty(sorted_json(*expected_value))),
                  CompareMode::Json);
}

CompareResult jsonl_match(std::string_view actual, std::string_view expected, bool subset) {
  ParsedLines actual_lines = parse_lines(internal::non_blank_lines(actual));
  if (actual_lines.failed_line != 0)
    return mismatch("Invalid JSON on line " + std::to_string(actual_lines.failed_line) + ": " +
                        actual_lines.error,
                    CompareMode::Jsonl);
  ParsedLines expected_lines = parse_lines(internal::non_blank_lines(expected));
  if (expected_lines.failed_line != 0)
    return mismatch("Invalid JSON in expected line " + std::to_string(expected_lines.failed_line) +
                        ": " + expected_lines.error,
                    CompareMode::Jsonl);
  // Each expected line must be a subset of some actual line. When expected has no non-blank lines,
  // the loop never runs and the result matches.
  if (subset) {
    for (const json::Value& wanted : expected_lines.values)
      if (!subset_of_any(wanted, actual_lines.values))
        return mismatch("Expected object not found: " + json::compact(wanted), CompareMode::Jsonl);
    return matched(CompareMode::Jsonl);
  }
  // Exact mode compares the values pairwise and in order. The message gives only the two counts,
  // which can be equal when just a value differs.
  if (all_equal(expected_lines.values, actual_lines.values)) return matched(CompareMode::Jsonl);
  return mismatch("JSONL mismatch\nExpected " + std::to_string(expected_lines.values.size()) +
                      " objects, got " + std::to_string(actual_lines.values.size()),
                  CompareMode::Jsonl);
}

}  // namespace comparator
