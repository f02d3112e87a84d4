/*
 * Checks coerce_value against a table of cells and the JSON values they must become, then checks
 * what table equality cannot show: that integers come out signed, that "-0.0" keeps its sign, and
 * how overflowing and underflowing decimals are handled. The last test covers normalize_key. Each
 * table row runs as its own test, and a failure prints the cell with the dumped value it produced.
 */
#include "coercion.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct CoerceCase {
  std::string cell;
  json::Value expected;
};

class CoerceTest : public testing::TestWithParam<CoerceCase> {};

TEST_P(CoerceTest, Value) {
  json::Value value = coercion::coerce_value(GetParam().cell);
  EXPECT_TRUE(json::equal(value, GetParam().expected))
      << GetParam().cell << " gave " << value.dump();
}

// These wrappers fix the expected value's type: str always makes a string value, and i64 makes a
// signed 64-bit integer, as read_int produces.
json::Value str(const std::string& s) { return json::Value(s); }
json::Value i64(int64_t v) { return json::Value(v); }

// Only the exact spelling "None" is null. INT64_MAX and INT64_MIN convert, while one past either
// still fits INT_RE but fails read_int and stays text. A sign, an exponent or a missing digit on
// either side of the point falls outside both patterns.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoerceTest,
    testing::Values(
        CoerceCase{"", nullptr}, CoerceCase{" \t ", nullptr}, CoerceCase{"None", nullptr},
        CoerceCase{"none", str("none")}, CoerceCase{"NONE", str("NONE")},
        CoerceCase{"null", str("null")}, CoerceCase{"Null", str("Null")},
        CoerceCase{"true", true}, CoerceCase{"TRUE", true}, CoerceCase{"fAlSe", false},
        CoerceCase{"yes", str("yes")},
        CoerceCase{"42", i64(42)}, CoerceCase{"  42 ", i64(42)}, CoerceCase{"007", i64(7)},
        CoerceCase{"-0", i64(0)},
        CoerceCase{"9223372036854775807", i64(std::numeric_limits<int64_t>::max())},
        CoerceCase{"-9223372036854775808", i64(std::numeric_limits<int64_t>::min())},
        CoerceCase{"9223372036854775808", str("9223372036854775808")},
        CoerceCase{"-9223372036854775809", str("-9223372036854775809")},
        CoerceCase{"+5", str("+5")}, CoerceCase{"1e5", str("1e5")}, CoerceCase{".5", str(".5")},
        CoerceCase{"5.", str("5.")}, CoerceCase{"1_000", str("1_000")},
        CoerceCase{"--1", str("--1")}, CoerceCase{"1.2.3", str("1.2.3")},
        CoerceCase{"1.50", json::Value(1.5)}, CoerceCase{"-2.25", json::Value(-2.25)},
        // Arabic-Indic digits are digits, but only ASCII ones convert.
        CoerceCase{"\xd9\xa4\xd9\xa2", str("\xd9\xa4\xd9\xa2")},
        CoerceCase{"\xd9\xa4.\xd9\xa2", str("\xd9\xa4.\xd9\xa2")},
        CoerceCase{"\xef\xbc\x95", str("\xef\xbc\x95")}));

TEST(Coerce, IntegersAreSigned64Bit) {
  json::Value value = coercion::coerce_value("42");
  EXPECT_TRUE(value.is_number_integer());
  EXPECT_FALSE(value.is_number_unsigned());
}

// A plain comparison with 0.0 would pass for either sign, so the sign bit is checked directly.
TEST(Coerce, NegativeZeroFloat) {
  json::Value value = coercion::coerce_value("-0.0");
  ASSERT_TRUE(value.is_number_float());
  EXPECT_TRUE(std::signbit(value.get<double>()));
}

// 400 nines overflow a double: from_chars reports out of range, strtod returns infinity, isfinite
// rejects it and the text is kept. The tiny value also goes out of range, but strtod returns 0.0,
// which is kept, and 5e-324 rounds to the smallest subnormal instead of zero.
TEST(Coerce, HugeFloatStaysTextAndTinyFloatIsANumber) {
  std::string huge = std::string(400, '9') + ".5";
  EXPECT_TRUE(json::equal(coercion::coerce_value(huge), json::Value(huge)));
  // Below the smallest subnormal: rounds to zero, which is finite.
  std::string tiny = "0." + std::string(400, '0') + "1";
  json::Value value = coercion::coerce_value(tiny);
  ASSERT_TRUE(value.is_number_float()) << value.dump();
  EXPECT_EQ(value.get<double>(), 0.0);
  json::Value subnormal = coercion::coerce_value("0." + std::string(323, '0') + "5");
  ASSERT_TRUE(subnormal.is_number_float());
  EXPECT_GT(subnormal.get<double>(), 0.0);
}

TEST(NormalizeKey, LowerCasesAndMapsSpacesAndHyphens) {
  EXPECT_EQ(coercion::normalize_key("Zip Code"), "zip_code");
  EXPECT_EQ(coercion::normalize_key("zip-code"), "zip_code");
  // Nothing is trimmed and each character maps on its own, so the edge spaces and both hyphens
  // become separate underscores.
  EXPECT_EQ(coercion::normalize_key(" A--B "), "_a__b_");
  EXPECT_EQ(coercion::normalize_key("a\tb__c"), "a\tb__c");
  EXPECT_EQ(coercion::normalize_key("\xc3\x84rger"), "\xc3\xa4rger");
}

}  // namespace
