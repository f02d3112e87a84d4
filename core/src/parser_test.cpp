/*
 * Exercises the Markdown parser with table-driven gtest suites. It starts with the single-line
 * heading and fence recognisers, then runs parse_markdown over whole documents to check fenced
 * blocks, their language selection, info-string directives, the heading stack and tables, and ends
 * with get_table_for_block on a parsed result. Each parameterised suite pairs an input with its
 * expected value and streams the input on failure so the failing case names itself. Line numbers
 * in expectations count LF-separated lines from 1, and every test parses its own text with nothing
 * shared.
 */
#include "parser.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;
using Lines = std::vector<size_t>;
using Directives = std::map<std::string, std::string>;

// ---- Line recognisers ----

struct HeadingCase {
  std::string line;
  // nullopt means the line is no heading; otherwise the level, which is the count of leading #
  // ("## Usage ##" gives 2), and the heading text.
  std::optional<std::pair<size_t, std::string>> expected;
};

class HeadingTest : public testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingTest, Recognises) {
  EXPECT_EQ(parser::parse_heading(GetParam().line), GetParam().expected) << GetParam().line;
}

// As these cases fix it, indentation by spaces and TABs is allowed, one to six # may open a
// heading (seven give nullopt) and "#tag" needs no space. A # run ending the line is dropped ("##
// C#" gives "C"), while one followed by white space stays ("# x# \t" gives "x#"). An empty text
// ("#", "# #", "###") gives nullopt, and the BOM bytes before the # stop recognition.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadingTest,
    testing::Values(HeadingCase{"# Title", {{1, "Title"}}}, HeadingCase{"#tag", {{1, "tag"}}},
                    HeadingCase{"  ## Usage ##", {{2, "Usage"}}},
                    HeadingCase{"\t    ###### Six", {{6, "Six"}}},
                    HeadingCase{"## C#", {{2, "C"}}}, HeadingCase{"# a # b", {{1, "a # b"}}},
                    HeadingCase{"# x# \t", {{1, "x#"}}}, HeadingCase{"# Title\r", {{1, "Title"}}},
                    HeadingCase{"#", std::nullopt}, HeadingCase{"# #", std::nullopt},
                    HeadingCase{"###", std::nullopt}, HeadingCase{"#  \t", std::nullopt},
                    HeadingCase{"####### word", std::nullopt},
                    HeadingCase{"text # no", std::nullopt},
                    HeadingCase{"\xef\xbb\xbf# After BOM", std::nullopt}));

struct FenceCase {
  std::string line;
  // The fence's marker run and its trimmed info string, or nullopt when the line opens no fence.
  std::optional<std::pair<std::string, std::string>> expected;
};

class FenceTest : public testing::TestWithParam<FenceCase> {};

TEST_P(FenceTest, Recognises) {
  EXPECT_EQ(parser::parse_fence_start(GetParam().line), GetParam().expected) << GetParam().line;
}

// The marker is the whole run of one character, at least three long: "```` ``` ~~" takes four
// backticks and leaves the rest as info. A mixed run ("``~"), a run of two, or text before the run
// is rejected, while four spaces of indentation still open a fence and the info loses its trailing
// spaces and CR.
INSTANTIATE_TEST_SUITE_P(
    Cases, FenceTest,
    testing::Values(FenceCase{"```", {{"```", ""}}}, FenceCase{"```bash", {{"```", "bash"}}},
                    FenceCase{"    ~~~~  py x=1 \r", {{"~~~~", "py x=1"}}},
                    FenceCase{"```` ``` ~~", {{"````", "``` ~~"}}},
                    FenceCase{"``~", std::nullopt}, FenceCase{"``", std::nullopt},
                    FenceCase{"x```", std::nullopt}));

// ---- Documents ----

std::string fence(const std::string& info, const std::string& body) {
  // Builds a closed backtick fence; the body must be empty or end in LF so the closing ``` starts
  // its own line.
  return "```" + info + "\n" + body + "```\n";
}

