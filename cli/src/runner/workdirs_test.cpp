// Working directories and fixture files, against real directories: every
// test's TMPDIR must be empty once its runner is released.
#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "runner/runner_test_support.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

// --- directive readers ---------------------------------------------------

struct DirectiveCase {
  // Used both as the printed case and, through the instantiation's name generator, as the test
  // name suffix, so it must be a valid identifier and unique within the suite.
  std::string name;
  std::optional<std::string> value;  // none: the key is absent
  // The trimmed value non_empty_directive should return, or none when it should report nothing.
  std::optional<std::string> want;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }

class NonEmptyDirective : public testing::TestWithParam<DirectiveCase> {};

// When value is none the key is never set, so an absent key is tested apart from an empty one; the
// unrelated "other" key checks that only the named key is read.
TEST_P(NonEmptyDirective, TrimsAndDropsEmptyValues) {
  Block block;
  if (GetParam().value) block.directives["context"] = *GetParam().value;
  block.directives["other"] = "x";
  EXPECT_EQ(runner::non_empty_directive(block, "context"), GetParam().want);
}

// Blank mixes a space and a tab with U+3000, and Trimmed ends with U+00A0, so trimming must treat
// Unicode spaces as whitespace, not only ASCII ones.
INSTANTIATE_TEST_SUITE_P(Values, NonEmptyDirective,
                         testing::Values(DirectiveCase{"Absent", std::nullopt, std::nullopt},
                                         DirectiveCase{"Bare", "", std::nullopt},
                                         DirectiveCase{"Blank", " \t\u3000", std::nullopt},
                                         DirectiveCase{"Trimmed", " db one\u00a0", "db one"}),
                         [](const auto& info) { return info.param.name; });

struct PathCase {
  std::string name;
  // The raw file directive value, before any trimming.
  std::string value;
  std::string want;   // the accepted path, or
  std::string error;  // the message
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FixturePath : public testing::TestWithParam<PathCase> {};

// The block line is set to 7 so the empty-path message can be checked for the line it cites; an
// empty error field selects the success branch.
TEST_P(FixturePath, StaysInsideTheDirectory) {
  Block block;
  block.line = 7;
  block.directives["file"] = GetParam().value;
  util::Expected<std::string> path = runner::fixture_relative_path(block);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, GetParam().want);
  } else {
    ASSERT_FALSE(path.ok()) << *path;
    EXPECT_EQ(path.error(), GetParam().error);
  }
}

// Builds the rejection message for a path that is absolute or climbs out; the argument comes
// already quoted so each case shows exactly how the value is escaped in the message.
std::string outside(const std::string& quoted) {
  return "file path " + quoted + " must be relative and stay under the fixture cwd";
}

// Accepted paths come back as written apart from trimming: empty and "." pieces are kept, and ".."
// counts only as a whole piece, so "..a" and "b.." pass. Any ".." piece rejects the path even
// where it would resolve inside, as in a/../b. In LeadingBackslash the expected message holds two
// backslashes for the one in the value, so the quoting escapes it.
INSTANTIATE_TEST_SUITE_P(
    Values, FixturePath,
    testing::Values(PathCase{"Name", "a.txt", "a.txt", ""},
                    PathCase{"DotFirst", "./a.txt", "./a.txt", ""},
                    PathCase{"Nested", "sub/dir/a.txt", "sub/dir/a.txt", ""},
                    PathCase{"EmptyAndInnerDotPieces", "a//./b", "a//./b", ""},
                    PathCase{"DotsInAName", "..a/b..", "..a/b..", ""},
                    PathCase{"Trimmed", " a.txt ", "a.txt", ""},
                    PathCase{"Empty", "", "", "file directive requires a relative path (line 7)"},
                    PathCase{"Blank", "  ", "", "file directive requires a relative path (line 7)"},
                    PathCase{"Absolute", "/etc/x", "", outside("\"/etc/x\"")},
                    PathCase{"ParentFirst", "../x", "", outside("\"../x\"")},
                    PathCase{"ParentInside", "a/../b", "", outside("\"a/../b\"")},
                    PathCase{"ParentLast", "a/..", "", outside("\"a/..\"")},
                    PathCase{"DriveLetter", "C:x", "", outside("\"C:x\"")},
                    PathCase{"LeadingBackslash", "\\x", "", outside("\"\\\\x\"")}),
    [](const auto& info) { return info.param.name; });

