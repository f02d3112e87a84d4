/*
 * Checks shell_words::split with table cases that must split into given words and a loop of inputs
 * that must fail.
 */
#include "shell_words.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  std::string input;
  Words words;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Words) {
  auto result = shell_words::split(GetParam().input);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, GetParam().words);
}

// Separation happens only at space, TAB and LF, and quotes join their neighbours into one word
// ("a'b c'd" gives "ab cd"). Empty quotes still make a word. Inside double quotes only $, `, " and
// backslash lose their backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    testing::Values(
        SplitCase{"", {}},
        SplitCase{"  \t ", {}},
        SplitCase{"bash id=a", {"bash", "id=a"}},
        SplitCase{"a \t\n b", {"a", "b"}},
        // Other white space than space, TAB and LF belongs to the word.
        SplitCase{"a\rb c\xc2\xa0" "d", {"a\rb", "c\xc2\xa0" "d"}},
        SplitCase{"a'b c'd", {"ab cd"}},
        SplitCase{"a\"b c\"d", {"ab cd"}},
        SplitCase{"'' \"\"", {"", ""}},
        SplitCase{"'a\\b\"c'", {"a\\b\"c"}},
        SplitCase{"\"\\$\\`\\\"\\\\\"", {"$`\"\\"}},
        SplitCase{"\"\\n\\x\"", {"\\n\\x"}},
        SplitCase{"\"a\\\nb\"", {"ab"}},
        SplitCase{"a\\ b \\'c", {"a b", "'c"}},
        SplitCase{"a\\\nb", {"ab"}},
        SplitCase{"x #note y", {"x"}},
        SplitCase{"#only", {}},
        SplitCase{"a#b '#c' \"\"#d", {"a#b", "#c", "#d"}},
        SplitCase{"id=\"two words\"", {"id=two words"}}));

TEST(SplitErrors, UnclosedQuotesAndTrailingBackslash) {
  // Each input ends inside a quote or on a lone backslash; in the third the escaped quote cannot
  // close the string.
  for (const char* input : {"a 'b", "a \"b", "\"a\\\"", "a\\", "'"}) {
    EXPECT_FALSE(shell_words::split(input).ok()) << input;
  }
}

}  // namespace
