/*
 * Checks the json module's contract with gtest suites that take their cases from a table. Each
 * case struct pairs an input with the exact text expected. A TEST_P body runs it through parse and
 * the renderers, or through format_float, and INSTANTIATE_TEST_SUITE_P supplies the rows. Parse
 * errors are compared as whole strings, so any change to the wording, line or column breaks them.
 * The equality tests build values both by parsing and directly from int64_t and uint64_t, which
 * covers mixed integer kinds.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A double and the exact string format_float must return for it.
struct FloatCase {
  double value;
  std::string expected;
};

class FormatFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, RendersShortestForm) {
  EXPECT_EQ(json::format_float(GetParam().value), GetParam().expected);
}

// The cases sit on both sides of the positional/scientific border. 1e15 and 1.5e15 stay positional
// with ".0" and 1e16 becomes "1e+16"; at the small end 1e-5 is "0.00001" but 9.99e-6 is
// scientific. Negative zero keeps its sign, and the largest and smallest doubles print their
// shortest round-trip digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloatTest,
    testing::Values(FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"}, FloatCase{1.0, "1.0"},
                    FloatCase{100.0, "100.0"}, FloatCase{0.001, "0.001"},
                    FloatCase{123.45, "123.45"}, FloatCase{-123.45, "-123.45"},
                    FloatCase{1e16, "1e+16"}, FloatCase{-1e16, "-1e+16"},
                    FloatCase{1e15, "1000000000000000.0"},
                    FloatCase{1.5e15, "1500000000000000.0"}, FloatCase{1.5e-7, "1.5e-7"},
                    FloatCase{1e-5, "0.00001"}, FloatCase{1.25e-5, "0.0000125"},
                    FloatCase{9.99e-6, "9.99e-6"}, FloatCase{-1e-6, "-1e-6"},
                    FloatCase{0.1, "0.1"}, FloatCase{1.0 / 3, "0.3333333333333333"},
                    FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                    FloatCase{5e-324, "5e-324"}, FloatCase{12345678.9, "12345678.9"}));

struct RenderCase {
  std::string input;
  std::string pretty;
  std::string compact;
};

class RenderTest : public testing::TestWithParam<RenderCase> {};

// ASSERT ends the case on a parse failure, so *value is never read from an error, and the error
// text goes into the failure message.
TEST_P(RenderTest, RendersBothForms) {
  auto value = json::parse(GetParam().input);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(json::pretty(*value), GetParam().pretty);
  EXPECT_EQ(json::compact(*value), GetParam().compact);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTest,
    testing::Values(
        RenderCase{"{}", "{}", "{}"}, RenderCase{"[]", "[]", "[]"},
        RenderCase{R"({"b": [1, 2.0, {}], "a": {"x": null, "y": [true, false]}})",
                   "{\n  \"a\": {\n    \"x\": null,\n    \"y\": [\n      true,\n      false\n"
                   "    ]\n  },\n  \"b\": [\n    1,\n    2.0,\n    {}\n  ]\n}",
                   R"({"a":{"x":null,"y":[true,false]},"b":[1,2.0,{}]})"},
        RenderCase{R"("q\" b\\ \b\f\n\r\t \u0001 \u001f \u007f é ☃")",
                   "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001 \\u001f \x7f é ☃\"",
                   "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001 \\u001f \x7f é ☃\""},
        RenderCase{"-5", "-5", "-5"}, RenderCase{"18446744073709551615", "18446744073709551615",
                                                 "18446744073709551615"},
        RenderCase{"-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
        RenderCase{"18446744073709551616", "1.8446744073709552e+19",
                   "1.8446744073709552e+19"},
        RenderCase{"-9223372036854775809", "-9.223372036854776e+18", "-9.223372036854776e+18"},
        RenderCase{"1E2", "100.0", "100.0"}, RenderCase{R"({"k": 1, "k": 2})", "{\n  \"k\": 2\n}",
                                                          R"({"k":2})"}));

// The number kind follows the text. A non-negative integer literal is unsigned and a negative one
// is signed. A fraction or exponent makes a float, and so does an integer too large for 64 bits.
TEST(JsonParseTest, NumberKinds) {
  EXPECT_TRUE(json::parse("5")->is_number_unsigned());
  EXPECT_TRUE(json::parse("-5")->is_number_integer());
  EXPECT_FALSE(json::parse("-5")->is_number_unsigned());
  EXPECT_TRUE(json::parse("5.0")->is_number_float());
  EXPECT_TRUE(json::parse("5e0")->is_number_float());
  EXPECT_TRUE(json::parse("99999999999999999999")->is_number_float());
}

struct ErrorCase {
  std::string input;
  std::string error;
};

class JsonErrorTest : public testing::TestWithParam<ErrorCase> {};

// The whole message is compared: description, line and column.
TEST_P(JsonErrorTest, ReportsDescriptionLineAndColumn) {
  auto value = json::parse(GetParam().input);
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonErrorTest,
    testing::Values(
        ErrorCase{"", "unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        ErrorCase{"[nul]", "invalid literal at line 1 column 5"},
        ErrorCase{"{\"a\": 1,\n \"b\" 2}", "unexpected number literal; expected ':' at line 2 column 6"},
        ErrorCase{"{\"a\": 1} x", "invalid literal; expected end of input at line 1 column 10"},
        ErrorCase{"[1,", "unexpected end of input; expected '[', '{', or a literal at line 1 column 4"},
        ErrorCase{"[\"a\nb\"]",
                  "invalid string: control character U+000A (LF) must be escaped to \\u000A or "
                  "\\n at line 1 column 4"},
        ErrorCase{"\"\xff\"", "invalid string: ill-formed UTF-8 byte at line 1 column 2"},
        ErrorCase{"1e999", "number overflow parsing '1e999' at line 1 column 5"},
        ErrorCase{std::string(1001, '[') + std::string(1001, ']'),
                  "nesting deeper than 1000 levels at line 1 column 1001"}));

// Integers of either signedness compare by value, so int64 7 equals uint64 7, but -1 never equals
// uint64 maximum. Key order in objects does not matter, while order in arrays does. "1.0" and
// "1e0" are both floats and equal.
TEST(JsonEqualTest, IntegersNeverEqualFloats) {
  EXPECT_FALSE(json::equal(*json::parse("1"), *json::parse("1.0")));
  EXPECT_FALSE(json::equal(*json::parse("[1]"), *json::parse("[1.0]")));
  EXPECT_TRUE(json::equal(*json::parse("1.0"), *json::parse("1e0")));
  EXPECT_TRUE(json::equal(*json::parse("-0"), *json::parse("0")));
  EXPECT_TRUE(json::equal(json::Value(int64_t{7}), json::Value(uint64_t{7})));
  EXPECT_FALSE(json::equal(json::Value(int64_t{-1}), json::Value(uint64_t{18446744073709551615u})));
  EXPECT_TRUE(json::equal(*json::parse(R"({"b":[1,{"c":null}],"a":"x"})"),
                          *json::parse(R"({"a":"x","b":[1,{"c":null}]})")));
  EXPECT_FALSE(json::equal(*json::parse(R"({"a":1})"), *json::parse(R"({"b":1})")));
  EXPECT_FALSE(json::equal(*json::parse("[1,2]"), *json::parse("[2,1]")));
  EXPECT_FALSE(json::equal(*json::parse("null"), *json::parse("false")));
}

}  // namespace