// --- working directories and fixture files -------------------------------

std::string read(const fs::path& path) {
  // Reads in binary so bytes compare as written; a missing file opens no stream and yields an
  // empty string instead of an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Workdirs : public runner_test::RunnerTest {
 protected:
  // The directory block `index` runs in, prepared as the case step does.
  util::Expected<fs::path> prepare(size_t index, const RowContext* row = nullptr) {
    // Follows the case step's order: the default directory from the block's headings and row
    // first, then prepare_block_cwd, which may replace it (with a context's cwd, for one) and
    // writes the fixtures above the block.
    const Block& b = block(index);
    util::Expected<fs::path> cwd = runner->default_cwd_for(b.heading_lines, row);
    // A failure of the first step is returned as it is, before any fixture is written.
    if (!cwd) return cwd;
    util::Expected<ContextSettings> settings = runner->prepare_block_cwd(b, row, *cwd);
    // The settings error is rewrapped because the value types differ; only its message carries
    // over.
    if (!settings) return util::make_error(settings.error());
    return settings->cwd;
  }

  // For tests that expect success: a failure is recorded as non-fatal and an empty path returned,
  // so the test goes on and its later comparisons fail too.
  fs::path prepared(size_t index, const RowContext* row = nullptr) {
    util::Expected<fs::path> cwd = prepare(index, row);
    if (!cwd) ADD_FAILURE() << cwd.error();
    return cwd ? *cwd : fs::path();
  }

  // An unknown key yields an empty string, so comparing against a section that was never created
  // fails instead of throwing.
  std::string section_dir(const std::string& key) const {
    auto found = runner->section_dirs.find(key);
    return found == runner->section_dirs.end() ? std::string() : found->second.path();
  }
};

// The key is "section:" plus the heading's line, here 2 for "## Fixtures"; the block under "###
// Use" shares that section because a first-level heading sits above.
TEST_F(Workdirs, SharedSecondHeadingIsOneSection) {
  load("# Top\n## Fixtures\n```text file=sub/data.txt\nhello\n```\n"
       "### Use\n```bash\ncat sub/data.txt\n```\n");
  // Block 0 is the fixture and block 1 the bash block under "### Use".
  fs::path cwd = prepared(1);
  EXPECT_EQ(cwd, section_dir("section:2"));
  EXPECT_EQ(read(cwd / "sub/data.txt"), "hello\n");
  // The section keeps its directory for every later block.
  EXPECT_EQ(prepared(1), cwd);
  // Preparing the same block again adds no second entry.
  EXPECT_EQ(runner->section_dirs.size(), 1u);
}

// Both blocks above "# Later" fall under the "section:document" key; the block below it has no
// fixture in its section and runs in "." instead.
TEST_F(Workdirs, BlocksAboveTheFirstHeadingAreTheDocumentSection) {
  load("```text file=a.txt\nfirst\n```\n```bash\n```\n# Later\n```bash\n```\n");
  fs::path cwd = prepared(1);
  EXPECT_EQ(cwd, section_dir("section:document"));
  EXPECT_EQ(read(cwd / "a.txt"), "first\n");
  EXPECT_EQ(prepared(2), ".");
}

// With no first-level heading above, "### Use" is a section apart from "## Fixtures", so block 1
// has no fixture: it runs in ".", no section directory is made and data.txt is not written into
// the current directory.
TEST_F(Workdirs, FirstHeadingOfTheSecondLevelStartsItsOwnSection) {
  load("## Fixtures\n```text file=data.txt\nhello\n```\n### Use\n```bash\ncat data.txt\n```\n");
  EXPECT_EQ(prepared(1), ".");
  EXPECT_TRUE(runner->section_dirs.empty());
  EXPECT_FALSE(fs::exists("data.txt"));
}

// The same relative name in two sections lands in two directories, so the second write leaves the
// first file as it was.
TEST_F(Workdirs, SectionsWithTheSameFixturePathAreApart) {
  load("# A\n```text file=same.txt\none\n```\n```bash\n```\n"
       "# B\n```text file=same.txt\ntwo\n```\n```bash\n```\n");
  fs::path a = prepared(1);
  fs::path b = prepared(3);
  EXPECT_NE(a, b);
  EXPECT_EQ(read(a / "same.txt"), "one\n");
  EXPECT_EQ(read(b / "same.txt"), "two\n");
}

