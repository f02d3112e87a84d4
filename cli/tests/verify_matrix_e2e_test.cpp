// End-to-end tests of `quorvalin verify-matrix`: usage, path checks, the
// reference filters, resolution inside the root and both report forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_binary.h"

namespace fs = std::filesystem;

namespace {

// Printed on standard output with status 0 whenever -h or --help comes before any error.
const std::string kUsage =
    "quorvalin verify-matrix - Verify proof-matrix file references resolve inside a repo.\n"
    "\n"
    "Usage:\n"
    "    quorvalin verify-matrix [OPTIONS] DESIGN --repo-root ROOT\n"
    "\n"
    "Arguments:\n"
    "    DESIGN               Markdown design file to inspect\n"
    "\n"
    "Options:\n"
    "    --repo-root ROOT     Repo root used to resolve backticked file references\n"
    "    --json               Emit structured JSON instead of human-readable lines\n"
    "    -h, --help           Show this help\n";

// Prepends the subcommand so tests list only its arguments. The path tests pass ws.base() as cwd,
// so relative words such as "repo" resolve inside the workspace.
e2e::RunOutput verify(std::vector<std::string> words, const std::string& cwd = "") {
  words.insert(words.begin(), "verify-matrix");
  e2e::RunOptions options;
  options.cwd = cwd;
  return e2e::run(words, options);
}

// Checks all three results, so a right status with a stray line on either stream still fails.
void expect_output(const e2e::RunOutput& got, const std::string& out, const std::string& err,
                   int status) {
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
  EXPECT_EQ(got.status, status);
}

// A temporary directory holding a repository "repo" beside which design
// documents and outside files are written; paths are canonical.
class Workspace {
 public:
  // base_ is canonical, so expected strings built from base() and root() match reports that print
  // canonical paths even when the temporary directory sits behind a link. The repository directory
  // exists from the start.
  Workspace() : base_(fs::canonical(dir_.path()).string()), root_(base_ + "/repo") {
    fs::create_directories(root_);
  }

  const std::string& base() const { return base_; }
  const std::string& root() const { return root_; }

  // Returns the absolute path, which tests pass as DESIGN and also expect verbatim in the JSON
  // "design".
  std::string write(const std::string& relative, const std::string& content) const {
    dir_.write(relative, content);
    return base_ + "/" + relative;
  }
  void mkdir(const std::string& relative) const { fs::create_directories(base_ + "/" + relative); }
  // The target is stored as given, so a relative target resolves against the link's own directory:
  // link("docs", "repo/inner") points at repo/docs.
  void link(const std::string& target, const std::string& relative) const {
    fs::create_symlink(target, base_ + "/" + relative);
  }

