/*
 * Table-driven tests for json_match and jsonl_match. Each JsonCase gives the actual and expected
 * text, the subset switch and the exact message wanted, with an empty message meaning a match.
 * expect_result checks the message, checks that matched agrees with an empty message, and checks
 * the mode. A last test checks that sorted_json yields keys in ascending order at every depth,
 * inside arrays too.
 */
#include <gtest/gtest.h>

#include <string>

#include "comparator.h"

namespace {

struct JsonCase {
  const char* name;
  std::string actual;
  std::string expected;
  bool subset;
  // Also decides the matched flag that expect_result wants, so every mismatch case must carry a
  // non-empty message.
  std::string message;  // empty when it matches
};

void expect_result(const CompareResult& result, const JsonCase& c, CompareMode mode) {
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.matched, c.message.empty());
  EXPECT_EQ(result.mode, mode);
}

class JsonMatchTest : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonMatchTest, ComparesAsData) {
  const JsonCase& c = GetParam();
  expect_result(comparator::json_match(c.actual, c.expected, c.subset), c, CompareMode::Json);
}

// integer_is_not_float shows that 1.0 keeps its written form and differs from 1. trailing_text
// shows that a second value after the first makes the whole actual text invalid. The error
// positions are 1-based line and column within the parsed text.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonMatchTest,
    testing::Values(
        JsonCase{"integer_is_not_float", R"({"n": 1.0})", R"({"n": 1})", false,
                 "--- expected\n+++ actual\n@@ -1,3 +1,3 @@\n {\n-  \"n\": 1\n+  \"n\": 1.0\n }\n"
                 "\\ No newline at end of file\n"},
        JsonCase{"key_order_and_layout", "{\"b\": [1, 2],\n \"a\": {\"x\": null}}",
                 R"({"a":{"x":null},"b":[1,2]})", false, ""},
        JsonCase{"subset_members", R"({"a": 1, "b": 2, "c": [3]})", R"({"b": 2})", true, ""},
        JsonCase{"subset_array_any_order", "[1, 2, 3]", "[3, 1, 1]", true, ""},
        JsonCase{"subset_empty_array", "[1]", "[]", true, ""},
        JsonCase{"subset_nested", R"({"a": {"x": 1, "y": 2}, "b": 3})", R"({"a": {"y": 2}})",
                 true, ""},
        JsonCase{"subset_array_of_objects", R"([{"id": 1, "n": "a"}, {"id": 2}])",
                 R"([{"id": 2}, {"n": "a"}])", true, ""},
        JsonCase{"subset_array_vs_object", R"({"a": 1})", "[1]", true,
                 "Expected subset not found\nExpected: [\n  1\n]\nActual: {\n  \"a\": 1\n}"},
        JsonCase{"subset_strict_numbers", "[1.0]", "[1]", true,
                 "Expected subset not found\nExpected: [\n  1\n]\nActual: [\n  1.0\n]"},
        JsonCase{"expected_not_json", "[1]", "[word]", false,
                 "Invalid JSON in expected: invalid literal at line 1 column 2"},
        JsonCase{"both_not_json", "nope", "[word]", false,
                 "Invalid JSON in actual: invalid literal at line 1 column 2"},
        JsonCase{"trailing_text", "{} {}", "{}", false,
                 "Invalid JSON in actual: unexpected '{'; expected end of input at line 1 column 4"},
        JsonCase{"large_float", "1e300", "1e300", false, ""}),
    [](const testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

class JsonlMatchTest : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonlMatchTest, ComparesLineByLine) {
  const JsonCase& c = GetParam();
  expect_result(comparator::jsonl_match(c.actual, c.expected, c.subset), c, CompareMode::Jsonl);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonlMatchTest,
    testing::Values(
        JsonCase{"equal", "{\"a\":1}\n\n{\"b\":2}\n", " {\"a\": 1}\n{\"b\": 2}", false, ""},
        JsonCase{"count_differs", "{}\n{}", "{}\n{}\n{}", false,
                 "JSONL mismatch\nExpected 3 objects, got 2"},
        JsonCase{"value_differs", "{\"a\":1}\n{}", "{\"a\":2}\n{}", false,
                 "JSONL mismatch\nExpected 2 objects, got 2"},
        JsonCase{"subset_same_line_twice", "{\"a\":1,\"b\":2}\n{\"c\":3}", "{\"a\":1}\n{\"b\":2}",
                 true, ""},
        JsonCase{"subset_not_found", "{\"a\":1}", "{\"z\": 1, \"b\": [1, {\"x\": true}]}", true,
                 "Expected object not found: {\"b\":[1,{\"x\":true}],\"z\":1}"},
        JsonCase{"broken_second_line", "\n{}\n\n  {oops}\n{}", "{}", false,
                 "Invalid JSON on line 2: invalid literal; expected string literal at line 1 column 2"},
        JsonCase{"broken_expected_line", "{}", "{}\n[1,", false,
                 "Invalid JSON in expected line 2: unexpected end of input; expected '[', '{', or "
                 "a literal at line 1 column 4"},
        JsonCase{"actual_parsed_first", "{x}", "{y}", true,
                 "Invalid JSON on line 1: invalid literal; expected string literal at line 1 "
                 "column 2"},
        JsonCase{"empty_expected_subset", "{}\n[1]", "  \n", true, ""},
        JsonCase{"empty_expected_exact", "{}", "", false,
                 "JSONL mismatch\nExpected 0 objects, got 1"},
        JsonCase{"both_empty", "\n", "", false, ""},
        JsonCase{"scalars_accepted", "1\n\"s\"", "1\n\"s\"", false, ""}),
    [](const testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

// The input is out of order at two depths and inside an array of objects; the compact output must
// show the keys ascending everywhere.
TEST(SortedJsonTest, CopiesWithKeysInOrder) {
  json::Value value = *json::parse(R"({"b": {"d": 1, "c": [{"f": 1, "e": 2}]}, "a": 0})");
  EXPECT_EQ(json::compact(comparator::sorted_json(value)),
            R"({"a":0,"b":{"c":[{"e":2,"f":1}],"d":1}})");
}

}  // namespace