// Fixtures reach only blocks below them: block 0 precedes late.txt, so its section directory is
// created but left empty.
TEST_F(Workdirs, FixtureBelowTheBlockIsNotWrittenForIt) {
  load("# S\n```bash\n```\n```text file=late.txt\nx\n```\n");
  fs::path cwd = prepared(0);
  EXPECT_EQ(cwd, section_dir("section:1"));
  EXPECT_TRUE(fs::is_empty(cwd));
}

// The fixture under S does not reach the block under T, which runs in the directory of the
// document path given to load, as passed: "./doc.md" gives "." and no section directory is made.
TEST_F(Workdirs, BlockOutsideFixtureSectionsRunsInTheDocumentsDirectory) {
  const std::map<std::string, std::string> cases = {
      {"doc.md", "."}, {"./doc.md", "."}, {"docs/in/doc.md", "docs/in"}};
  for (const auto& [file, dir] : cases) {
    load("# S\n```text file=x\n```\n# T\n```bash\n```\n", file);
    EXPECT_EQ(prepared(1), dir) << file;
    EXPECT_TRUE(runner->section_dirs.empty());
  }
}

TEST_F(Workdirs, RowsGetTheirOwnDirectoryReusedByTheSameRowKey) {
  load("# S\n\n| name |\n|---|\n| ann |\n| bob |\n\n```text file=greet.txt\nhi {{name}}\n```\n"
       "```bash each_row\ncat greet.txt\n```\n");
  RowContext ann = row_of(1, 1);
  RowContext bob = row_of(1, 2);
  ASSERT_EQ(ann.key, "s:line3:1");
  fs::path first = prepared(1, &ann);
  fs::path rows = fs::path(section_dir("section:1")) / ".quorvalin-rows";
  // The row directory name is the row key with ":" turned into "_": "s:line3:1" becomes
  // "s_line3_1", under .quorvalin-rows in the section directory.
  EXPECT_EQ(first, rows / "s_line3_1");
  EXPECT_EQ(read(first / "greet.txt"), "hi ann\n");
  fs::path second = prepared(1, &bob);
  EXPECT_EQ(second, rows / "s_line3_2");
  EXPECT_EQ(read(second / "greet.txt"), "hi bob\n");

  // What a case of the row left stays for the next case of the same row.
  std::ofstream(first / "left") << "kept";
  EXPECT_EQ(prepared(1, &ann), first);
  EXPECT_EQ(read(first / "left"), "kept");
  // Row directories sit inside the section directory, so no further section entry and no row
  // tempdir are recorded.
  EXPECT_EQ(runner->section_dirs.size(), 1u);
  EXPECT_TRUE(runner->row_tempdirs.empty());
}