TEST(ParseMarkdown, EmptyDocument) {
  ParseResult result = parser::parse_markdown("");
  // Empty input is no error: both lists simply stay empty.
  EXPECT_TRUE(result.blocks.empty());
  EXPECT_TRUE(result.tables.empty());
}

TEST(ParseMarkdown, BashBlock) {
  ParseResult result = parser::parse_markdown("text\n" + fence("bash", "echo hi\n"));
  ASSERT_EQ(result.blocks.size(), 1u);
  const Block& block = result.blocks[0];
  EXPECT_EQ(block.lang, "bash");
  EXPECT_EQ(block.code, "echo hi\n");
  EXPECT_EQ(block.line, 2u);
  // No heading precedes the fence, so every heading field is empty.
  EXPECT_FALSE(block.heading);
  EXPECT_TRUE(block.heading_path.empty());
  EXPECT_TRUE(block.directives.empty());
}

struct CodeCase {
  std::string name;
  std::string document;
  std::string code;  // of the only block
};

class CodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeTest, Body) {
  ParseResult result = parser::parse_markdown(GetParam().document);
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].code, GetParam().code);
}

// The code is the text between the opening and closing lines, each line kept with its LF. One
// empty body line gives "" but two give "\n\n". An unclosed fence runs to the end, where "echo
// hi\n" becomes "echo hi\n\n" while the same text without a final LF gives "echo hi\n". A closing
// line must use the opening character, be at least as long and carry no info, with indentation and
// trailing spaces allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeTest,
    testing::Values(
        CodeCase{"NoBody", "```bash\n```\n", ""},
        CodeCase{"OneEmptyLine", "```bash\n\n```\n", ""},
        CodeCase{"TwoEmptyLines", "```bash\n\n\n```\n", "\n\n"},
        CodeCase{"IndentationKept", "```bash\n  a\n\tb\n```", "  a\n\tb\n"},
        CodeCase{"CrlfKeepsCrInBody", "```bash\r\necho hi\r\n```\r\n", "echo hi\r\n"},
        CodeCase{"UnclosedToEnd", "```bash\necho hi\n", "echo hi\n\n"},
        CodeCase{"UnclosedNoFinalLf", "```bash\necho hi", "echo hi\n"},
        CodeCase{"TildesDoNotCloseBackticks", "```bash\n~~~\n```\n", "~~~\n"},
        CodeCase{"LongerCloses", "```bash\na\n`````\nb\n```\n", "a\n"},
        CodeCase{"ShorterDoesNotClose", "````bash\n```\n````\n", "```\n"},
        CodeCase{"InfoDoesNotClose", "```bash\n```x\n```\n", "```x\n"},
        CodeCase{"IndentedCloses", "```bash\na\n      ```  \n", "a\n"},
        CodeCase{"IndentedOpens", "    ```bash\na\n```\n", "a\n"},
        CodeCase{"NestedBlock", "````bash\n```bash\nx\n```\n````\n", "```bash\nx\n```\n"},
        CodeCase{"TildeFence", "~~~bash\n```\n~~~~\n", "```\n"}),
    [](const auto& info) { return info.param.name; });

struct LangCase {
  std::string info;
  std::optional<std::string> lang;  // none: the block is dropped
};

class LangTest : public testing::TestWithParam<LangCase> {};

TEST_P(LangTest, TestBlockSelection) {
  ParseResult result = parser::parse_markdown(fence(GetParam().info, "x\n"));
  // A nullopt lang means the block must be absent from result.blocks altogether.
  if (!GetParam().lang) {
    EXPECT_TRUE(result.blocks.empty()) << GetParam().info;
    return;
  }
  ASSERT_EQ(result.blocks.size(), 1u) << GetParam().info;
  EXPECT_EQ(result.blocks[0].lang, *GetParam().lang);
}

