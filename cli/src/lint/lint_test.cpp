/*
 * Tests the lint scan: table-driven cases for check_line's two rules, exhaustive checks of the
 * spelled-out Unicode classes against ICU, table-driven cases for scan_blocks and the shell
 * language list, and whole runs of lint_spec_file on files in a scratch directory. Findings are
 * flattened to "rule|message|text" strings and blocks to "line|language|code" strings, so gtest
 * compares whole vectors and prints both sides on a mismatch. ScratchDir makes a fresh temporary
 * directory per test and removes it, contents included, when it goes out of scope.
 */
#include <stdlib.h>
#include <unicode/uchar.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "lint/lint.h"
#include "text.h"

namespace lint {
namespace {

// --- Pass 1: the line rules -------------------------------------------------

struct LineCase {
  std::string name;
  std::string line;
  // Passed to check_line as min_like_len.
  uint64_t minimum;
  std::vector<std::string> expected;  // "rule|message|text" per finding
};

// check_line always gets line number 7, and every finding is checked to carry it, so the expected
// strings leave the number out.
std::vector<std::string> findings_of(const LineCase& c) {
  json::Value findings = json::Value::array();
  check_line(c.line, 7, c.minimum, findings);
  std::vector<std::string> out;
  for (const auto& f : findings) {
    EXPECT_EQ(f["line"].get<uint64_t>(), 7u);
    out.push_back(f["rule"].get<std::string>() + "|" + f["message"].get<std::string>() + "|" +
                  f["text"].get<std::string>());
  }
  return out;
}

// Ends in '|' so each case appends the trimmed line as the text field.
const std::string kJsonMode = "invalid-quorvalin-mode|uses unsupported `quorvalin json` syntax|";

// chars is the literal's length in characters, as the message reports it.
std::string short_like(const std::string& literal, int chars, const std::string& text) {
  return "short-like-pattern|uses short `quorvalin like` literal \"" + literal + "\" (" + std::to_string(chars) +
         " chars)|" + text;
}

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, Findings) { EXPECT_EQ(findings_of(GetParam()), GetParam().expected); }

// Case names become the test names. json_then_superscript_two fires because that character is
// outside the word class; json_second_match_counts shows the search goes on past the jsonl;
// first_literal_only shows only the leftmost like literal is measured; chars_not_bytes reports
// five characters for ten bytes.
INSTANTIATE_TEST_SUITE_P(
    Lint, LineRules,
    ::testing::Values(
        LineCase{"json_mode", "  cat x | quorvalin json '{}'  ", 10, {kJsonMode + "cat x | quorvalin json '{}'"}},
        LineCase{"json_no_space_after_pipe", "a |quorvalin json", 10, {kJsonMode + "a |quorvalin json"}},
        LineCase{"json_once_per_line", "a | quorvalin json | quorvalin json", 10,
                 {kJsonMode + "a | quorvalin json | quorvalin json"}},
        LineCase{"jsonl_is_fine", "a | quorvalin jsonl", 10, {}},
        LineCase{"json_then_word_char_underscore", "a | quorvalin json_x", 10, {}},
        LineCase{"json_then_combining_mark", "a | quorvalin json\xCC\x81", 10, {}},
        LineCase{"json_then_letter_outside_ascii", "a | quorvalin json\xC3\xA9", 10, {}},
        LineCase{"json_then_circled_letter", "a | quorvalin json\xE2\x93\x90", 10, {}},
        LineCase{"json_then_superscript_two", "a | quorvalin json\xC2\xB2", 10,
                 {kJsonMode + "a | quorvalin json\xC2\xB2"}},
        LineCase{"json_then_dash", "a | quorvalin json-x", 10, {kJsonMode + "a | quorvalin json-x"}},
        LineCase{"json_second_match_counts", "a | quorvalin jsonl | quorvalin json", 10,
                 {kJsonMode + "a | quorvalin jsonl | quorvalin json"}},
        LineCase{"unicode_white_space", "a |\xE3\x80\x80quorvalin\xC2\xA0json", 10,
                 {kJsonMode + "a |\xE3\x80\x80quorvalin\xC2\xA0json"}},
        LineCase{"json_needs_space_after_quorvalin", "a | quorvalinjson", 10, {}},
        LineCase{"short_single_quoted", "echo ok | quorvalin like 'ok'", 10,
                 {short_like("ok", 2, "echo ok | quorvalin like 'ok'")}},
        LineCase{"short_double_quoted", "x | quorvalin like \"abc\"", 4,
                 {short_like("abc", 3, "x | quorvalin like \"abc\"")}},
        LineCase{"exactly_minimum", "x | quorvalin like '0123456789'", 10, {}},
        LineCase{"minimum_zero_never_fires", "x | quorvalin like ''", 0, {}},
        LineCase{"empty_literal", "x | quorvalin like ''", 1, {short_like("", 0, "x | quorvalin like ''")}},
        LineCase{"chars_not_bytes", "x | quorvalin like '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'", 10,
                 {short_like("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5,
                             "x | quorvalin like '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'")}},
        LineCase{"first_literal_only", "x | quorvalin like 'long enough' | quorvalin like 'no'", 10, {}},
        LineCase{"not_before_like", "x | quorvalin not like 'ok'", 10, {}},
        LineCase{"unquoted_literal", "x | quorvalin like ok", 10, {}},
        LineCase{"both_rules_json_first", "x | quorvalin json | quorvalin like 'ok'", 10,
                 {kJsonMode + "x | quorvalin json | quorvalin like 'ok'",
                  short_like("ok", 2, "x | quorvalin json | quorvalin like 'ok'")}},
        LineCase{"no_pipe", "quorvalin like 'ok'", 10, {}}),
    [](const auto& info) { return info.param.name; });

// The spelled-out word class must agree with the Unicode word characters
// (ICU's tables), for every character that RE2's Unicode 14 tables know.
TEST(LintPatterns, WordBoundaryClassMatchesUnicodeWordCharacters) {
  // Built from the same constant check_line uses, so the test covers the shipped pattern.
  re2::RE2 re{std::string(QUORVALIN_JSON_RE)};
  ASSERT_TRUE(re.ok());
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates cannot be encoded as UTF-8, so they are skipped.
    if ((c >= 0xD800 && c <= 0xDFFF) || c == '\n') continue;
    UVersionInfo age;
    u_charAge(c, age);
    // age[0] holds the major version of the Unicode release that assigned c.
    if (u_charType(c) == U_UNASSIGNED || age[0] > 14) continue;
    // The ICU side of the definition: Alphabetic, the mark categories, decimal digits, connector
    // punctuation and Join_Control. A match must happen exactly when the character after "json" is
    // none of these.
    bool word = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) ||
                u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL);
    std::string line = "|quorvalin json";
    text::append_utf8(line, static_cast<char32_t>(c));
    ASSERT_NE(re2::RE2::PartialMatch(line, re), word) << std::hex << c;
  }
}

