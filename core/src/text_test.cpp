/*
 * Unit tests for the text helpers: quoting, trimming, lowercasing, UTF-8 validation and lossy
 * decoding, splitting into lines and words, unsigned parsing, and OS error messages. Each test
 * feeds fixed inputs to one helper and compares the result with an exact expected string or value
 * through GoogleTest.
 */
#include "text.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pairs an input with its full quoted form, the surrounding double quotes included.
struct QuotedCase {
  std::string input;
  std::string expected;
};

TEST(Quoted, EscapesAndPrintableCharacters) {
  const QuotedCase cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"it's", "\"it's\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"\x7f", "\"\\u{7f}\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},             // é stays
      {"\xc2\xa0", "\"\\u{a0}\""},                    // no-break space
      {"\xe2\x80\xa8", "\"\\u{2028}\""},              // line separator
      {"\xe2\x80\x8b", "\"\\u{200b}\""},              // zero-width space (format)
      {"e\xcc\x81", "\"e\\u{301}\""},                 // combining acute accent
      {"\xee\x80\x80", "\"\\u{e000}\""},              // private use
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},   // emoji
      {"\xff", "\"\xef\xbf\xbd\""},                   // invalid byte
  };
  // Streaming the input after the assertion names the failing case in the log.
  for (const auto& c : cases) EXPECT_EQ(text::quoted(c.input), c.expected) << c.input;
}

TEST(Trim, UnicodeWhiteSpace) {
  EXPECT_EQ(text::trim("  \t\nword \r\n"), "word");
  EXPECT_EQ(text::trim("\xc2\xa0word\xe3\x80\x80"), "word");  // U+00A0, U+3000
  EXPECT_EQ(text::trim("\xe2\x80\x8bword"), "\xe2\x80\x8bword");  // U+200B is no white space
  EXPECT_EQ(text::trim("a b"), "a b");
  // The invalid byte is not white space, so trim keeps it unchanged, whereas quoted replaces such
  // a byte.
  EXPECT_EQ(text::trim(" \xff "), "\xff");
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim(""), "");
}

TEST(ToLower, FullUnicodeMapping) {
  EXPECT_EQ(text::to_lower("HeLLo"), "hello");
  EXPECT_EQ(text::to_lower("\xc3\x84PFEL"), "\xc3\xa4pfel");  // ÄPFEL
  EXPECT_EQ(text::to_lower("\xce\x9f\xce\x94\xce\x9f\xce\xa3"),
            "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");  // ΟΔΟΣ ends in final sigma
  EXPECT_EQ(text::to_lower("\xc4\xb0"), "i\xcc\x87");  // İ lengthens
}

TEST(Utf8, ValidationAndLossyDecoding) {
  EXPECT_TRUE(text::is_valid_utf8("ascii \xc3\xa9 \xef\xbf\xbd \xf4\x8f\xbf\xbf"));
  // Each of these inputs must fail validation.
  for (std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
    EXPECT_FALSE(text::is_valid_utf8(bad)) << bad;
  const std::string fffd = "\xef\xbf\xbd";
  EXPECT_EQ(text::lossy_utf8("a\xe2\x82" "b"), "a" + fffd + "b");  // one maximal prefix
  // In these two cases, every byte that cannot continue a valid sequence becomes its own
  // replacement character, which gives two and three of them.
  EXPECT_EQ(text::lossy_utf8("\xc0\xaf"), fffd + fffd);
  EXPECT_EQ(text::lossy_utf8("\xed\xa0\x80"), fffd + fffd + fffd);
  // A truncated prefix of a valid sequence at the end becomes a single replacement character.
  EXPECT_EQ(text::lossy_utf8("\xf0\x9f\x98"), fffd);
}

TEST(Lines, SplitAtLfAndLinesOf) {
  using V = std::vector<std::string_view>;
  // split_at_lf keeps the CR and yields an empty piece after a final LF, so an empty text gives
  // one empty piece.
  EXPECT_EQ(text::split_at_lf("a\r\nb\n"), (V{"a\r", "b", ""}));
  EXPECT_EQ(text::split_at_lf(""), (V{""}));
  // lines drops a CR only before an LF, drops the empty piece after a final LF, and gives no lines
  // for an empty text.
  EXPECT_EQ(text::lines("a\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(text::lines("a\n\nb\r"), (V{"a", "", "b\r"}));
  EXPECT_EQ(text::lines(""), V{});
  EXPECT_EQ(text::split_white_space(" a \t b\xe3\x80\x80" "c "), (V{"a", "b", "c"}));
}

TEST(ParseUnsigned, Table) {
  // One leading plus and leading zeros are accepted; values above UINT64_MAX, a minus sign, spaces
  // and non-ASCII digits are rejected.
  const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
      {"0", 0},
      {"+5", 5},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& [word, expected] : cases) {
    EXPECT_EQ(text::parse_unsigned(word), expected) << word;
  }
}

TEST(OsError, DescriptionAndNumber) {
  // The expected text is the error description followed by the number in parentheses.
  EXPECT_EQ(text::os_error(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