// As the cases show, "bash" and "sh" in any letter case map to "bash". "shell", "python", an empty
// info and a bare "console" are dropped. Another first word is kept, lower-cased, when a later
// word is exactly "quorvalin", "output", "quorvalin-output" or a key such as expect=, for= or
// file=, and those words are case-sensitive ("Output" drops the block). "'' file=x" shows the info
// is split with shell quoting, since the empty quoted word becomes lang "". The last case expects
// the non-ASCII letter lower-cased as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, LangTest,
    testing::Values(LangCase{"bash", "bash"}, LangCase{"sh", "bash"}, LangCase{"SH", "bash"},
                    LangCase{"Bash", "bash"}, LangCase{"shell", std::nullopt},
                    LangCase{"", std::nullopt}, LangCase{"python", std::nullopt},
                    LangCase{"console", std::nullopt}, LangCase{"console quorvalin", "console"},
                    LangCase{"console Quorvalin", std::nullopt},
                    LangCase{"text output", "text"}, LangCase{"json expect=x", "json"},
                    LangCase{"txt for=run", "txt"}, LangCase{"x quorvalin-output", "x"},
                    LangCase{"conf file=a.conf", "conf"}, LangCase{"text Output", std::nullopt},
                    // Comment-only info string: no words, but the directive
                    // rules still see none, so it is dropped.
                    LangCase{"#bash", std::nullopt}, LangCase{"'' file=x", ""},
                    LangCase{"\xc3\x84X output", "\xc3\xa4x"}));

struct DirectiveCase {
  std::string info;
  Directives directives;
};

class DirectiveTest : public testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveTest, Parsed) {
  // An empty body: only the info string matters here.
  ParseResult result = parser::parse_markdown(fence(GetParam().info, ""));
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].directives, GetParam().directives) << GetParam().info;
}

// Each word after the language becomes a directive, split at its first "=" ("id=a=b" gives key id,
// value "a=b"). A bare word maps to "", a later duplicate key wins, keys keep their case and "#"
// starts a comment. Values are shell-unquoted, but when quoting fails (an unclosed quote, or the
// trailing backslash of "a=1\") the words come from plain white-space splitting, so quotes and
// backslashes stay literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectiveTest,
    testing::Values(
        DirectiveCase{"bash id=a=b", {{"id", "a=b"}}},
        DirectiveCase{"bash skip", {{"skip", ""}}},
        DirectiveCase{"bash x #note y", {{"x", ""}}},
        DirectiveCase{"bash Timeout=5", {{"Timeout", "5"}}},
        DirectiveCase{"bash id=1 id=2", {{"id", "2"}}},
        DirectiveCase{"bash =v", {{"", "v"}}},
        DirectiveCase{"bash id=\"two words\"", {{"id", "two words"}}},
        DirectiveCase{"bash id=\"two words", {{"id", "\"two"}, {"words", ""}}},
        DirectiveCase{"bash id='a\\b' x=\"\\\"\"", {{"id", "a\\b"}, {"x", "\""}}},
        DirectiveCase{"bash a=1\\", {{"a", "1\\"}}},
        // The fallback splits at every Unicode white space, the shell words
        // only at space, TAB and LF.
        DirectiveCase{"bash a\xc2\xa0" "b=1", {{"a\xc2\xa0" "b", "1"}}},
        DirectiveCase{"bash 'x a\xc2\xa0" "b=1", {{"'x", ""}, {"a", ""}, {"b", "1"}}}));

TEST(ParseMarkdown, HeadingsStackAndCrlf) {
  std::string doc =
      "# Top\r\n"        // 1
      "## A ##\r\n"      // 2
      "### Deep\r\n"     // 3
      "## B\r\n"         // 4
      "```sh id=x\r\n"   // 5
      "echo\r\n"         // 6
      "```\r\n"          // 7
      "# Next\r\n"       // 8
      "```bash\r\n"      // 9
      "```\r\n";         // 10
  ParseResult result = parser::parse_markdown(doc);
  ASSERT_EQ(result.blocks.size(), 2u);
  const Block& first = result.blocks[0];
  EXPECT_EQ(first.line, 5u);
  EXPECT_EQ(first.heading, "B");
  EXPECT_EQ(first.heading_path, (Strings{"Top", "B"}));
  EXPECT_EQ(first.heading_lines, (Lines{1, 4}));
  EXPECT_EQ(first.directives, (Directives{{"id", "x"}}));
  // CR is stripped from heading and info lines but stays in the code body.
  EXPECT_EQ(first.code, "echo\r\n");
  EXPECT_EQ(result.blocks[1].heading_path, (Strings{"Next"}));
  EXPECT_EQ(result.blocks[1].heading_lines, (Lines{8}));
}

