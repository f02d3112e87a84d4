// The test command's cases through the built program: each kind (plain
// bash with a piped check, console transcript, named run, output block,
// skip) and each row of the outcome table, byte for byte on both streams.
#include <string>

#include <gtest/gtest.h>

#include "doc_workspace.h"

namespace {

using e2e::doc;
using Case = e2e::DocCase;

// The parameters are DocCase values, run by default with the words "-v doc.md".
class Cases : public testing::TestWithParam<Case> {};

// check writes the files, runs the test command, and compares stdout, stderr, status and the files
// left afterwards. It also requires an empty TMPDIR.
TEST_P(Cases, LinesAndStatus) { e2e::check(GetParam()); }

const std::string STRICT_LINE =
    "FAIL unnamed (line 1) [bash]: XPASS \u2014 block marked xfail strict passed unexpectedly";

// A bash block runs only when it holds "| quorvalin" outside a comment. The match is textual, so a
// pipe inside quotes counts. Passes and skips go to stdout and failures to stderr, followed by the
// block's captured output. The summary line is always on stdout. A passing check does not end the
// block, so the final exit 3 still fails it. skip= skips whatever its value. With each_row, every
// table row fills {{name}} with or without spaces, and the label column names each case.
INSTANTIATE_TEST_SUITE_P(
    Bash, Cases,
    testing::Values(
        Case{"piped_check_passes", doc("# Echo\n\n```bash\necho hi | quorvalin hi\n```\n"),
             "PASS Echo (line 3) [bash]\n1 passed\n", "", 0},
        Case{"no_pipe_is_skipped_unrun", doc("```bash\nfalse\n```\n"),
             "SKIP unnamed (line 1) [bash]\n1 skipped\n", "", 0},
        Case{"pipe_after_comment_does_not_count", doc("```bash\nfalse # | quorvalin x\n```\n"),
             "SKIP unnamed (line 1) [bash]\n1 skipped\n", "", 0},
        Case{"pipe_in_quotes_counts", doc("```sh\necho \"a | quorvalin b\"\n```\n"),
             "PASS unnamed (line 1) [bash]\n1 passed\n", "", 0},
        Case{"failing_check",
             doc("```bash\necho out\necho hi | quorvalin -q ho\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [bash]: bash block exited 1\nout\n\n", 1},
        Case{"whole_block_runs", doc("```bash\necho a | quorvalin a\necho err >&2\nexit 3\n```\n"),
             "1 failed\n", "FAIL unnamed (line 1) [bash]: bash block exited 3\nerr\n\n", 1},
        Case{"timeout", doc("```bash timeout=1\nsleep 5\necho a | quorvalin a\n```\n"),
             "1 failed\n", "FAIL unnamed (line 1) [bash]: bash block timed out after 1 seconds\n",
             1},
        Case{"skip_whatever_its_value", doc("```bash skip=false\necho a | quorvalin b\n```\n"),
             "SKIP unnamed (line 1) [bash]\n1 skipped\n", "", 0},
        Case{"row_cells_in_the_script",
             doc("# Greet\n\n| name | label |\n|---|---|\n| ann | small |\n| bob | large |\n\n"
                 "```bash each_row\necho {{name}} | quorvalin {{ name }}\n```\n"),
             "PASS Greet (line 8) [bash] [small]\nPASS Greet (line 8) [bash] [large]\n2 passed\n",
             "", 0}));

// Each "$ " line is a command, and the lines after it are the expected output. By default that
// output need only be contained ("ell" in "hello"); with equals it must match in full, and a diff
// is shown. Every command gets a new shell, so X is empty. exit=2 applies to every command, so
// `true` fails. The stream directive is checked before any command runs: the bash block finds no
// "ran" file, and "STDERR" is refused by case. Rows only name the cases row-1 and row-2; {{n}} is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Console, Cases,
    testing::Values(
        Case{"transcript_passes", doc("```console quorvalin\n$ echo hi\nhi\n$ echo two\ntwo\n```\n"),
             "PASS unnamed (line 1) [console]\n1 passed\n", "", 0},
        Case{"containment_by_default", doc("```console quorvalin\n$ echo hello\nell\n```\n"),
             "PASS unnamed (line 1) [console]\n1 passed\n", "", 0},
        Case{"equals_wants_the_whole_text",
             doc("```console quorvalin equals\n$ echo hello\nell\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [console]: --- expected\n+++ actual\n@@ -1 +1 @@\n-ell\n"
             "\\ No newline at end of file\n+hello\n\\ No newline at end of file\n\n",
             1},
        Case{"text_before_first_command", doc("```console quorvalin\nhello\n$ echo hi\n```\n"),
             "1 failed\n",
             "FAIL unnamed (line 1) [console]: console quorvalin blocks must start commands with "
             "`$ `\n",
             1},
        Case{"no_command", doc("```console quorvalin\n\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [console]: console quorvalin blocks require at least one "
             "`$ command` line\n",
             1},
        Case{"each_command_in_a_new_shell", doc("```console quorvalin\n$ X=1\n$ echo \"[$X]\"\n[1]\n```\n"),
             "1 failed\n",
             "FAIL unnamed (line 1) [console]: Expected substring not found: \"[1]\"\n"
             "Actual: \"[]\\n\"\n",
             1},
        Case{"exit_status_of_every_command",
             doc("```console quorvalin exit=2\n$ exit 2\n$ true\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [console]: console command expected exit 2, actual exit 0, "
             "selected stream stdout: true\n",
             1},
        Case{"stderr_stream", doc("```console quorvalin stream=stderr\n$ echo oops >&2\noops\n```\n"),
             "PASS unnamed (line 1) [console]\n1 passed\n", "", 0},
        Case{"stream_checked_before_any_command",
             doc("```console quorvalin stream=STDERR\n$ touch ran\n```\n```bash\n"
                 "test ! -e ran && echo ok | quorvalin ok\n```\n"),
             "PASS unnamed (line 4) [bash]\n1 passed, 1 failed\n",
             "FAIL unnamed (line 1) [console]: stream directive must be stdout or stderr, got "
             "\"STDERR\"\n",
             1},
        Case{"timeout", doc("```console quorvalin timeout=0\n$ sleep 2\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [console]: console command timed out after 0 seconds\n", 1},
        Case{"blank_lines_check_only_the_status",
             doc("```console quorvalin\n$ echo anything\n\n\n$ true\n```\n"),
             "PASS unnamed (line 1) [console]\n1 passed\n", "", 0},
        Case{"rows_name_cases_but_give_no_data",
             doc("| n |\n|---|\n| 1 |\n| 2 |\n\n```console quorvalin each_row\n$ echo ok\nok\n```\n"
                 "```console quorvalin each_row\n$ echo {{n}}\n```\n"),
             "PASS unnamed (line 6) [console] [row-1]\nPASS unnamed (line 6) [console] [row-2]\n"
             "2 passed, 2 failed\n",
             "FAIL unnamed (line 10) [console] [row-1]: template {{n}} must reference run.field\n"
             "FAIL unnamed (line 10) [console] [row-2]: template {{n}} must reference run.field\n",
             1}));

// A run block needs id=, and an output block needs expect= naming a known run. A passing run
// executes once for its own case and both output blocks (expect= and for=), so runs.log holds one
// line. A failed run executes again for its output block, giving two lines, and each fails. Output
// rows need a run with each_row over the same table. The tables are named by section and line,
// e.g. a:line3 against b:line13. Row cells fill {{n}} in both blocks, and stream=stderr selects
// the run's stderr.
INSTANTIATE_TEST_SUITE_P(
    Runs, Cases,
    testing::Values(
        Case{"run_without_id", doc("```bash run\necho x\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [bash]: run blocks require id=<name>\n", 1},
        Case{"output_without_target", doc("```text output\nx\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [text]: output blocks require expect=<run-id>\n", 1},
        Case{"output_of_unknown_run", doc("```text expect=nosuch\nx\n```\n"), "1 failed\n",
             "FAIL unnamed (line 1) [text]: unknown run id \"nosuch\"\n", 1},
        Case{"run_once_for_its_case_and_outputs",
             doc("# Build\n\n```bash run id=build\necho x >> runs.log\necho built-ok\n```\n\n"
                 "```text expect=build\n\nbuilt-ok\n\n```\n\n```text for=build equals\nbuilt-ok\n```\n\n"
                 "```bash\nwc -l < runs.log | quorvalin 1\n```\n"),
             "PASS Build (line 3) [bash]\nPASS Build (line 8) [text]\nPASS Build (line 14) [text]\n"
             "PASS Build (line 18) [bash]\n4 passed\n",
             "", 0},
        Case{"failed_run_runs_again_for_its_output",
             doc("```bash run id=build\necho x >> runs.log\nexit 3\n```\n```text expect=build\nx\n```\n"
                 "```bash\nwc -l < runs.log | quorvalin 2\n```\n"),
             "PASS unnamed (line 8) [bash]\n1 passed, 2 failed\n",
             "FAIL unnamed (line 1) [bash]: run \"build\" expected exit 0, actual exit 3, selected "
             "stream stdout\n"
             "FAIL unnamed (line 5) [text]: run \"build\" expected exit 0, actual exit 3, selected "
             "stream stdout\n",
             1},
        Case{"output_row_needs_run_rows",
             doc("| n |\n|---|\n| 1 |\n\n```bash run id=r\necho x\n```\n```text expect=r each_row\nx\n```\n"),
             "PASS unnamed (line 5) [bash]\n1 passed, 1 failed\n",
             "FAIL unnamed (line 8) [text] [row-1]: expect=r each_row requires matching run each_row\n",
             1},
        Case{"output_rows_of_another_table",
             doc("# A\n\n| n |\n|---|\n| 1 |\n\n```bash run id=r each_row\necho x\n```\n\n"
                 "# B\n\n| m |\n|---|\n| 2 |\n\n```text expect=r each_row\nx\n```\n"),
             "PASS A (line 7) [bash] [row-1]\n1 passed, 1 failed\n",
             "FAIL B (line 17) [text] [row-1]: expect=r table does not match run table: expected "
             "a:line3, got b:line13\n",
             1},
        Case{"output_rows_share_the_run_rows",
             doc("| n |\n|---|\n| 1 |\n| 2 |\n\n```bash run id=r each_row\necho value-{{n}}\n```\n"
                 "```text expect=r each_row\nvalue-{{n}}\n```\n"),
             "PASS unnamed (line 6) [bash] [row-1]\nPASS unnamed (line 6) [bash] [row-2]\n"
             "PASS unnamed (line 9) [text] [row-1]\nPASS unnamed (line 9) [text] [row-2]\n4 passed\n",
             "", 0},
        Case{"output_block_chooses_the_stream",
             doc("```bash run id=r\necho to-out\necho to-err >&2\n```\n"
                 "```text expect=r stream=stderr\nto-err\n```\n"),
             "PASS unnamed (line 1) [bash]\nPASS unnamed (line 5) [text]\n2 passed\n", "", 0}));

// The xfail reason is shown in parentheses. A passing non-strict xfail is an XPASS with status 0,
// while a strict one fails. A block with no check is still skipped. The teardown commands come
// from quorvalin.toml. A failing teardown turns a passing case into a failure that shows the
// teardown output "gone". After a failing case, the teardown failure is a second FAIL line tagged
// "teardown", yet only one failure is counted. After an xfail, the same teardown failure counts as
// its own failure next to the xfail.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Cases,
    testing::Values(
        Case{"xfail_failing", doc("```bash xfail=flaky\necho a | quorvalin -q b\n```\n"),
             "XFAIL unnamed (line 1) [bash] (flaky)\n1 xfailed\n", "", 0},
        Case{"xfail_passing", doc("```bash xfail\necho a | quorvalin a\n```\n"),
             "XPASS unnamed (line 1) [bash]\n1 xpassed\n", "", 0},
        Case{"xfail_strict_passing", doc("```bash xfail strict\necho a | quorvalin a\n```\n"),
             "1 failed\n", STRICT_LINE + "\n", 1},
        Case{"xfail_strict_failing", doc("```bash xfail strict\necho a | quorvalin -q b\n```\n"),
             "XFAIL unnamed (line 1) [bash]\n1 xfailed\n", "", 0},
        Case{"xfail_skipped", doc("```bash xfail\nfalse\n```\n"),
             "SKIP unnamed (line 1) [bash]\n1 skipped\n", "", 0},
        Case{"passing_case_with_failing_teardown",
             {{"doc.md", "```bash context=db\necho a | quorvalin a\n```\n"},
              {"quorvalin.toml", "[contexts.db]\nteardown = [\"echo gone; exit 4\"]\n"}},
             "1 failed\n",
             "FAIL unnamed (line 1) [bash]: context \"db\" teardown command failed\ngone\n\n", 1},
        Case{"failing_case_with_failing_teardown",
             {{"doc.md", "```bash context=db\necho a | quorvalin -q b\n```\n"},
              {"quorvalin.toml", "[contexts.db]\nteardown = [\"exit 4\"]\n"}},
             "1 failed\n",
             "FAIL unnamed (line 1) [bash]: bash block exited 1\n\n"
             "FAIL unnamed (line 1) [bash] teardown: context \"db\" teardown command failed\n\n",
             1},
        Case{"xfail_with_failing_teardown",
             {{"doc.md", "```bash context=db xfail\necho a | quorvalin -q b\n```\n"},
              {"quorvalin.toml", "[contexts.db]\nteardown = [\"exit 4\"]\n"}},
             "XFAIL unnamed (line 1) [bash]\n1 failed, 1 xfailed\n",
             "FAIL unnamed (line 1) [bash] teardown: context \"db\" teardown command failed\n\n",
             1}));

}  // namespace
