/*
 * Tests process::run_bash end to end by running real bash scripts and checking the ProcessResult
 * they produce or the start error they return. The cases cover exit codes and signals, how output
 * bytes are kept, the replaced environment and working directory, refusal of NUL bytes, timeouts
 * that kill the child's group, and the capture limit on each stream. Most tests go through the
 * `run` helper. The overflow tests shrink the capture limit with the SmallCaptureLimit guard and
 * restore the default afterwards.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "os/process_test_support.h"
#include "os/spawn.h"
#include "os/temp_dir.h"

namespace {

using Env = std::map<std::string, std::string>;

// Calls run_bash from the current directory. A start error fails the test without aborting it, and
// an empty ProcessResult is returned so that the caller's checks report mismatches instead of
// reading a missing value.
ProcessResult run(const std::string& script, uint64_t timeout = 10, Env env = path_only()) {
  auto result = process::run_bash(script, ".", env, timeout);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? std::move(result).value() : ProcessResult{};
}

// A table row: the script, plus the exit code and exact stdout and stderr bytes expected from it.
struct Case {
  std::string name;
  std::string script;
  int32_t exit_code;
  std::string stdout;
  std::string stderr;
};

// Makes gtest print a failing parameter by its name alone, not by its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RunBash : public testing::TestWithParam<Case> {};

TEST_P(RunBash, ReportsExitCodeAndOutput) {
  const Case& c = GetParam();
  ProcessResult result = run(c.script);
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(result.stdout, c.stdout);
  EXPECT_EQ(result.stderr, c.stderr);
  EXPECT_FALSE(result.timed_out);
}

// The name generator uses `name`, so each name must be unique and a valid identifier. The
// ErrexitStopsAtFirstFailure case expects no "after", so the script runs with errexit. In
// KilledBySignal, death by SIGKILL reads as exit code 1. In StdinIsEmpty, `cat` finishes at once.
// In EnvironmentReplaced, HOME is absent even though the test's own environment has it.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RunBash,
    testing::Values(
        Case{"ExitStatus", "exit 3", 3, "", ""},
        Case{"EmptyScript", "", 0, "", ""},
        Case{"ErrexitStopsAtFirstFailure", "false\necho after", 1, "", ""},
        Case{"KilledBySignal", "echo before\nkill -KILL $$", 1, "before\n", ""},
        Case{"StreamsApart", "echo out; echo err >&2; exit 7", 7, "out\n", "err\n"},
        Case{"StdinIsEmpty", "cat; echo done", 0, "done\n", ""},
        Case{"BytesKeptAsWritten", "printf 'a\\r\\n\\033[1mb'", 0, "a\r\n\033[1mb", ""},
        Case{"InvalidUtf8Replaced", "printf 'a\\377b\\xe2\\x82c'; printf '\\xc3' >&2", 0,
             "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c", "\xEF\xBF\xBD"},
        Case{"ScriptWithoutFinalLf", "echo -n one", 0, "one", ""},
        Case{"EnvironmentReplaced", "echo \"${HOME-unset}${QV_PROBE-unset}\"", 0,
             "unsetunset\n", ""}),
    [](const auto& info) { return info.param.name; });

// The tool ignores SIGPIPE; its children must not inherit that, or every
// `producer | head` would end in "Broken pipe" errors.
TEST(RunBashSignals, SigpipeIsBackAtItsDefault) {
  // The old disposition is restored before any expectation runs, so a failure cannot leave SIGPIPE
  // ignored for later tests. An empty `trap -p PIPE` and an empty stderr show the child got the
  // default.
  auto old = signal(SIGPIPE, SIG_IGN);
  ProcessResult result = run("yes | head -n 2; trap -p PIPE");
  signal(SIGPIPE, old);
  EXPECT_EQ(result.stdout, "y\ny\n");
  EXPECT_EQ(result.stderr, "");
}

TEST(RunBashEnv, ChildSeesExactlyTheGivenEntries) {
  Env env = path_only();
  env["QV_VALUE"] = "a b=c\n";
  // The value contains a space, an "=" and a newline, and must arrive unchanged. A count of 1
  // shows that no other QV_ variable reached the child.
  ProcessResult result = run("printf '%s|' \"$QV_VALUE\"; env | grep -c '^QV_'", 10, env);
  EXPECT_EQ(result.stdout, "a b=c\n|1\n");
}

TEST(RunBashEnv, WithoutPathUsesTheDefaultSearchPath) {
  // With no PATH at all, bash must still be found through the fallback search path.
  ProcessResult result = run("echo \"${PATH-}\" >/dev/null; echo ok", 10, Env{});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout, "ok\n");
}

TEST(RunBashEnv, PathWithoutBashIsAStartError) {
  // A PATH is given but holds no bash, so the lookup fails with ENOENT before anything is spawned,
  // and run_bash returns an error rather than a ProcessResult.
  auto result = process::run_bash("true", ".", Env{{"PATH", "/nonexistent-dir"}}, 10);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(RunBashCwd, RunsInTheGivenDirectory) {
  auto dir = TempDir::create();
  ASSERT_TRUE(dir.ok()) << dir.error();
  auto result = process::run_bash("pwd", dir->path(), path_only(), 10);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->stdout, dir->path() + "\n");
}

TEST(RunBashCwd, UnusableDirectoryIsAStartError) {
  auto dir = TempDir::create();
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string file = dir->path() + "/file";
  std::ofstream(file) << "x";
  struct Bad {
    std::string cwd;
    std::string error;
  };
  // A missing directory gives ENOENT, and a regular file used as a directory gives ENOTDIR.
  for (const Bad& bad : {Bad{dir->path() + "/missing", "No such file or directory (os error 2)"},
                         Bad{file, "Not a directory (os error 20)"}}) {
    auto result = process::run_bash("true", bad.cwd, path_only(), 10);
    ASSERT_FALSE(result.ok()) << bad.cwd;
    EXPECT_EQ(result.error(), bad.error);
  }
}

TEST(RunBashNul, NulAnywhereIsRefused) {
  using namespace std::string_literals;
  Env nul_name = path_only();
  // The `s` suffix keeps the embedded NUL inside the std::string; a plain literal would end at it.
  nul_name["A\0B"s] = "x";
  Env nul_value = path_only();
  nul_value["A"] = "x\0y"s;
  struct Input {
    std::string script;
    Env env;
  };
  // The script, a variable name and a variable value each carry a NUL, and all three must give the
  // same refusal.
  for (const Input& input : {Input{"echo a\0b"s, path_only()}, Input{"true", nul_name},
                             Input{"true", nul_value}}) {
    auto result = process::run_bash(input.script, ".", input.env, 10);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "nul byte found in provided data");
  }
}

TEST(RunBashOutput, SeveralMegabytesOnBothStreamsAreCapturedWhole) {
  // Both amounts exceed a pipe's buffer, so the call must drain both streams while the script
  // writes. Otherwise the writer would block and the run would hit its deadline.
  ProcessResult result =
      run("head -c 5000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout, std::string(5000000, 'a'));
  EXPECT_EQ(result.stderr, std::string(3000000, 'b'));
}

TEST(RunBashTimeout, ZeroKillsAtTheFirstCheck) {
  auto start = std::chrono::steady_clock::now();
  // A timeout of 0 puts the deadline at the start, so the first check in the wait loop is already
  // late and kills bash. The exit code is 1 because a signal ended it.
  ProcessResult result = run("sleep 5", 0);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(RunBashTimeout, KilledAtTheDeadlineWithOutputSoFar) {
  auto start = std::chrono::steady_clock::now();
  // The background job's pid goes to stderr so that the test can check the group kill reached it.
  // The run should last the full second but not much more.
  ProcessResult result = run("echo before; sleep 30 & echo $! >&2; sleep 30", 1);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stdout, "before\n");
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
  ASSERT_FALSE(result.stderr.empty());
  EXPECT_TRUE(process_gone(std::stoi(result.stderr)));
}

// Bash exits at once, but the job it left keeps the pipes open: the call
// reads until the deadline, keeps bash's own status and kills the job.
TEST(RunBashTimeout, BackgroundJobHoldingThePipesIsKilledAtTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  // timed_out stays false because bash had exited by the deadline. Its own status 4 is kept, and
  // the group kill still stops the job.
  ProcessResult result = run("sleep 30 & echo $!; exit 4", 1);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
  ASSERT_FALSE(result.stdout.empty());
  EXPECT_TRUE(process_gone(std::stoi(result.stdout)));
}

// A process that left bash's group cannot be killed with it; the call
// still returns at the deadline with what was read.
TEST(RunBashTimeout, ReturnsAtTheDeadlineWhenAnEscapedProcessHoldsThePipes) {
  auto start = std::chrono::steady_clock::now();
  // setsid moves the sleep out of bash's group, so the group kill misses it. The test kills it
  // itself using the pid read from stdout.
  ProcessResult result = run("setsid sleep 30 & echo $!", 1);
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.stdout.empty());
  kill(std::stoi(result.stdout), SIGKILL);
  EXPECT_FALSE(result.timed_out);
  EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST(RunBashTimeout, LateOutputOfABackgroundJobIsKept) {
  // Bash exits right after "early", but the subshell keeps the pipe open, so reading goes on until
  // it closes.
  ProcessResult result = run("(sleep 0.2; echo late) & echo early", 10);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.stdout, "early\nlate\n");
}

TEST(RunBashTimeout, HugeLimitIsNoDeadline) {
  // UINT64_MAX seconds lies beyond what the clock can represent, so no deadline is set at all.
  ProcessResult result = run("echo fine", UINT64_MAX);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.stdout, "fine\n");
}

// A small capture limit for one test, so that overflowing takes kilobytes.
class SmallCaptureLimit {
 public:
  // The destructor restores the default even when an ASSERT returns from the test early.
  explicit SmallCaptureLimit(size_t bytes) { process::set_capture_limit_for_testing(bytes); }
  ~SmallCaptureLimit() { process::set_capture_limit_for_testing(process::CAPTURE_LIMIT); }
};

// A runaway writer on either stream is stopped at the limit with its whole
// group, as at the deadline, long before the deadline; the stream keeps
// exactly its first bytes and is named in the result and its message.
TEST(RunBashOverflow, StreamPastTheLimitKillsTheGroupAndIsNamed) {
  SmallCaptureLimit limit(100000);
  struct Runaway {
    std::string stream, script;
  };
  // Each script floods one stream with `yes` and prints the background job's pid on the other.
  for (const Runaway& r : {Runaway{"stdout", "sleep 30 & echo $! >&2; yes"},
                           Runaway{"stderr", "sleep 30 & echo $!; yes >&2"}}) {
    auto start = std::chrono::steady_clock::now();
    ProcessResult result = run(r.script, 20);
    // The timeout is 20 seconds, so finishing under 5 shows that the overflow, not the deadline,
    // stopped the run.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << r.stream;
    EXPECT_EQ(result.overflowed, r.stream);
    EXPECT_EQ(process::overflow_message(result),
              r.stream + " exceeded the capture limit of 100000 bytes");
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    const std::string& full = r.stream == "stdout" ? result.stdout : result.stderr;
    const std::string& other = r.stream == "stdout" ? result.stderr : result.stdout;
    // The stream keeps exactly the limit. For example, with 99990 bytes held, a 65536-byte read
    // appends only 10 bytes and marks the stream full.
    EXPECT_EQ(full.size(), 100000u);
    EXPECT_EQ(full.substr(0, 4), "y\ny\n");
    ASSERT_FALSE(other.empty()) << r.stream;
    EXPECT_TRUE(process_gone(std::stoi(other))) << r.stream;
  }
}

TEST(RunBashOverflow, OutputOfExactlyTheLimitIsNoOverflow) {
  SmallCaptureLimit limit(100000);
  // Exactly 100000 bytes fill the room without any read exceeding it, and the next read is end of
  // file, so nothing overflows.
  ProcessResult result = run("head -c 100000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(result.overflowed, "");
  EXPECT_EQ(process::overflow_message(result), "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout, std::string(100000, 'a'));
}

TEST(RunBashOverflow, MessageNamesTheRealLimitInGibibytes) {
  // No run is needed because only the message is built. The default limit, restored by the guard,
  // is expected to print as "1 GiB".
  ProcessResult result;
  result.overflowed = "stderr";
  EXPECT_EQ(process::overflow_message(result), "stderr exceeded the capture limit of 1 GiB");
}

TEST(ProcessResultClone, IsADeepCopy) {
  // Aggregate order: stdout, stderr, exit_code, timed_out, overflowed.
  ProcessResult original{"out", "err", 5, true, "stdout"};
  ProcessResult copy = original.clone();
  original.stdout += "!";
  EXPECT_EQ(copy.stdout, "out");
  EXPECT_EQ(copy.stderr, "err");
  EXPECT_EQ(copy.exit_code, 5);
  EXPECT_TRUE(copy.timed_out);
  EXPECT_EQ(copy.overflowed, "stdout");
}

}  // namespace