TEST(ParseMarkdown, NothingInsideFencesCounts) {
  std::string doc =
      "# Outer\n"
      "```python\n"
      "# not a heading\n"
      "| a | b |\n"
      "|---|---|\n"
      "```bash\n"
      "```\n"
      "```bash\n"
      "```\n";
  ParseResult result = parser::parse_markdown(doc);
  EXPECT_TRUE(result.tables.empty());
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].line, 8u);
  EXPECT_EQ(result.blocks[0].heading_path, (Strings{"Outer"}));
}

TEST(ParseMarkdown, BomHidesFirstLineFence) {
  ParseResult result = parser::parse_markdown("\xef\xbb\xbf```bash\necho\n```\n");
  // The BOM bytes before the backticks keep the first line from opening a fence, so no block is
  // found.
  EXPECT_TRUE(result.blocks.empty());
}

// ---- Tables ----

struct TableCase {
  std::string name;
  std::string document;
  std::vector<Strings> tables;  // headers then rows of each table, flattened
};

// Lists each table as its header row, its body rows and a "--" marker, so table boundaries show in
// one vector compared at once.
std::vector<Strings> flatten(const ParseResult& result) {
  std::vector<Strings> out;
  for (const Table& table : result.tables) {
    out.push_back(table.headers);
    for (const Strings& row : table.rows) out.push_back(row);
    out.push_back({"--"});
  }
  return out;
}

class TableTest : public testing::TestWithParam<TableCase> {};

TEST_P(TableTest, Tables) {
  EXPECT_EQ(flatten(parser::parse_markdown(GetParam().document)), GetParam().tables);
}

// A table needs a line with a pipe followed by a separator whose cells hold hyphens with optional
// colons and spaces. An empty cell, another letter or a TAB in the separator rejects it. Rows run
// until a blank line or a line without a pipe, and row widths are not checked. Outer pipes are
// dropped before splitting, so "|a||" gives "a" and "" while "|" and "||" each give one empty
// cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableTest,
    testing::Values(
        TableCase{"Simple", "| a | b |\n|---|:-:|\n| 1 | 2 |\n", {{"a", "b"}, {"1", "2"}, {"--"}}},
        TableCase{"NoRows", "| a |\n| --- |", {{"a"}, {"--"}}},
        TableCase{"HeaderLastLine", "text\n| a | b |", {}},
        TableCase{"SeparatorWithoutHyphen", "| a |\n| : |\n", {}},
        TableCase{"SeparatorEmptyLastCell", "| a | b | c |\n|---|---||\n", {}},
        TableCase{"SeparatorWithX", "| a | b |\n|---| x |\n", {}},
        TableCase{"SeparatorWithTab", "| a | b |\n|---|-\t-|\n", {}},
        TableCase{"SeparatorSpaceInside", "| a | b |\n|---|- -|\n", {{"a", "b"}, {"--"}}},
        TableCase{"NoOuterPipes", "a | b\n---|---\n1 | 2\n", {{"a", "b"}, {"1", "2"}, {"--"}}},
        TableCase{"RowWidthNotChecked", "|a|b|\n|-|-|\n|1|2|3|\n|x|\n",
                  {{"a", "b"}, {"1", "2", "3"}, {"x"}, {"--"}}},
        TableCase{"EmptyCellsAndLonePipe", "|a||\n|-|-|\n|\n||\n",
                  {{"a", ""}, {""}, {""}, {"--"}}},
        TableCase{"CrlfCells", "| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n",
                  {{"a", "b"}, {"1", "2"}, {"--"}}},
        TableCase{"EndedByBlankLine", "|a|\n|-|\n|1|\n\n|2|\n", {{"a"}, {"1"}, {"--"}}},
        TableCase{"EndedByLineWithoutPipe", "|a|\n|-|\nplain\n|2|\n", {{"a"}, {"--"}}},
        // The separator line of a rejected header may start the next table.
        TableCase{"SeparatorRetried", "|x|\n|y|\n|-|\n|1|\n", {{"y"}, {"1"}, {"--"}}},
        TableCase{"TwoTables", "|a|\n|-|\n\n|b|\n|-|\n|2|\n",
                  {{"a"}, {"--"}, {"b"}, {"2"}, {"--"}}}),
    [](const auto& info) { return info.param.name; });

