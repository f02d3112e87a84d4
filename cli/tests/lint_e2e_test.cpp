// The lint command through the built program: usage, both report forms byte
// for byte, the fence scan and the bash syntax check.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_binary.h"

namespace {

// The help text expected byte for byte on stdout, with status 0, in the help cases below.
const std::string kUsage =
    "quorvalin lint - Lint markdown spec assertions without executing them.\n"
    "\n"
    "Usage:\n"
    "    quorvalin lint [OPTIONS] SPEC\n"
    "\n"
    "Arguments:\n"
    "    SPEC                 Markdown spec file to inspect\n"
    "\n"
    "Options:\n"
    "    --min-like-len N     Flag quorvalin like literals shorter than this length (default: 10)\n"
    "    --json               Emit structured JSON instead of human-readable lines\n"
    "    -h, --help           Show this help\n";

// Resolves symlinks and relative parts so expected lines can hold the absolute path the program
// reports. When realpath fails, as for a missing file, the path is returned unchanged. realpath
// allocates the result itself when given a null buffer, and free releases it.
std::string canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string out = resolved ? resolved : path;
  free(resolved);
  return out;
}

// The words are taken by value and "lint" is put in front, e.g. {"--json"} becomes {"lint",
// "--json"}.
std::vector<std::string> lint_words(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "lint");
  return rest;
}

// A directory holding doc.md with the given text; the program runs there.
struct Fixture {
  // Declared before doc because members are built in declaration order: the initializer of doc
  // writes into this directory.
  e2e::TempDir dir;
  std::string doc;
  // Holds the canonical absolute path of the written doc.md, as it appears in the spec= line and
  // the JSON "spec" field.
  explicit Fixture(const std::string& text) : doc(canonical(dir.write("doc.md", text))) {}

  // "doc.md" is appended last and run relative to the fixture directory. Only cwd is overwritten,
  // so any env the caller passed in run is kept.
  e2e::RunOutput lint(std::vector<std::string> options, e2e::RunOptions run = {}) const {
    options.push_back("doc.md");
    run.cwd = dir.path();
    return e2e::run(lint_words(options), run);
  }
};

// --- Command line -----------------------------------------------------------

struct UsageCase {
  std::string name;
  // DOC and DIR are replaced only when they form a whole word.
  std::vector<std::string> words;  // after "lint"; DOC stands for a real document
  std::string out;
  // A DIR in this text is replaced by the fixture directory before comparing.
  std::string err;
  // 2 for usage and path errors, 1 when there are findings, 0 when there are none.
  int status;
};

class LintUsage : public ::testing::TestWithParam<UsageCase> {};

// The program runs without a cwd, so the document is passed by absolute path. The literal
// '1234567' is 7 characters long, below the default minimum of 10, so a plain run gives one
// finding.
TEST_P(LintUsage, Output) {
  Fixture f("text | quorvalin like '1234567'\n");
  std::vector<std::string> words;
  for (const auto& w : GetParam().words) words.push_back(w == "DOC" ? f.doc : w == "DIR" ? f.dir.path() : w);
  e2e::RunOutput r = e2e::run(lint_words(words));
  std::string err = GetParam().err;
  // Only the first DIR in err and the first DOC in out are replaced; no expected text holds more
  // than one.
  if (auto at = err.find("DIR"); at != std::string::npos) err.replace(at, 3, f.dir.path());
  std::string out = GetParam().out;
  if (auto at = out.find("DOC"); at != std::string::npos) out.replace(at, 3, f.doc);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, GetParam().status);
}

// The default report on the fixture document, with the DOC placeholder standing where the spec
// path goes.
const std::string kShort7 =
    "spec=DOC\nfindings=1\nFAIL line 1 short-like-pattern: uses short `quorvalin like` literal \"1234567\" (7 chars)\n";
const std::string kClean = "spec=DOC\nfindings=0\n";