// With no fixture in the section, every row preparation gets a new empty directory directly under
// TMPDIR, even for the same row, kept in row_tempdirs until the runner is released.
TEST_F(Workdirs, RowsOutsideFixtureSectionsGetAFreshDirectoryPerCall) {
  load("# S\n\n| name |\n|---|\n| ann |\n\n```bash each_row\n```\n");
  RowContext ann = row_of(0, 1);
  fs::path first = prepared(0, &ann);
  fs::path second = prepared(0, &ann);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_TRUE(fs::is_empty(second));
  EXPECT_EQ(first.parent_path(), sandbox.tmp());
  EXPECT_EQ(runner->row_tempdirs.size(), 2u);
  // Releasing the runner is what removes both row tempdirs.
  runner.reset();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

// Table A (line 3) and table B (line 10) in one section, a row fixture of
// B's and a plain one, then blocks iterating A, B and neither.
const char* const TWO_TABLES =
    "# S\n\n| a |\n|---|\n| 1 |\n\n```bash each_row\n```\n\n| b |\n|---|\n| 2 |\n\n"
    "```text file=b.txt each_row\nb={{b}}\n```\n```text file=plain.txt\nplain\n```\n"
    "```bash each_row=S\n```\n```bash each_row\n```\n```bash\n```\n";

TEST_F(Workdirs, RowFixturesAreWrittenOnlyForRowsOfTheirTable) {
  load(TWO_TABLES);
  RowContext of_a = row_of(3, 1);
  RowContext of_b = row_of(4, 1);
  ASSERT_EQ(of_a.table, "s:line3");
  ASSERT_EQ(of_b.table, "s:line10");

  fs::path a = prepared(3, &of_a);
  EXPECT_EQ(read(a / "plain.txt"), "plain\n");
  EXPECT_FALSE(fs::exists(a / "b.txt"));
  fs::path b = prepared(4, &of_b);
  EXPECT_EQ(read(b / "plain.txt"), "plain\n");
  EXPECT_EQ(read(b / "b.txt"), "b=2\n");
  fs::path plain = prepared(5);
  EXPECT_EQ(read(plain / "plain.txt"), "plain\n");
  EXPECT_FALSE(fs::exists(plain / "b.txt"));
}

// The row preparation of the block below the fixture fails with the unknown table's name, while
// block 2, prepared without a row, succeeds.
TEST_F(Workdirs, RowFixtureOfAnUnknownTableFailsRowPreparationsBelowIt) {
  load("# S\n\n| a |\n|---|\n| 1 |\n\n```text file=x.txt each_row=Nope\n```\n"
       "```bash each_row\n```\n```bash\n```\n");
  RowContext row = row_of(1, 1);
  util::Expected<fs::path> failed = prepare(1, &row);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "unknown table \"Nope\"");
  EXPECT_TRUE(prepare(2).ok());
}

// The db context's cwd resolves {root} to the sandbox, so the block with context=db runs in ctx
// and the section's fixtures are written there, leaving the section directory empty; an unknown
// context name fails preparation.
TEST_F(Workdirs, ContextsWorkingDirectoryReceivesTheFixtures) {
  fs::create_directory("ctx");
  sandbox.write("quorvalin.toml", "[contexts.db]\ncwd = \"{root}/ctx\"\n");
  load("# S\n```text file=data.txt\nhello\n```\n"
       "```bash context=db\n```\n```bash context=nope\n```\n");
  EXPECT_EQ(prepared(1), sandbox.path() / "ctx");
  EXPECT_EQ(read(sandbox.path() / "ctx/data.txt"), "hello\n");
  EXPECT_TRUE(fs::is_empty(section_dir("section:1")));

  util::Expected<fs::path> unknown = prepare(2);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "No quorvalin context named \"nope\" in quorvalin");
}

// The first fixture escapes its section, and preparation stops before anything is written: neither
// escaped.txt beside the section directory nor the valid kept.txt exists.
TEST_F(Workdirs, RejectedFixturePathWritesNothing) {
  load("# S\n```text file=../escaped.txt\nx\n```\n```text file=kept.txt\n```\n```bash\n```\n");
  util::Expected<fs::path> failed = prepare(2);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), outside("\"../escaped.txt\""));
  EXPECT_FALSE(fs::exists(sandbox.tmp() / "escaped.txt"));
  EXPECT_TRUE(fs::is_empty(section_dir("section:1")));
}

TEST_F(Workdirs, FailuresNameThePathAndTheSystemsReason) {
  // A regular file where a directory is wanted, and a directory where a
  // file is: each one as a fixture written before the failing one.
  load("# A\n```text file=blocker\n```\n```text file=blocker/x.txt\n```\n```bash\n```\n"
       "# B\n```text file=sub/x\n```\n```text file=sub\n```\n```bash\n```\n"
       "# C\n\n| a |\n|---|\n| 1 |\n\n```text file=.quorvalin-rows\n```\n```bash each_row\n```\n");
  // In section A, blocker is already a regular file, so creating the directory blocker for
  // blocker/x.txt fails with EEXIST.
  util::Expected<fs::path> parent = prepare(2);
  ASSERT_FALSE(parent.ok());
  EXPECT_EQ(parent.error(), "failed to create fixture dir " + section_dir("section:1") +
                                "/blocker: " + text::os_error(EEXIST));

  // In section B, sub/x has made sub a directory, so writing the file sub fails with EISDIR; the
  // key 8 is the line of "# B".
  util::Expected<fs::path> target = prepare(5);
  ASSERT_FALSE(target.ok());
  EXPECT_EQ(target.error(), "failed to write fixture file " + section_dir("section:8") +
                                "/sub: " + text::os_error(EISDIR));

  util::Expected<fs::path> plain = prepare(7);  // writes .quorvalin-rows as a file
  ASSERT_TRUE(plain.ok()) << plain.error();
  RowContext row = row_of(7, 1);
  util::Expected<fs::path> rows = prepare(7, &row);
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error(), "failed to create row fixture dir " + section_dir("section:15") +
                              "/.quorvalin-rows/c_line17_1: " + text::os_error(ENOTDIR));
}

