// The test command's run driver through the built program: the path
// notices, the order of suites, documents, hooks and cases, every row of
// the failure table with its counting, "-x", "-v" and "-q", and the summary.
#include <string>

#include <gtest/gtest.h>

#include "doc_workspace.h"

namespace {

using e2e::doc;
using Case = e2e::DocCase;

// Fixture for the Case tables below. A case gives its workspace files, or doc(...) for a single
// doc.md, then the expected standard output, standard error and exit status, the arguments after
// the test command, and optionally files whose content must match once the run ends.
class Driver : public testing::TestWithParam<Case> {};

TEST_P(Driver, LinesStatusAndFiles) { e2e::check(GetParam()); }

const std::string PASS_BLOCK = "```bash\necho a | quorvalin a\n```\n";
const std::string FAIL_BLOCK = "```bash\necho a | quorvalin -q b\n```\n";

// Every hook appends its name to the file "log" of the workspace.
std::string logging_config(const std::string& where) {
  // The cases pass "{root}", and the log then turns up as the workspace's own "log", so the path
  // is expanded before the hook runs. File setup also echoes {cwd}, which the prose-only case
  // expects as ".".
  std::string log = " >> " + where + "/log";
  return "[suite]\nsetup = \"echo suite-setup" + log + "\"\nteardown = \"echo suite-teardown" +
         log + "\"\n[file]\nsetup = \"echo file-setup {cwd}" + log +
         "\"\nteardown = \"echo file-teardown" + log + "\"\n";
}

// A suite whose only hook exits 1 when the suite ends; the teardown counting cases use it.
const std::string SUITE_TEARDOWN_FAILS = "[suite]\nteardown = \"exit 1\"\n";

// Each missing path gets its own notice, in argument order, and makes the status 1; -q hides the
// notices but keeps the status. A directory without markdown ends with status 0. A file named
// twice runs twice. An unreadable document counts one failure without stopping the others. Suite
// and file hooks run even for a document with no cases.
INSTANTIATE_TEST_SUITE_P(
    Start, Driver,
    testing::Values(
        Case{"missing_paths_in_order",
             doc(PASS_BLOCK), "", "Path not found: missing1\nPath not found: missing2\n", 1,
             {"doc.md", "missing1", "missing2"}},
        Case{"missing_paths_quiet", doc(PASS_BLOCK), "", "", 1, {"-q", "doc.md", "missing"}},
        Case{"no_markdown_file", {{"sub/notes.txt", "x"}}, "", "No markdown files found\n", 0,
             {"sub"}},
        Case{"no_markdown_file_quiet", {{"sub/notes.txt", "x"}}, "", "", 0, {"-q", "sub"}},
        Case{"prose_only_still_runs_hooks",
             {{"doc.md", "# Title\n\nJust prose.\n"}, {"quorvalin.toml", logging_config("{root}")}},
             "no tests\n", "", 0, {"doc.md"},
             {{"log", "suite-setup\nfile-setup .\nfile-teardown\nsuite-teardown\n"}}},
        Case{"same_file_under_two_paths", doc(PASS_BLOCK),
             "PASS unnamed (line 1) [bash]\nPASS unnamed (line 1) [bash]\n2 passed\n", "", 0,
             {"-v", ".", "doc.md"}},
        Case{"unreadable_document", {{"bad.md", "\xff\n"}, {"good.md", PASS_BLOCK}},
             "1 passed, 1 failed\n",
             "FAIL bad.md: failed to read bad.md: stream did not contain valid UTF-8\n", 1,
             {"bad.md", "good.md"}}));

// Suite hooks wrap all documents of the suite once, and file hooks wrap each document. Suites are
// set up one before two although the arguments name two first, and are torn down in reverse. The
// summary drops zero counts. "--lang bash" keeps console and text blocks next to bash and drops
// only python. With -v and -q together the PASS lines stay while the summary goes.
INSTANTIATE_TEST_SUITE_P(
    Order, Driver,
    testing::Values(
        Case{"one_suite_for_two_documents",
             {{"a.md", "```bash\necho case-a >> log; echo a | quorvalin a\n```\n"},
              {"b.md", "```bash\necho case-b >> log; echo b | quorvalin b\n```\n"},
              {"quorvalin.toml", logging_config("{root}")}},
             "2 passed\n", "", 0, {"."},
             {{"log",
               "suite-setup\nfile-setup .\ncase-a\nfile-teardown\nfile-setup .\ncase-b\n"
               "file-teardown\nsuite-teardown\n"}}},
        Case{"suites_torn_down_in_reverse",
             {{"one/a.md", "# A\n"},
              {"two/b.md", "# B\n"},
              {"one/quorvalin.toml", "[suite]\nsetup = \"echo one-up >> ../log\"\n"
                                     "teardown = \"echo one-down >> ../log\"\n"},
              {"two/quorvalin.toml", "[suite]\nsetup = \"echo two-up >> ../log\"\n"
                                     "teardown = \"echo two-down >> ../log\"\n"}},
             "no tests\n", "", 0, {"two", "one"},
             {{"log", "one-up\ntwo-up\ntwo-down\none-down\n"}}},
        Case{"summary_leaves_out_zero_counts",
             doc(PASS_BLOCK + PASS_BLOCK + "```bash xfail\necho a | quorvalin a\n```\n"),
             "2 passed, 1 xpassed\n", "", 0, {"doc.md"}},
        Case{"language_filter_bash_keeps_every_kind",
             doc("```console quorvalin\n$ echo x\nx\n```\n```bash run id=r\necho r\n```\n"
                 "```text expect=r\nr\n```\n```python\nprint(1)\n```\n"),
             "PASS unnamed (line 1) [console]\nPASS unnamed (line 5) [bash]\n"
             "PASS unnamed (line 8) [text]\n3 passed\n",
             "", 0, {"-v", "--lang", "bash", "doc.md"}},
        Case{"verbose_and_quiet", doc(PASS_BLOCK + FAIL_BLOCK), "PASS unnamed (line 1) [bash]\n",
             "", 1, {"-v", "-q", "doc.md"}}));

INSTANTIATE_TEST_SUITE_P(
    Failures, Driver,
    testing::Values(
        Case{"suite_setup_failure_stops_the_run",
             {{"a/a.md", PASS_BLOCK},
              {"a/quorvalin.toml", "[suite]\nteardown = \"echo a-down >> ../log\"\n"},
              {"b/b.md", PASS_BLOCK},
              {"b/quorvalin.toml", "[suite]\nsetup = \"echo nope; exit 3\"\n"},
              {"c.md", PASS_BLOCK}},
             "1 passed, 1 failed\n", "FAIL b/b.md: suite setup command failed\nnope\n\n", 1,
             {"a/a.md", "b/b.md", "c.md"}, {{"log", "a-down\n"}}},
        Case{"file_setup_failure_stops_the_run",
             {{"a.md", PASS_BLOCK},
              {"b.md", PASS_BLOCK},
              {"quorvalin.toml", "[file]\nsetup = \"exit 2\"\nteardown = \"echo down >> log\"\n"}},
             "1 failed\n", "FAIL a.md: file setup command failed\n\n", 1, {"a.md", "b.md"},
             {{"log", "down\n"}}},
        Case{"fixture_block_with_run",
             doc(PASS_BLOCK + "\n```text file=a.txt run\nx\n```\n"), "1 failed\n",
             "FAIL doc.md: file blocks cannot also use run= (line 5)\n", 1, {"doc.md"}},
        Case{"fixture_block_names_the_first_key",
             doc("```text file=a.txt output expect=r\nx\n```\n"), "1 failed\n",
             "FAIL doc.md: file blocks cannot also use expect= (line 1)\n", 1, {"doc.md"}},
        Case{"fixture_block_without_path", doc("```text file=\" \"\nx\n```\n" + PASS_BLOCK),
             "1 failed\n", "FAIL doc.md: file directive requires a relative path (line 1)\n", 1,
             {"doc.md"}},
        Case{"each_row_without_table", doc(PASS_BLOCK + "```bash each_row\necho\n```\n"),
             "1 failed\n", "FAIL doc.md: each_row directive requires a preceding table\n", 1,
             {"doc.md"}},
        Case{"failing_case_does_not_stop_without_x",
             {{"a.md", FAIL_BLOCK + PASS_BLOCK}, {"b.md", PASS_BLOCK}}, "2 passed, 1 failed\n",
             "FAIL unnamed (line 1) [bash]: bash block exited 1\n\n", 1, {"a.md", "b.md"}},
        Case{"fail_fast_ends_document_and_run",
             {{"a.md", FAIL_BLOCK + PASS_BLOCK},
              {"b.md", PASS_BLOCK},
              {"quorvalin.toml", "[file]\nteardown = \"echo down >> log\"\n"}},
             "1 failed\n", "FAIL unnamed (line 1) [bash]: bash block exited 1\n\n", 1,
             {"-x", "-v", "a.md", "b.md"}, {{"log", "down\n"}}},
        Case{"fail_fast_on_a_document_failure",
             {{"a.md", "```bash each_row\necho\n```\n"}, {"b.md", PASS_BLOCK}}, "1 failed\n",
             "FAIL a.md: each_row directive requires a preceding table\n", 1,
             {"-x", "a.md", "b.md"}}));

// The TOML reader words its own errors; the message is pinned down to the
// part that is the runner's.
TEST(Driver, ConfigThatDoesNotParseFailsItsDocuments) {
  e2e::Workspace workspace;
  workspace.write("bad/x.md", PASS_BLOCK);
  workspace.write("bad/quorvalin.toml", "x = \n");
  workspace.write("good.md", PASS_BLOCK);
  e2e::RunOutput result = workspace.test({"bad/x.md", "good.md"});
  const std::string prefix = "FAIL bad/x.md: failed to parse config bad/quorvalin.toml: ";
  EXPECT_EQ(result.err.substr(0, prefix.size()), prefix);
  // The first newline must not be the last character, so the reader's own text runs over more than
  // one line.
  EXPECT_NE(result.err.find('\n'), result.err.size() - 1) << "spans several lines";
  // The config failure counts once, for bad/x.md, while good.md outside that directory still
  // passes.
  EXPECT_EQ(result.out, "1 passed, 1 failed\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(workspace.leftovers().empty());
}

// A context planned twice but used once stays live to the end of the
// document, where its teardown fails.
const std::string LIVE_CONTEXT =
    "```bash context=db\necho a | quorvalin a\n```\n```bash context=db skip\n```\n";
const std::string DB_TEARDOWN_FAILS = "[contexts.db]\nteardown = \"exit 4\"\n";
// Teardown failure lines name the document followed by "context teardown" or "teardown", and end
// with an empty line like case failures.
const std::string CONTEXT_LINE =
    "FAIL doc.md context teardown: context \"db\" teardown command failed\n\n";

// A failing teardown adds a failure only when nothing before it has failed: the context teardown
// counts after a passing case but not after FAIL_BLOCK. The file teardown is not counted after a
// failed context teardown. The message is printed either way. Two failing suite teardowns count
// two, but a suite teardown is not counted after a failed case in its suite.
INSTANTIATE_TEST_SUITE_P(
    Teardowns, Driver,
    testing::Values(
        Case{"context_teardown_counts_once",
             {{"doc.md", LIVE_CONTEXT}, {"quorvalin.toml", DB_TEARDOWN_FAILS}},
             "1 passed, 1 failed, 1 skipped\n", CONTEXT_LINE, 1, {"doc.md"}},
        Case{"context_teardown_after_a_failed_case_is_not_counted",
             {{"doc.md", LIVE_CONTEXT + FAIL_BLOCK}, {"quorvalin.toml", DB_TEARDOWN_FAILS}},
             "1 passed, 1 failed, 1 skipped\n",
             "FAIL unnamed (line 6) [bash]: bash block exited 1\n\n" + CONTEXT_LINE, 1,
             {"doc.md"}},
        Case{"file_teardown_after_a_context_teardown_is_not_counted",
             {{"doc.md", LIVE_CONTEXT},
              {"quorvalin.toml", DB_TEARDOWN_FAILS + "[file]\nteardown = \"exit 5\"\n"}},
             "1 passed, 1 failed, 1 skipped\n",
             CONTEXT_LINE + "FAIL doc.md teardown: file teardown command failed\n\n", 1,
             {"doc.md"}},
        Case{"file_teardown_counts", {{"doc.md", PASS_BLOCK}, {"quorvalin.toml", "[file]\nteardown = \"exit 5\"\n"}},
             "1 passed, 1 failed\n", "FAIL doc.md teardown: file teardown command failed\n\n", 1,
             {"doc.md"}},
        Case{"two_failing_suite_teardowns_count_two",
             {{"one/a.md", "# A\n"},
              {"two/b.md", "# B\n"},
              {"one/quorvalin.toml", SUITE_TEARDOWN_FAILS},
              {"two/quorvalin.toml", SUITE_TEARDOWN_FAILS}},
             "2 failed\n",
             "FAIL suite teardown: suite teardown command failed\n\n"
             "FAIL suite teardown: suite teardown command failed\n\n",
             1, {"one", "two"}},
        Case{"suite_teardown_after_a_failure_is_not_counted",
             {{"one/a.md", FAIL_BLOCK}, {"one/quorvalin.toml", SUITE_TEARDOWN_FAILS}}, "1 failed\n",
             "FAIL unnamed (line 1) [bash]: bash block exited 1\n\n"
             "FAIL suite teardown: suite teardown command failed\n\n",
             1, {"one"}}));

}  // namespace
