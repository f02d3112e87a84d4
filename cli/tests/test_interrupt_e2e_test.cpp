// Nothing of a test run outlives it: background jobs and daemons that its
// blocks start are ended with their document, and an interrupt runs the
// teardowns that are due, removes every temporary directory and exits with
// 128 + the signal number; a second interrupt ends the run at once.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "doc_workspace.h"

namespace {

// True once the process is gone or a zombie; polls for up to three seconds.
bool process_gone(pid_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close != std::string::npos && line.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits up to ten seconds for the run to create the file; ends the run
// when it does not, so that a failing test leaves nothing behind either.
bool wait_for_file(const e2e::Started& started, const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(started.pid(), SIGTERM);
  return false;
}

// Every file under pids/ holds the number of a process the run started.
void expect_all_gone(const e2e::Workspace& workspace) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(workspace.path() + "/pids")) {
    std::ifstream in(entry.path());
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid) << entry.path();
    EXPECT_TRUE(process_gone(pid)) << entry.path().filename() << " " << pid;
    ++count;
  }
  EXPECT_GT(count, 0);
}

// A job in the block's own group and a daemon that left it with setsid.
const std::string START_JOBS =
    "sleep 1000 >/dev/null 2>&1 &\necho $! > pids/job-$1\n"
    "setsid sleep 1000 >/dev/null 2>&1 &\necho $! > pids/daemon-$1\n";

const std::string CONFIG =
    "[contexts.svc]\n"
    "setup = \"mkdir -p {root}/pids; sleep 1000 >/dev/null 2>&1 & echo $! > {root}/pids/context\"\n"
    "teardown = \"echo torn-down >> {root}/log\"\n";