// A fixture with {{name}} but no row fails with exactly the error substitute_with_row gives for
// that text without a row, and the file is not written.
TEST_F(Workdirs, PlaceholderErrorOfAFixtureIsPassedOn) {
  load("# S\n```text file=a.txt\nhi {{name}}\n```\n```bash\n```\n");
  util::Expected<fs::path> failed = prepare(1);
  ASSERT_FALSE(failed.ok());
  util::Expected<std::string> direct =
      runner->named_runs.substitute_with_row("hi {{name}}\n", nullptr, runner->registry, ".", 30);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(failed.error(), direct.error());
  EXPECT_FALSE(fs::exists(section_dir("section:1") + "/a.txt"));
}

// Passed on, the name would end at the NUL and another file be written.
TEST_F(Workdirs, NameWithANulByteIsNotCutShort) {
  using namespace std::string_literals;
  // The quoted directive keeps the NUL inside its value; the s suffix makes a std::string of the
  // full length, since a char pointer would end at the first NUL.
  load("# A\n```text \"file=a\0b\"\n```\n```bash\n```\n"
       "# B\n```text \"file=c\0/d\"\n```\n```bash\n```\n"s);
  ASSERT_EQ(block(0).directives.at("file"), "a\0b"s);
  util::Expected<fs::path> file = prepare(1);
  ASSERT_FALSE(file.ok());
  // Both messages keep the NUL: the file a\0b fails with EINVAL, and for c\0/d the parent
  // directory c\0 is the one that fails.
  EXPECT_EQ(file.error(), "failed to write fixture file " + section_dir("section:1") + "/a\0b"s +
                              ": " + text::os_error(EINVAL));
  util::Expected<fs::path> dir = prepare(3);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "failed to create fixture dir " + section_dir("section:6") + "/c\0"s +
                             ": " + text::os_error(EINVAL));
  // Neither failure leaves any file behind.
  EXPECT_TRUE(fs::is_empty(section_dir("section:1")));
  EXPECT_TRUE(fs::is_empty(section_dir("section:6")));
}

// TMPDIR points at a missing directory only during the two preparations and is restored before any
// ASSERT, so a failing assertion cannot return with it still set.
TEST_F(Workdirs, TemporaryDirectoryFailuresSayWhichOne) {
  load("# S\n```text file=x\n```\n```bash\n```\n"
       "# T\n\n| a |\n|---|\n| 1 |\n\n```bash each_row\n```\n");
  RowContext row = row_of(2, 1);
  fs::path missing = sandbox.path() / "missing";
  setenv("TMPDIR", missing.c_str(), 1);
  util::Expected<fs::path> section = prepare(1);
  util::Expected<fs::path> fresh = prepare(2, &row);
  setenv("TMPDIR", sandbox.tmp().c_str(), 1);
  ASSERT_FALSE(section.ok());
  ASSERT_FALSE(fresh.ok());
  // Only a prefix is compared (rfind at position 0 gives 0 only then), since the test fixes the
  // name only up to "quorvalin-".
  std::string reason = text::os_error(ENOENT) + " at path " + missing.string() + "/quorvalin-";
  EXPECT_EQ(section.error().rfind("failed to create tempdir: " + reason, 0), 0u) << section.error();
  EXPECT_EQ(fresh.error().rfind("failed to create row tempdir: " + reason, 0), 0u) << fresh.error();
  // Failed creations leave nothing recorded for the runner to remove.
  EXPECT_TRUE(runner->section_dirs.empty());
  EXPECT_TRUE(runner->row_tempdirs.empty());
}

}  // namespace