TEST(LintPatterns, WhiteSpaceClassIsUnicodeWhiteSpace) {
  // 0x3000 is the highest code point listed in the white-space class, so the loop covers all its
  // members.
  for (char32_t c = 0; c <= 0x3000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string line = "|quorvalin";
    text::append_utf8(line, c);
    line += "json";
    json::Value findings = json::Value::array();
    // min_like_len 0 keeps the like rule silent and "json" ends the line, so exactly one finding
    // appears just when c alone fills the gap after quorvalin.
    check_line(line, 1, 0, findings);
    EXPECT_EQ(findings.size() == 1, text::is_white_space(c)) << static_cast<uint32_t>(c);
  }
}

// --- Pass 2: the fence scan -------------------------------------------------

struct FenceCase {
  std::string name;
  std::string document;
  std::vector<std::string> expected;  // "line|language|code" per block
};

class FenceScan : public ::testing::TestWithParam<FenceCase> {};

TEST_P(FenceScan, Blocks) {
  std::vector<std::string> got;
  for (const ShellBlock& b : scan_blocks(text::lines(GetParam().document)))
    got.push_back(std::to_string(b.line) + "|" + b.language + "|" + b.code);
  EXPECT_EQ(got, GetParam().expected);
}

// four_backticks_open_keep_extra keeps the fourth backtick in the language;
// four_backticks_do_not_close ends the block only at the trimmed three-backtick line; crlf shows
// the carriage returns reach neither the language nor the code; unclosed_dropped keeps only the
// closed first block.
INSTANTIATE_TEST_SUITE_P(
    Lint, FenceScan,
    ::testing::Values(
        FenceCase{"plain", "# T\n```bash\necho a\necho b\n```\n", {"3|bash|echo a\necho b"}},
        FenceCase{"language_first_word_lower", "```  Bash  extra words\nx\n```", {"2|bash|x"}},
        FenceCase{"language_cut_at_unicode_space", "```SH\xC2\xA0more\nx\n```", {"2|sh|x"}},
        FenceCase{"comma_stays", "```sh,ignore\nx\n```", {"2|sh,ignore|x"}},
        FenceCase{"empty_info_and_body", "```\n```", {"2||"}},
        FenceCase{"indented_fence_does_not_open", " ```bash\nx\n```\n", {}},
        FenceCase{"tilde_fence_does_not_open", "~~~bash\nx\n~~~\n", {}},
        FenceCase{"four_backticks_open_keep_extra", "````bash\nx\n```", {"2|`bash|x"}},
        FenceCase{"four_backticks_do_not_close", "```bash\na\n````\nb\n  ```  \n", {"2|bash|a\n````\nb"}},
        FenceCase{"lines_kept_untrimmed", "```sh\n  a  \n\tb\n```", {"2|sh|  a  \n\tb"}},
        FenceCase{"unclosed_dropped", "```sh\nx\n```\n```bash\nif\n", {"2|sh|x"}},
        FenceCase{"crlf", "```Bash\r\nif x\r\n```\r\n", {"2|bash|if x"}},
        FenceCase{"fence_on_last_line", "```sh", {}}),
    [](const auto& info) { return info.param.name; });