TEST(ParseMarkdown, HeadingEndsTableRowsAndEntersStack) {
  std::string doc =
      "# A\n"          // 1
      "|h|\n"          // 2
      "|-|\n"          // 3
      "|1|\n"          // 4
      "## B | c\n"     // 5
      "|2|\n"          // 6
      "|-|\n";         // 7
  ParseResult result = parser::parse_markdown(doc);
  ASSERT_EQ(result.tables.size(), 2u);
  // A table's line is that of its header line.
  EXPECT_EQ(result.tables[0].line, 2u);
  EXPECT_EQ(result.tables[0].rows, (std::vector<Strings>{{"1"}}));
  EXPECT_EQ(result.tables[0].heading_path, (Strings{"A"}));
  EXPECT_EQ(result.tables[1].line, 6u);
  EXPECT_EQ(result.tables[1].heading_path, (Strings{"A", "B | c"}));
  EXPECT_EQ(result.tables[1].heading_lines, (Lines{1, 5}));
}

TEST(ParseMarkdown, FenceEndsTableRowsAndOpensBlock) {
  ParseResult result = parser::parse_markdown("|h|\n|-|\n|1|\n```bash | x\necho\n```\n");
  ASSERT_EQ(result.tables.size(), 1u);
  EXPECT_EQ(result.tables[0].rows.size(), 1u);
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].line, 4u);
  // The fence line ends the rows though it holds a pipe; its info words after "bash" become
  // directives, so "|" is a bare key.
  EXPECT_EQ(result.blocks[0].directives, (Directives{{"|", ""}, {"x", ""}}));
}

// ---- Table for a block ----

TEST(GetTableForBlock, PrefixRuleAndNearestCandidate) {
  // As the expectations show, only tables above a block are candidates, a table qualifies when its
  // heading path is a prefix of the block's, and the nearest qualifying one wins. Block 0 under A
  // > A1 takes "a" over the farther "top". Block 1 under B cannot use "a" and falls back to "top",
  // whose path is empty. Block 2 under the second A takes "a", so paths compare by text and not by
  // heading line. Block 3 takes "later", the nearer of two tables.
  std::string doc =
      "|top|\n|-|\n"               // table at 1, above every heading
      "## A\n"                     // 3
      "|a|\n|-|\n"                 // table at 4
      "### A1\n"                   // 6
      "```bash\n```\n"             // block at 7: under A > A1
      "## B\n"                     // 9
      "```bash\n```\n"             // block at 10: under B
      "## A\n"                     // 12: same text as the earlier A
      "```bash\n```\n"             // block at 13
      "|late|\n|-|\n\n"            // table at 15, below every block but the last
      "|later|\n|-|\n"             // table at 18
      "```bash\n```\n";            // block at 20
  ParseResult result = parser::parse_markdown(doc);
  ASSERT_EQ(result.tables.size(), 4u);
  ASSERT_EQ(result.blocks.size(), 4u);
  // "(none)" stands for no table so every expectation stays a string comparison.
  auto header_of = [&](size_t i) -> std::string {
    auto table = parser::get_table_for_block(result, result.blocks[i]);
    return table ? table->headers[0] : "(none)";
  };
  EXPECT_EQ(header_of(0), "a");
  EXPECT_EQ(header_of(1), "top");
  EXPECT_EQ(header_of(2), "a");
  EXPECT_EQ(header_of(3), "later");

  ParseResult none = parser::parse_markdown("```bash\n```\n|t|\n|-|\n");
  // The only table lies below the only block, so there is no candidate.
  EXPECT_FALSE(parser::get_table_for_block(none, none.blocks[0]));
}

}  // namespace