// The cases show how the value is read. "+7" reads as 7, so the 7-character literal is not short.
// 8 flags it. With 3 and then 20, the last value wins. 0 flags nothing. 18446744073709551615
// (2^64-1) is accepted and 2^64 is rejected. A value that looks like an option is still taken as
// the value. Help wins only when no error was met before it: missing.md is never read, but --bogus
// placed earlier errors out.
INSTANTIATE_TEST_SUITE_P(
    Lint, LintUsage,
    ::testing::Values(
        UsageCase{"no_words", {}, "", "Error: spec path required\n", 2},
        UsageCase{"only_options", {"--json"}, "", "Error: spec path required\n", 2},
        UsageCase{"help", {"-h"}, kUsage, "", 0},
        UsageCase{"help_after_spec_skips_document", {"missing.md", "--help"}, kUsage, "", 0},
        UsageCase{"help_before_unknown_option", {"--help", "--bogus"}, kUsage, "", 0},
        UsageCase{"unknown_option_before_help", {"--bogus", "--help"}, "", "Error: unknown option: --bogus\n", 2},
        UsageCase{"two_positionals_first_missing", {"missing.md", "other.md"}, "", "Error: too many arguments\n", 2},
        UsageCase{"value_missing", {"DOC", "--min-like-len"}, "", "Error: --min-like-len requires a value\n", 2},
        UsageCase{"value_negative", {"--min-like-len", "-3", "DOC"}, "", "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"value_empty", {"--min-like-len", "", "DOC"}, "", "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"value_sign_alone", {"--min-like-len", "+", "DOC"}, "", "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"value_decimal_point", {"--min-like-len", "1.5", "DOC"}, "", "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"value_trailing_letters", {"--min-like-len", "7a", "DOC"}, "", "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"value_beyond_64_bits", {"--min-like-len", "18446744073709551616", "DOC"}, "",
                  "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"help_taken_as_value", {"--min-like-len", "--help", "DOC"}, "",
                  "Error: --min-like-len must be an integer\n", 2},
        UsageCase{"equals_form", {"--min-like-len=5", "DOC"}, "", "Error: unknown option: --min-like-len=5\n", 2},
        UsageCase{"double_dash", {"--", "DOC"}, "", "Error: unknown option: --\n", 2},
        UsageCase{"single_dash", {"-"}, "", "Error: unknown option: -\n", 2},
        UsageCase{"empty_spec", {""}, "", "Error: spec file not found: \n", 2},
        UsageCase{"directory_spec", {"DIR"}, "", "Error: spec file not found: DIR\n", 2},
        UsageCase{"missing_spec", {"nowhere/doc.md"}, "", "Error: spec file not found: nowhere/doc.md\n", 2},
        UsageCase{"default_minimum", {"DOC"}, kShort7, "", 1},
        UsageCase{"plus_seven_is_seven", {"--min-like-len", "+7", "DOC"}, kClean, "", 0},
        UsageCase{"eight_flags_seven", {"DOC", "--min-like-len", "8"}, kShort7, "", 1},
        UsageCase{"last_value_wins", {"--min-like-len", "3", "DOC", "--min-like-len", "20"}, kShort7, "", 1},
        UsageCase{"zero_switches_off", {"--min-like-len", "0", "DOC"}, kClean, "", 0},
        UsageCase{"largest_value", {"--min-like-len", "18446744073709551615", "DOC"}, kShort7, "", 1},
        UsageCase{"json_repeated", {"--json", "--json", "--min-like-len", "0", "DOC"},
                  "{\n  \"finding_count\": 0,\n  \"findings\": [],\n  \"spec\": \"DOC\",\n  \"status\": \"pass\"\n}\n",
                  "", 0}),
    [](const auto& info) { return info.param.name; });

// --- Reports ----------------------------------------------------------------

// Findings of pass 1 come first in line order, then the shell blocks in
// document order, whatever their lines.
const std::string kDocument =
    "# Title\n"
    "\n"
    "```bash\n"
    "if true; then\n"
    "  echo \"tab\there\"\n"
    "```\n"
    "\n"
    "```sh extra words\n"
    "echo (\n"
    "```\n"
    "\n"
    "Prose: `cmd | quorvalin json '{}'` is not supported.\n"
    "```console\n"
    "$ echo caf\xC3\xA9 | quorvalin like 'caf\xC3\xA9' \x7f\n"
    "```\n";