TEST(NothingOutlivesTheRun, JobsLiveUntilTheirDocumentEnds) {
  e2e::Workspace workspace;
  std::filesystem::create_directory(workspace.path() + "/pids");
  workspace.write("quorvalin.toml", CONFIG);
  workspace.write("doc.md",
                  "```bash\nset -- first\n" + START_JOBS + "echo a | quorvalin a\n```\n"
                  "```bash\nkill -0 \"$(cat pids/job-first)\" && echo alive | quorvalin alive\n```\n"
                  "```bash context=svc\necho a | quorvalin a\n```\n");
  e2e::RunOutput result = workspace.test({"doc.md"});
  EXPECT_EQ(result.out, "3 passed\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(workspace.read("log"), "torn-down\n");
  expect_all_gone(workspace);
  EXPECT_TRUE(workspace.leftovers().empty());
}

TEST(NothingOutlivesTheRun, InterruptRunsDueTeardownsAndExits) {
  e2e::Workspace workspace;
  workspace.write("quorvalin.toml", CONFIG);
  workspace.write("doc.md", "```bash context=svc\nset -- case\n" + START_JOBS +
                                "echo $$ > pids/bash\ntouch started\nsleep 1000\n"
                                "echo a | quorvalin a\n```\n"
                                "```bash\ntouch second-ran; echo a | quorvalin a\n```\n");
  e2e::Started started = e2e::start({"test", "doc.md"}, workspace.options());
  ASSERT_TRUE(wait_for_file(started, workspace.path() + "/started"));
  kill(started.pid(), SIGINT);
  e2e::RunOutput result = e2e::finish(started);
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(workspace.read("log"), "torn-down\n");
  EXPECT_EQ(workspace.read("second-ran"), "<missing>");
  expect_all_gone(workspace);
  EXPECT_TRUE(workspace.leftovers().empty()) << testing::PrintToString(workspace.leftovers());
}

TEST(NothingOutlivesTheRun, SecondInterruptEndsAtOnce) {
  e2e::Workspace workspace;
  std::filesystem::create_directory(workspace.path() + "/pids");
  workspace.write("quorvalin.toml",
                  "[contexts.svc]\nteardown = \"echo $$ > {root}/pids/teardown; "
                  "touch {root}/tearing; sleep 1000\"\n");
  workspace.write("doc.md", "```bash context=svc\ntouch started\nsleep 1000 | quorvalin x\n```\n"
                            "```bash context=svc\necho a | quorvalin a\n```\n");
  e2e::Started started = e2e::start({"test", "doc.md"}, workspace.options());
  ASSERT_TRUE(wait_for_file(started, workspace.path() + "/started"));
  kill(started.pid(), SIGTERM);
  ASSERT_TRUE(wait_for_file(started, workspace.path() + "/tearing"));
  kill(started.pid(), SIGINT);
  e2e::RunOutput result = e2e::finish(started);
  EXPECT_EQ(result.status, 130);
  expect_all_gone(workspace);
  EXPECT_TRUE(workspace.leftovers().empty()) << testing::PrintToString(workspace.leftovers());
}

// Jobs that a block or a setup left running, handed to the tool once their
// bash has exited, are reaped as soon as a later block or a teardown stops
// them: "stop it and wait until it is gone" ends at once, not at the time
// limit.
class StoppedJobs : public testing::TestWithParam<e2e::DocCase> {};

TEST_P(StoppedJobs, AreGoneAtOnce) { e2e::check(GetParam()); }

const std::string WAIT_GONE =
    "while kill -0 \"$(cat pid)\" 2>/dev/null; do sleep 0.05; done\n";

INSTANTIATE_TEST_SUITE_P(
    Run, StoppedJobs,
    testing::Values(
        e2e::DocCase{"job_stopped_by_a_later_block",
                     e2e::doc("# Stop\n\n```bash\nsleep 300 >/dev/null 2>&1 &\necho $! > pid\n"
                              "echo started | quorvalin started\n```\n\n"
                              "```bash timeout=3\nkill \"$(cat pid)\"\n" + WAIT_GONE +
                              "echo gone | quorvalin gone\n```\n"),
                     "PASS Stop (line 3) [bash]\nPASS Stop (line 9) [bash]\n2 passed\n", "", 0},
        e2e::DocCase{"setsid_daemon_stopped_by_a_later_block",
                     e2e::doc("# Stop\n\n```bash\nsetsid sleep 300 >/dev/null 2>&1 &\n"
                              "echo $! > pid\necho started | quorvalin started\n```\n\n"
                              "```bash timeout=3\nkill \"$(cat pid)\"\n" + WAIT_GONE +
                              "echo gone | quorvalin gone\n```\n"),
                     "PASS Stop (line 3) [bash]\nPASS Stop (line 9) [bash]\n2 passed\n", "", 0},
        e2e::DocCase{"server_stopped_by_its_context_teardown",
                     {{"quorvalin.toml",
                       "[contexts.server]\n"
                       "setup = \"sleep 300 >/dev/null 2>&1 & echo $! > {root}/pid\"\n"
                       "teardown = \"kill $(cat {root}/pid); while kill -0 $(cat {root}/pid) "
                       "2>/dev/null; do sleep 0.05; done; echo stopped >> {root}/log\"\n"
                       "teardown_timeout = 3\n"},
                      {"doc.md", "# Use\n\n```bash context=server\necho up | quorvalin up\n```\n"}},
                     "PASS Use (line 3) [bash]\n1 passed\n", "", 0, {"-v", "doc.md"},
                     {{"log", "stopped\n"}}}),
    [](const testing::TestParamInfo<e2e::DocCase>& info) { return info.param.name; });

// Each result line reaches standard output as its case ends, also when it
// is a pipe: a second signal, which ends the run at once, loses none of the
// lines of the cases that had finished.
TEST(NothingOutlivesTheRun, FinishedCasesReachThePipeBeforeASecondSignal) {
  e2e::Workspace workspace;
  workspace.write("quorvalin.toml",
                  "[contexts.svc]\nteardown = \"touch {root}/tearing; sleep 1000\"\n");
  std::string doc;
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    doc += "```bash\necho a | quorvalin a\n```\n";
    expected += "PASS unnamed (line " + std::to_string(3 * i + 1) + ") [bash]\n";
  }
  doc += "```bash context=svc\ntouch started\nsleep 1000 | quorvalin x\n```\n";
  workspace.write("doc.md", doc);
  e2e::RunOptions options = workspace.options();
  options.stdout_pipe = true;
  e2e::Started started = e2e::start({"test", "-v", "doc.md"}, options);
  ASSERT_TRUE(wait_for_file(started, workspace.path() + "/started"));
  kill(started.pid(), SIGTERM);
  ASSERT_TRUE(wait_for_file(started, workspace.path() + "/tearing"));
  kill(started.pid(), SIGTERM);
  e2e::RunOutput result = e2e::finish(started);
  EXPECT_EQ(result.status, 143);
  EXPECT_EQ(result.out, expected);
  EXPECT_TRUE(workspace.leftovers().empty()) << testing::PrintToString(workspace.leftovers());
}

}  // namespace
