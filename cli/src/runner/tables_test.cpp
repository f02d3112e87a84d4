// Which table the last block of a document iterates, by its key and first
// cell, or why it iterates none.
#include <gtest/gtest.h>

#include <string>

#include "runner/runner_test_support.h"

namespace {

// A case checks either the found key and first cell, when error is empty, or the exact error
// message.
struct TableCase {
  std::string name;
  std::string document;
  std::string key;    // with the first cell of the first row, when found
  std::string first;
  std::string error;  // else
};

// Lets GoogleTest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Combines the sandboxed runner loader with the case parameter, so each case parses its document
// in a fresh sandbox.
class RowsFor : public runner_test::RunnerTest, public testing::WithParamInterface<TableCase> {};

TEST_P(RowsFor, ChoosesTheTable) {
  const TableCase& c = GetParam();
  MarkdownRunner& runner = load(c.document);
  // The checked block is always the document's last one, so each document ends with the block
  // under test.
  auto rows = runner.rows_for(runner.parsed.blocks.back());
  if (!c.error.empty()) {
    // The message is built only when the assertion fails, that is when rows holds a value, so it
    // shows the key that was found by mistake.
    ASSERT_FALSE(rows.ok()) << rows->first;
    EXPECT_EQ(rows.error(), c.error);
    return;
  }
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows->first, c.key);
  ASSERT_FALSE(rows->second.empty());
  ASSERT_FALSE(rows->second[0].entries.empty());
  // The value of the first cell in the first row, which identifies which of two same-named tables
  // was chosen.
  EXPECT_EQ(rows->second[0].entries[0].second, c.first);
}

// Two tables under headings of the same lookup key, the second nearer.
const char* const TWINS =
    "# Users\n\n| n |\n|---|\n| first |\n\n# users!\n\n| n |\n|---|\n| second |\n\n";
// Tables under Orders (line 3) and Users (line 9).
const char* const SHOP =
    "# Orders\n\n| id |\n|---|\n| o1 |\n\n# Users\n\n| id |\n|---|\n| u1 |\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsFor,
    testing::Values(
        TableCase{"BareTakesTheTableAboveInItsSection",
                  "# Guide\n## User List\n\n| name | age |\n|---|---|\n| ann | 3 |\n| bob | 4 |\n\n"
                  "### Check\n```bash each_row\necho\n```\n",
                  "user_list:line4", "ann", ""},
        TableCase{"EachRowAndTableWithOneLookupKey",
                  std::string(SHOP) + "```bash each_row=Users table=users\n```\n", "users:line9",
                  "u1", ""},
        TableCase{"EachRowAndTableInConflict",
                  std::string(SHOP) + "```bash each_row=Users table=Orders\n```\n", "", "",
                  "each_row table \"Users\" conflicts with table=\"Orders\""},
        TableCase{"BlankEachRowLeavesTheChoiceToTable",
                  std::string(SHOP) + "```bash \"each_row=  \" table=Orders\n```\n",
                  "orders:line3", "o1", ""},
        TableCase{"NamedTableBelowTheBlockInAnotherSection",
                  "# First\n```bash each_row=Later\n```\n# Later\n\n| x |\n|---|\n| 1 |\n",
                  "later:line6", "1", ""},
        TableCase{"NamedTableIsTheFirstOfOneLookupKey",
                  std::string(TWINS) + "```bash each_row=USERS\n```\n", "users:line3", "first",
                  ""},
        TableCase{"BareTakesTheNearestAbove", std::string(TWINS) + "```bash each_row\n```\n",
                  "users:line9", "second", ""},
        TableCase{"TableUnderNoHeadingIsUnnamed",
                  "| x |\n|---|\n| 1 |\n\n# Later\n```bash each_row=UnNamed\n```\n",
                  "unnamed:line1", "1", ""},
        TableCase{"PunctuationInTheHeading",
                  "# Users (beta)!\n\n| x |\n|---|\n| 1 |\n```bash each_row\n```\n",
                  "users_beta:line3", "1", ""},
        TableCase{"TableWithoutBodyRows", "# T\n\n| x |\n|---|\n\n```bash each_row\n```\n", "", "",
                  "each_row table \"t:line3\" has no rows"},
        TableCase{"NoTableAtAll", "# T\n```bash each_row\n```\n", "", "",
                  "each_row directive requires a preceding table"},
        TableCase{"OnlyATableInASiblingSection",
                  "# A\n## One\n\n| x |\n|---|\n| 1 |\n\n## Two\n```bash each_row\n```\n", "", "",
                  "each_row directive requires a preceding table"},
        TableCase{"UnknownTableAsWrittenTrimmed",
                  std::string(SHOP) + "```bash \"each_row= Missing \\\"Table\\\" \"\n```\n", "", "",
                  "unknown table \"Missing \\\"Table\\\"\""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
