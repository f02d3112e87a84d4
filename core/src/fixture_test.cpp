/*
 * Checks how build_table_rows names and types columns, how rows of uneven length are paired with
 * the header, and how resolve and get look cells up.
 */
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// "str" without a colon stays typed, so "true" becomes a boolean; the same "42" is a number under
// "n" and a string under "code".
TEST(BuildTableRows, StrPrefixMakesUntypedColumn) {
  auto [names, rows] = fixture::build_table_rows({" n ", "STR: code ", "Str:", "str"},
                                                 {{"42", "42", "x", "true"}});
  EXPECT_EQ(names, (std::vector<std::string>{"n", "code", "", "str"}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].typed_columns, (std::set<std::string>{"n", "str"}));
  EXPECT_TRUE(json::equal(*rows[0].get("n"), json::Value(int64_t{42})));
  EXPECT_TRUE(json::equal(*rows[0].get("code"), json::Value("42")));
  EXPECT_TRUE(json::equal(*rows[0].get(""), json::Value("x")));
  EXPECT_TRUE(json::equal(*rows[0].get("str"), json::Value(true)));
}

TEST(BuildTableRows, UntypedCellsKeepTheirText) {
  auto [names, rows] = fixture::build_table_rows({"str:s"}, {{" 1 "}});
  EXPECT_TRUE(json::equal(*rows[0].get("s"), json::Value(" 1 ")));
}

TEST(BuildTableRows, RowsShorterOrLongerThanHeader) {
  // The first row has no "b" cell, the second row's third cell is dropped, and the empty row gets
  // no entries.
  auto [names, rows] = fixture::build_table_rows({"a", "b"}, Rows{{"1"}, {"1", "2", "3"}, {}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entries.size(), 1u);
  EXPECT_FALSE(rows[0].get("b"));
  EXPECT_EQ(rows[1].entries, (std::vector<std::pair<std::string, std::string>>{{"a", "1"},
                                                                               {"b", "2"}}));
  EXPECT_TRUE(rows[2].entries.empty());
  EXPECT_TRUE(fixture::build_table_rows({"a"}, {}).second.empty());
}

TEST(Resolve, RelaxedLookUp) {
  auto [names, rows] = fixture::build_table_rows({"zip_code"}, {{"12345"}});
  // These keys reach "zip_code" only through the relaxed pass, apart from the first, which matches
  // exactly.
  for (const char* key : {"zip_code", "Zip Code", "zip-code", "ZIP_CODE"}) {
    auto entry = rows[0].resolve(key);
    ASSERT_TRUE(entry) << key;
    EXPECT_EQ(entry->first, "zip_code");
    EXPECT_EQ(entry->second, "12345");
  }
  // Removing the underscore gives a key that the relaxed pass does not match.
  EXPECT_FALSE(rows[0].resolve("zipcode"));
  EXPECT_FALSE(rows[0].get("city"));
}

TEST(Resolve, ExactMatchWinsOverEarlierRelaxedMatch) {
  auto [names, rows] = fixture::build_table_rows({"Zip Code", "zip_code"}, {{"a", "b"}});
  // Both columns normalize alike, so the exact name picks "b", while "zip-code" falls to the
  // relaxed pass and takes the first column.
  EXPECT_EQ(rows[0].resolve("zip_code")->second, "b");
  EXPECT_EQ(rows[0].resolve("zip-code")->second, "a");
}

}  // namespace