TEST(LintScan, ShellLanguages) {
  for (const char* l : {"sh", "zsh", "bash", "shell"}) EXPECT_TRUE(is_shell_language(l)) << l;
  // "Bash" fails because the check is exact; lower-casing happens earlier, in the fence scan.
  for (const char* l : {"", "console", "sh,ignore", "Bash", "fish"}) EXPECT_FALSE(is_shell_language(l)) << l;
}


// --- Reading the document ---------------------------------------------------

class ScratchDir {
 public:
  // Creates a unique directory under TMPDIR, or /tmp when it is unset or empty. mkdtemp fills in
  // the XXXXXX in place, and on failure path_ stays empty, which tests assert against.
  ScratchDir() {
    const char* tmp = getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lint-test-XXXXXX";
    if (!mkdtemp(path_.data())) path_.clear();
  }
  // The error_code overload keeps the destructor from throwing.
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each read failure reaches the caller as the full error text: a directory, a missing file, and a
// file whose name and content both hold a byte that is not UTF-8. The message for that file shows
// the name as lossy_utf8 renders it and gives the UTF-8 reason.
TEST(LintScan, ReadErrorsNameThePathAndTheReason) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string bad_name = dir.path() + "/bad\xFF.md";
  std::ofstream(bad_name, std::ios::binary) << "caf\xE9\n";
  struct Case {
    std::string path, error;
  } cases[] = {
      {dir.path(), "failed to read spec file " + dir.path() + ": Is a directory (os error 21)"},
      {dir.path() + "/none.md", "failed to read spec file " + dir.path() + "/none.md: No such file or directory (os error 2)"},
      {bad_name, "failed to read spec file " + dir.path() + "/bad\xEF\xBF\xBD.md: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    util::Expected<json::Value> report = lint_spec_file(c.path, 10);
    ASSERT_FALSE(report.ok()) << c.path;
    EXPECT_EQ(report.error(), c.error);
  }
}

// A python block whose body would not parse as shell gives no finding, because only shell
// languages reach bash. The expected text also fixes the key order and the pass status.
TEST(LintScan, ReportOfCleanDocument) {
  ScratchDir dir;
  std::string path = dir.path() + "/doc.md";
  std::ofstream(path, std::ios::binary) << "# Title\n```python\nif\n```\n";
  util::Expected<json::Value> report = lint_spec_file(path, 10);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(json::compact(*report), "{\"finding_count\":0,\"findings\":[],\"spec\":\"" + path + "\",\"status\":\"pass\"}");
}

}  // namespace
}  // namespace lint