 private:
  // dir_ must stay declared before base_: members are initialised in declaration order, and base_
  // reads dir_.path().
  e2e::TempDir dir_;
  std::string base_;
  std::string root_;
};

// One argument list with the exact standard error it must give; standard output stays empty and
// the status is 2 for every row.
struct UsageCase {
  std::vector<std::string> words;
  std::string err;
};

// Words are handled left to right and the first error wins: with "a b -h" the second positional is
// rejected before -h is seen, and "--bogus -h" fails on --bogus. "--repo-root=x" is not an
// accepted spelling, and "-" and "--" count as unknown options, not paths. A missing design path
// is reported before a missing root.
TEST(VerifyMatrixUsage, ErrorsInOrder) {
  Workspace ws;
  std::string design = ws.write("d.md", "no tables\n");
  const std::vector<UsageCase> cases = {
      {{}, "Error: design path required\n"},
      {{design}, "Error: --repo-root is required\n"},
      {{"--repo-root", ws.root()}, "Error: design path required\n"},
      {{design, "--repo-root"}, "Error: --repo-root requires a value\n"},
      {{"a", "b", "-h"}, "Error: too many arguments\n"},
      {{"--bogus", "-h"}, "Error: unknown option: --bogus\n"},
      {{"--repo-root=x", design}, "Error: unknown option: --repo-root=x\n"},
      {{"-", design}, "Error: unknown option: -\n"},
      {{"--", design}, "Error: unknown option: --\n"},
      {{"a", "b", "--bogus"}, "Error: too many arguments\n"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    expect_output(verify(c.words), "", c.err, 2);
  }
}

// Help wins when it comes before the first error; in the last list "y" and "z" would be too many
// arguments, but they come after --help.
TEST(VerifyMatrixUsage, HelpBeforeAnyError) {
  for (std::vector<std::string> words : {std::vector<std::string>{"-h"},
                                        {"--help", "--bogus"},
                                        {"x", "--repo-root", "r", "--help", "y", "z"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    expect_output(verify(words), kUsage, "", 0);
  }
}

// The JSON report lists its keys in alphabetical order with two-space indents. references_checked
// is 0 here because the design file is empty.
TEST(VerifyMatrixUsage, RepoRootTakesTheNextWordWhateverItIs) {
  Workspace ws;
  std::string design = ws.write("d.md", "");
  // "--json" becomes the root path, so JSON stays off.
  expect_output(verify({design, "--repo-root", "--json"}), "",
                "Error: repo root not found: --json\n", 2);
  // Given twice, the later value counts; "--json" twice stays on.
  expect_output(verify({"--json", design, "--repo-root", "nope", "--json", "--repo-root", "",
                        "--repo-root", ws.root()}),
                "{\n  \"design\": \"" + design +
                    "\",\n  \"failure_count\": 0,\n  \"references_checked\": 0,\n"
                    "  \"repo_root\": \"" +
                    ws.root() + "\",\n  \"results\": [],\n  \"status\": \"pass\"\n}\n",
                "", 0);
}

// A directory is not a design file and a regular file is not a root. The design is checked first,
// so a missing pair names only missing.md. Messages keep the path as typed, with "./" and a
// trailing "/", and an empty path leaves nothing after the colon.
TEST(VerifyMatrixPaths, NotFoundMessagesShowThePathAsWritten) {
  Workspace ws;
  ws.write("d.md", "");
  ws.write("file", "");
  ws.mkdir("dir");
  const std::vector<UsageCase> cases = {
      {{"", "--repo-root", "repo"}, "Error: design file not found: \n"},
      {{"dir", "--repo-root", "repo"}, "Error: design file not found: dir\n"},
      {{"./missing.md", "--repo-root", "repo"}, "Error: design file not found: ./missing.md\n"},
      {{"missing.md", "--repo-root", "missing"}, "Error: design file not found: missing.md\n"},
      {{"d.md", "--repo-root", "file"}, "Error: repo root not found: file\n"},
      {{"d.md", "--repo-root", "./nope/"}, "Error: repo root not found: ./nope/\n"},
      {{"d.md", "--repo-root", ""}, "Error: repo root not found: \n"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    expect_output(verify(c.words, ws.base()), "", c.err, 2);
  }
}

// Bytes that are not UTF-8 make the read fail with status 2. The message names the canonical
// target bad.md, not ./alias.md as typed.
TEST(VerifyMatrixPaths, UnreadableDesignShowsCanonicalPath) {
  Workspace ws;
  ws.write("bad.md", "| `src/a.rs` |\n\xff\xfe\n");
  ws.link("bad.md", "alias.md");
  expect_output(verify({"./alias.md", "--repo-root", "repo"}, ws.base()), "",
                "Error: failed to read design file " + ws.base() +
                    "/bad.md: stream did not contain valid UTF-8\n",
                2);
}

// Both the design link and "root-link/." resolve to canonical forms, so the resolved path reads
// through repo, not root-link.
TEST(VerifyMatrixPaths, LinkedDesignAndRootAreReportedCanonical) {
  Workspace ws;
  ws.write("repo/src/a.rs", "");
  ws.write("d.md", "| `src/a.rs` |\n");
  ws.link("d.md", "d-link.md");
  ws.link("repo", "root-link");
  expect_output(verify({"d-link.md", "--repo-root", "root-link/."}, ws.base()),
                "OK line 1: src/a.rs -> " + ws.root() + "/src/a.rs\n", "", 0);
}

// One document exercising every rule that keeps or drops a code span; the
// report lists only the spans that are checked, in document order.
TEST(VerifyMatrixReferences, FilterRules) {
  Workspace ws;
  ws.write("repo/src/a.rs", "");
  ws.write("repo/docs/a.md", "");
  ws.write("repo/Makefile", "");
  const std::string doc =
      "# Design\n"                                                              // 1
      "\n"                                                                      // 2
      "| ref | note |\n"                                                        // 3
      "|-----|------|\n"                                                        // 4
      "| `src/a.rs` | `src/` |\n"                                               // 5
      "| `src` | `README.MD` `makefile` |\n"                                    // 6
      "| `Makefile` | `./Makefile` | `tools/Makefile` |\n"                      // 7
      "| `./docs/a.md` | `.plenk/x` | `tests/` |\n"                             // 8
      "| `npm test` | `http://x/a.md` | `${X}/a.md` | `a.md&&b.md` |\n"         // 9
      "| `a.md;b` | `a>b.md` | `a<b.md` | `$HOME/a.md` | `~/a.md` |\n"         // 10
      "| expected-missing `docs/new.md` | expected-missing: `docs/new.md` |\n"  // 11
      "| see expected-missing  `docs/g.md` `docs/g2.md` | not-expected-missing `docs/n.md` |\n"
      "| expected-missing | `docs/o.md` |\n"                                    // 13
      "| ` src/a.rs ` | `   ` | `` |\n"                                         // 14
      " | `docs/no1.md` |\n"                                                    // 15
      "| `docs/no2.md` | trailing\n"                                            // 16
      "| `docs/a.md` |  \t \xc2\xa0\n"                                          // 17
      "```\n"                                                                   // 18
      "| `docs/a.md` |\n"                                                       // 19
      "```\n"                                                                   // 20
      "| `a|b.md` |\n"                                                          // 21
      "| `uv.lock` `Cargo.toml` | `a.md` `a.md` |\n"                            // 22
      "||\n"                                                                    // 23
      "| `docs/a\xc2\xa0" "b.md` | `\xc2\xa0src/a.rs\xe3\x80\x80` | `docs/$x.md` |\n"
      "| `x.markdown` | `CLAUDE.md` | `pyproject.toml` | `rustfmt.toml` | `Cargo.lock` |\n"
      "| `/etc/hosts.txt` | `/anywhere/README.md` | `/usr/bin/env` | `/a/Makefile/` | `/` |\n"
      "| expected-missing `docs/p.md` | `x.MD` | `a.b/..` | `.md` |\n";          // 27
  // Matching is case-sensitive: Makefile is kept but makefile is dropped, and a.md is kept but
  // x.MD and README.MD are dropped. x.markdown, .md, a.b/.., ./Makefile and tools/Makefile are
  // dropped too, while uv.lock, Cargo.toml, CLAUDE.md and pyproject.toml are kept.
  std::string design = ws.write("d.md", doc);
  // A span directly after a free-standing expected-missing word in the same cell is dropped
  // (docs/new.md, docs/g.md, docs/p.md). One after "expected-missing:" is kept, as is a second
  // span after the marker, a span after a word that only ends in it, and a span whose marker sits
  // in another cell.
  const std::string r = ws.root();
  const std::string expected =
      "OK line 5: src/a.rs -> " + r + "/src/a.rs\n" +
      "OK line 5: src/ -> " + r + "/src\n" +
      "OK line 7: Makefile -> " + r + "/Makefile\n" +
      "OK line 8: ./docs/a.md -> " + r + "/docs/a.md\n" +
      "MISSING line 8: .plenk/x -> " + r + "/.plenk/x\n" +
      "MISSING line 8: tests/ -> " + r + "/tests\n" +
      "MISSING line 11: docs/new.md -> " + r + "/docs/new.md\n" +
      "MISSING line 12: docs/g2.md -> " + r + "/docs/g2.md\n" +
      "MISSING line 12: docs/n.md -> " + r + "/docs/n.md\n" +
      "MISSING line 13: docs/o.md -> " + r + "/docs/o.md\n" +
      "OK line 14: src/a.rs -> " + r + "/src/a.rs\n" +
      "OK line 17: docs/a.md -> " + r + "/docs/a.md\n" +
      "OK line 19: docs/a.md -> " + r + "/docs/a.md\n" +
      "MISSING line 22: uv.lock -> " + r + "/uv.lock\n" +
      "MISSING line 22: Cargo.toml -> " + r + "/Cargo.toml\n" +
      "MISSING line 22: a.md -> " + r + "/a.md\n" +
      "MISSING line 22: a.md -> " + r + "/a.md\n" +
      "OK line 24: src/a.rs -> " + r + "/src/a.rs\n" +
      "MISSING line 24: docs/$x.md -> " + r + "/docs/$x.md\n" +
      "MISSING line 25: CLAUDE.md -> " + r + "/CLAUDE.md\n" +
      "MISSING line 25: pyproject.toml -> " + r + "/pyproject.toml\n" +
      "MISSING line 25: rustfmt.toml -> " + r + "/rustfmt.toml\n" +
      "MISSING line 25: Cargo.lock -> " + r + "/Cargo.lock\n" +
      "INVALID line 26: /etc/hosts.txt -> /etc/hosts.txt\n" +
      "INVALID line 26: /anywhere/README.md -> /anywhere/README.md\n" +
      "INVALID line 26: /a/Makefile/ -> /a/Makefile\n";
  // Status 1 because at least one span is MISSING or INVALID.
  expect_output(verify({design, "--repo-root", r}), expected, "", 1);
}

// When every span is filtered out, line form prints nothing with status 0, while JSON still
// reports zero counts and status pass.
TEST(VerifyMatrixReferences, NoAcceptedReferences) {
  Workspace ws;
  std::string design = ws.write("d.md", "text\n| `src` | `npm test` |\n|---|\n");
  expect_output(verify({design, "--repo-root", ws.root()}), "", "", 0);
  expect_output(verify({"--json", design, "--repo-root", ws.root()}),
                "{\n"
                "  \"design\": \"" + design + "\",\n"
                "  \"failure_count\": 0,\n"
                "  \"references_checked\": 0,\n"
                "  \"repo_root\": \"" + ws.root() + "\",\n"
                "  \"results\": [],\n"
                "  \"status\": \"pass\"\n"
                "}\n",
                "", 0);
}

TEST(VerifyMatrixReferences, CrlfLinesAndLineNumbers) {
  Workspace ws;
  ws.write("repo/src/a.rs", "");
  // The last line has no LF, so its CR stays and counts as trailing space.
  std::string design =
      ws.write("d.md", "\r\n| a |\r\n\r\n| `src/a.rs` |\r\n| `docs/b.md` |\r");
  const std::string r = ws.root();
  expect_output(verify({design, "--repo-root", r}),
                "OK line 4: src/a.rs -> " + r + "/src/a.rs\n" +
                    "MISSING line 5: docs/b.md -> " + r + "/docs/b.md\n",
                "", 1);
}

// References that climb out with "..", escape through links, or name a
// sibling whose name merely starts like the root's.
TEST(VerifyMatrixResolution, StaysInsideTheRoot) {
  Workspace ws;
  ws.write("repo/docs/a.md", "");
  ws.write("outside/secret.md", "");
  ws.write("repo2/a.md", "");
  ws.link(ws.base() + "/outside", "repo/escape");
  ws.link("docs", "repo/inner");
  ws.link(ws.base() + "/outside/gone.md", "repo/dangling.md");
  ws.link("docs/gone.md", "repo/dangling-in.md");
  ws.link("../nowhere", "repo/ddir");
  ws.link("hop2", "repo/hop1");
  ws.link("../away.md", "repo/hop2");
  ws.link("loop.md", "repo/loop.md");
  const std::string b = ws.base();
  const std::string r = ws.root();
  // ".." is applied to the written path before the root check: nope/../x.md stays inside and is
  // only MISSING although nope does not exist. src/../../repo/docs/a.md is OK because it ends
  // inside. repo2 is INVALID although its name begins with repo, so containment is judged on whole
  // components.
  std::string design = ws.write(
      "d.md",
      "| `../outside.md` | `docs/../../x.md` | `nope/../../x.md` | `nope/../x.md` |\n"
      "| `escape/secret.md` | `escape/new.md` | `inner/a.md` | `inner/../docs/a.md` |\n"
      "| `../repo2/a.md` | `src/../../repo/docs/a.md` | `dangling.md` |\n"
      "| `dangling-in.md` | `ddir/x.md` | `hop1/x.md` | `hop1/../b.md` | `loop.md` |\n");
  // Links are followed, through a chain too (hop1 to hop2 to ../away.md) and to targets that do
  // not exist: escape/new.md and dangling.md are INVALID at their outside targets. A dangling link
  // inside the root, and loop.md pointing at itself, are MISSING under their own names.
  // hop1/../b.md resolves to r/b.md, not beside the link's target.
  const std::string expected =
      "INVALID line 1: ../outside.md -> " + b + "/outside.md\n" +
      "INVALID line 1: docs/../../x.md -> " + b + "/x.md\n" +
      "INVALID line 1: nope/../../x.md -> " + b + "/x.md\n" +
      "MISSING line 1: nope/../x.md -> " + r + "/x.md\n" +
      "INVALID line 2: escape/secret.md -> " + b + "/outside/secret.md\n" +
      "INVALID line 2: escape/new.md -> " + b + "/outside/new.md\n" +
      "OK line 2: inner/a.md -> " + r + "/docs/a.md\n" +
      "OK line 2: inner/../docs/a.md -> " + r + "/docs/a.md\n" +
      "INVALID line 3: ../repo2/a.md -> " + b + "/repo2/a.md\n" +
      "OK line 3: src/../../repo/docs/a.md -> " + r + "/docs/a.md\n" +
      "INVALID line 3: dangling.md -> " + b + "/outside/gone.md\n" +
      "MISSING line 4: dangling-in.md -> " + r + "/dangling-in.md\n" +
      "INVALID line 4: ddir/x.md -> " + b + "/nowhere/x.md\n" +
      "INVALID line 4: hop1/x.md -> " + b + "/away.md/x.md\n" +
      "MISSING line 4: hop1/../b.md -> " + r + "/b.md\n" +
      "MISSING line 4: loop.md -> " + r + "/loop.md\n";
  expect_output(verify({design, "--repo-root", r}), expected, "", 1);
}

// Strings are escaped in JSON; in line form a resolved path is written as it
// is, so a name holding an LF spans two lines, and invalid bytes are U+FFFD.
TEST(VerifyMatrixReport, JsonAndLinesByteForByte) {
  // The LF name and the non-UTF-8 name are reached through links, so the design document itself
  // stays valid UTF-8.
  Workspace ws;
  ws.write("repo/docs/we\nird.md", "");
  ws.write("repo/docs/\xff.md", "");
  ws.link("we\nird.md", "repo/docs/nl.md");
  ws.link("\xff.md", "repo/docs/bad.md");
  std::string design = ws.write("d.md",
                                "| ok | missing |\n"
                                "| --- | --- |\n"
                                "| `docs/nl.md` | `docs/a\"b\\c.md` |\n"
                                "| `docs/bad.md` | `docs/\xc3\xa9\x7f.md` |\n");
  const std::string r = ws.root();
  expect_output(verify({design, "--repo-root", r}),
                "OK line 3: docs/nl.md -> " + r + "/docs/we\nird.md\n" +
                    "MISSING line 3: docs/a\"b\\c.md -> " + r + "/docs/a\"b\\c.md\n" +
                    "OK line 4: docs/bad.md -> " + r + "/docs/\xef\xbf\xbd.md\n" +
                    "MISSING line 4: docs/\xc3\xa9\x7f.md -> " + r + "/docs/\xc3\xa9\x7f.md\n",
                "", 1);
  // failure_count counts the two MISSING results and references_checked all four. In JSON a quote
  // and a backslash are escaped and an LF becomes \n, while non-ASCII UTF-8 and the 0x7f byte are
  // written unescaped.
  const std::string json =
      "{\n"
      "  \"design\": \"" + design + "\",\n"
      "  \"failure_count\": 2,\n"
      "  \"references_checked\": 4,\n"
      "  \"repo_root\": \"" + r + "\",\n"
      "  \"results\": [\n"
      "    {\n"
      "      \"line\": 3,\n"
      "      \"reference\": \"docs/nl.md\",\n"
      "      \"resolved_path\": \"" + r + "/docs/we\\nird.md\",\n"
      "      \"status\": \"ok\"\n"
      "    },\n"
      "    {\n"
      "      \"line\": 3,\n"
      "      \"reference\": \"docs/a\\\"b\\\\c.md\",\n"
      "      \"resolved_path\": \"" + r + "/docs/a\\\"b\\\\c.md\",\n"
      "      \"status\": \"missing\"\n"
      "    },\n"
      "    {\n"
      "      \"line\": 4,\n"
      "      \"reference\": \"docs/bad.md\",\n"
      "      \"resolved_path\": \"" + r + "/docs/\xef\xbf\xbd.md\",\n"
      "      \"status\": \"ok\"\n"
      "    },\n"
      "    {\n"
      "      \"line\": 4,\n"
      "      \"reference\": \"docs/\xc3\xa9\x7f.md\",\n"
      "      \"resolved_path\": \"" + r + "/docs/\xc3\xa9\x7f.md\",\n"
      "      \"status\": \"missing\"\n"
      "    }\n"
      "  ],\n"
      "  \"status\": \"fail\"\n"
      "}\n";
  expect_output(verify({"--json", design, "--repo-root", r}), json, "", 1);
}

// --json may also follow the root. Status is 0 only when every result is OK, and the JSON then
// ends with status pass.
TEST(VerifyMatrixReport, AllOkExitsZeroInBothForms) {
  Workspace ws;
  ws.write("repo/src/a.rs", "");
  std::string design = ws.write("d.md", "| `src/a.rs` |\n");
  const std::string r = ws.root();
  expect_output(verify({design, "--repo-root", r}), "OK line 1: src/a.rs -> " + r + "/src/a.rs\n",
                "", 0);
  e2e::RunOutput json = verify({design, "--repo-root", r, "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"status\": \"pass\"\n}\n"), std::string::npos) << json.out;
}

// A report that cannot be written is a failure, not a pass.
TEST(VerifyMatrixReport, UnwritableOutputFails) {
  // Every write to /dev/full fails with ENOSPC, so the report itself cannot be written; the test
  // skips where the device is absent.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Workspace ws;
  std::string design = ws.write("d.md", "no tables\n");
  std::string err_path = ws.base() + "/err";
  // Runs through the shell to redirect standard output to /dev/full. Paths are single-quoted, and
  // standard error goes to a file for comparison.
  std::string command = std::string("'") + QUORVALIN_BIN + "' verify-matrix --json '" + design +
                        "' --repo-root '" + ws.root() + "' >/dev/full 2>'" + err_path + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A design without tables would pass; the failed write alone turns the status to 1.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err_path);
  std::stringstream err;
  err << in.rdbuf();
  EXPECT_EQ(err.str(),
            "Error: failed to write verify-matrix result: No space left on device (os error 28)\n");
}

}  // namespace