// Finding 12 comes from a prose line outside any fence. The literal "café" counts as 4 characters
// although it takes 5 bytes. Shell findings carry the document line of the block's first line,
// while bash numbers lines within the block. The console block is not syntax checked, and its
// trailing DEL byte is passed through unchanged.
TEST(LintReport, TextForm) {
  Fixture f(kDocument);
  e2e::RunOutput r = f.lint({});
  EXPECT_EQ(r.out,
            "spec=" + f.doc + "\n"
            "findings=4\n"
            "FAIL line 12 invalid-quorvalin-mode: uses unsupported `quorvalin json` syntax\n"
            "FAIL line 14 short-like-pattern: uses short `quorvalin like` literal \"caf\xC3\xA9\" (4 chars)\n"
            "FAIL line 4 invalid-shell-syntax: bash: line 3: syntax error: unexpected end of file\n"
            "FAIL line 9 invalid-shell-syntax: bash: line 1: syntax error near unexpected token `newline'\n"
            "bash: line 1: `echo ('\n");
  // Findings alone leave stderr empty and make the status 1.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// Keys appear in alphabetical order within each object. The two-line bash message keeps its
// newline as \n. The text field holds the document line with UTF-8 and DEL unescaped.
TEST(LintReport, JsonForm) {
  Fixture f(kDocument);
  e2e::RunOutput r = f.lint({"--json"});
  EXPECT_EQ(r.out,
            "{\n"
            "  \"finding_count\": 4,\n"
            "  \"findings\": [\n"
            "    {\n"
            "      \"line\": 12,\n"
            "      \"message\": \"uses unsupported `quorvalin json` syntax\",\n"
            "      \"rule\": \"invalid-quorvalin-mode\",\n"
            "      \"text\": \"Prose: `cmd | quorvalin json '{}'` is not supported.\"\n"
            "    },\n"
            "    {\n"
            "      \"line\": 14,\n"
            "      \"message\": \"uses short `quorvalin like` literal \\\"caf\xC3\xA9\\\" (4 chars)\",\n"
            "      \"rule\": \"short-like-pattern\",\n"
            "      \"text\": \"$ echo caf\xC3\xA9 | quorvalin like 'caf\xC3\xA9' \x7f\"\n"
            "    },\n"
            "    {\n"
            "      \"line\": 4,\n"
            "      \"message\": \"bash: line 3: syntax error: unexpected end of file\",\n"
            "      \"rule\": \"invalid-shell-syntax\",\n"
            "      \"text\": \"if true; then\"\n"
            "    },\n"
            "    {\n"
            "      \"line\": 9,\n"
            "      \"message\": \"bash: line 1: syntax error near unexpected token `newline'\\nbash: line 1: `echo ('\",\n"
            "      \"rule\": \"invalid-shell-syntax\",\n"
            "      \"text\": \"echo (\"\n"
            "    }\n"
            "  ],\n"
            "  \"spec\": \"" + f.doc + "\",\n"
            "  \"status\": \"fail\"\n"
            "}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

TEST(LintReport, JsonEscapesControlCharacters) {
  // The unclosed "(" guarantees a finding whose text holds the control byte, tab, quote and
  // backslash.
  Fixture f("```bash\n\x01\t\"\\x | (\n```\n");
  e2e::RunOutput r = f.lint({"--json"});
  EXPECT_NE(r.out.find("\"text\": \"\\u0001\\t\\\"\\\\x | (\"\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
}

TEST(LintReport, CrlfGivesTheSameFindingsAsLf) {
  std::string crlf;
  // Builds a copy of kDocument with every LF turned into CRLF.
  for (char c : kDocument) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Fixture lf(kDocument), cr(crlf);
  e2e::RunOutput a = lf.lint({"--json"});
  e2e::RunOutput b = cr.lint({"--json"});
  // The comparison stops at "spec" because the two fixtures live in different directories. The
  // findings before it must match exactly.
  EXPECT_EQ(b.out.substr(0, b.out.find("\"spec\"")), a.out.substr(0, a.out.find("\"spec\"")));
  // No carriage return may leak into the text or message fields.
  EXPECT_EQ(b.out.find('\r'), std::string::npos);
  EXPECT_EQ(b.status, 1);
}

// Documents that give no finding at all.
class LintClean : public ::testing::TestWithParam<std::string> {};

TEST_P(LintClean, NoFindings) {
  Fixture f(GetParam());
  e2e::RunOutput r = f.lint({});
  EXPECT_EQ(r.out, "spec=" + f.doc + "\nfindings=0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The fifth and sixth literals are adjacent, so they join into one document. The cases also show
// that a 10-character literal meets the default minimum, that jsonl is not json, and that a later
// short like literal on the same line gives no finding.
INSTANTIATE_TEST_SUITE_P(Lint, LintClean,
                         ::testing::Values("",                                             // empty document
                                           "```bash\n```\n",                               // empty shell block
                                           "```bash\nif true; then\n",                     // never closed
                                           "```bash\necho a\n````\nif\n",                  // four backticks stay inside
                                           "```console\nif\n```\n```sh,ignore\nif\n```\n"  // not shell
                                           "```\nif\n```\n~~~bash\nif\n~~~\n",
                                           "x | quorvalin jsonl\nx | quorvalin like '0123456789'\n",
                                           "x | quorvalin like 'long enough' | quorvalin like 'no'\n"));

TEST(LintReport, ClosingFenceWithSpacesAroundCloses) {
  Fixture f("```Shell  \nif\n   ```   \n");
  e2e::RunOutput r = f.lint({});
  EXPECT_EQ(r.out, "spec=" + f.doc + "\nfindings=1\nFAIL line 2 invalid-shell-syntax: bash: line 2: syntax error: unexpected end of file\n");
}

// A report that cannot be written is a failure, not a pass, in both forms.
TEST(LintReport, UnwritableOutputFails) {
  // The test depends on /dev/full, where every write fails with ENOSPC.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Fixture f("clean\n");
  // Runs the text form and then the JSON form; the trailing space in "--json " keeps it apart from
  // the next word.
  for (std::string form : {"", "--json "}) {
    std::string err_path = f.dir.path() + "/err";
    // Goes through the shell so stdout can be redirected to /dev/full; each path is wrapped in
    // single quotes.
    std::string command = std::string("'") + QUORVALIN_BIN + "' lint " + form + "'" + f.doc +
                          "' >/dev/full 2>'" + err_path + "'";
    int status = std::system(command.c_str());
    // Stops here unless the program exited normally, because WEXITSTATUS is only meaningful then.
    ASSERT_TRUE(WIFEXITED(status)) << form;
    EXPECT_EQ(WEXITSTATUS(status), 1) << form;
    std::ifstream in(err_path);
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_EQ(err.str(), "Error: failed to write lint result: No space left on device (os error 28)\n") << form;
  }
}

// --- Paths ------------------------------------------------------------------

TEST(LintPaths, SymlinkAndRelativePathShowTheCanonicalTarget) {
  // A link in sub points to doc.md. Both the plain name and "../sub/./link.md", given from sub,
  // must report the canonical target.
  Fixture f("clean\n");
  std::filesystem::create_directories(f.dir.path() + "/sub");
  std::filesystem::create_symlink(f.doc, f.dir.path() + "/sub/link.md");
  e2e::RunOptions run;
  run.cwd = f.dir.path() + "/sub";
  e2e::RunOutput text = e2e::run({"lint", "link.md"}, run);
  EXPECT_EQ(text.out, "spec=" + f.doc + "\nfindings=0\n");
  e2e::RunOutput json = e2e::run({"lint", "--json", "../sub/./link.md"}, run);
  EXPECT_NE(json.out.find("\"spec\": \"" + f.doc + "\""), std::string::npos) << json.out;
  EXPECT_EQ(json.status, 0);
}

TEST(LintPaths, DanglingSymlinkIsNotFound) {
  e2e::TempDir dir;
  // The link points to a file that is never created.
  std::filesystem::create_symlink(dir.path() + "/gone.md", dir.path() + "/link.md");
  e2e::RunOutput r = e2e::run({"lint", dir.path() + "/link.md"});
  // The error shows the path as given, not resolved, and counts as a usage error (status 2).
  EXPECT_EQ(r.err, "Error: spec file not found: " + dir.path() + "/link.md\n");
  EXPECT_EQ(r.status, 2);
}

TEST(LintPaths, InvalidUtf8DocumentIsAReadError) {
  // A lone \xE9 byte is not valid UTF-8.
  Fixture f("caf\xE9\n");
  e2e::RunOutput r = f.lint({"--json"});
  EXPECT_EQ(r.out, "");
  // A read error gives status 1, not 2, and prints nothing on stdout even with --json.
  EXPECT_EQ(r.err, "Error: failed to read spec file " + f.doc + ": stream did not contain valid UTF-8\n");
  EXPECT_EQ(r.status, 1);
}

// --- The bash child ---------------------------------------------------------

TEST(LintBash, BlockLargerThanPipeWithEarlyErrorIsAWriteError) {
  // The block opens with a syntax error and is grown past 1 MiB (1 << 20 bytes). The expected
  // result is the program's write to bash -n failing with EPIPE, reported as an error with status
  // 1 rather than as a finding.
  std::string block = "if then fi\n";
  while (block.size() < (1u << 20)) block += "echo 'filler line to outgrow the pipe buffer'\n";
  Fixture f("```bash\n" + block + "```\n");
  e2e::RunOutput r = f.lint({});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: failed to write shell block to bash -n: Broken pipe (os error 32)\n");
  EXPECT_EQ(r.status, 1);
}

TEST(LintBash, LargeValidBlockPasses) {
  std::string block;
  while (block.size() < (128u << 10)) block += "echo 'a line that bash reads and accepts'\n";
  Fixture f("```sh\n" + block + "```\n");
  e2e::RunOutput r = f.lint({});
  EXPECT_EQ(r.out, "spec=" + f.doc + "\nfindings=0\n");
  EXPECT_EQ(r.status, 0);
}

TEST(LintBash, MissingBash) {
  e2e::RunOptions no_bash;
  // This PATH replaces the inherited one, so no bash can be found.
  no_bash.env = {{"PATH", "/nonexistent"}};
  Fixture shell("```zsh\necho hi\n```\n");
  // A zsh fence counts as a shell block, so the missing bash is a hard error with status 1.
  e2e::RunOutput r = shell.lint({}, no_bash);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: bash is required to lint shell code blocks\n");
  EXPECT_EQ(r.status, 1);

  // A document with no shell block needs no bash, so the json finding is still reported.
  Fixture prose("```python\nprint(1)\n```\nx | quorvalin json\n");
  r = prose.lint({}, no_bash);
  EXPECT_EQ(r.out, "spec=" + prose.doc +
                       "\nfindings=1\nFAIL line 4 invalid-quorvalin-mode: uses unsupported `quorvalin json` syntax\n");
  EXPECT_EQ(r.status, 1);
}

TEST(LintBash, ExitStatusOtherThanSyntaxIsAFindingWithFallbackMessage) {
  // A fake bash that prints nothing and fails: the message falls back.
  e2e::TempDir bin;
  // The fake bash reads all of its input, so the program's write succeeds. It prints only blank
  // space on stderr and exits 3; a message of nothing but whitespace falls back to "bash -n
  // failed".
  std::string fake = bin.write("bash", "#!/bin/sh\n/bin/cat >/dev/null\nprintf '  \\n' >&2\nexit 3\n");
  chmod(fake.c_str(), 0755);
  Fixture f("```bash\n\nsecond\n```\n");
  e2e::RunOptions run;
  run.env = {{"PATH", bin.path()}};
  e2e::RunOutput r = f.lint({"--json"}, run);
  EXPECT_NE(r.out.find("\"line\": 2,\n      \"message\": \"bash -n failed\",\n      \"rule\": \"invalid-shell-syntax\",\n"
                       "      \"text\": \"\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
}

}  // namespace
