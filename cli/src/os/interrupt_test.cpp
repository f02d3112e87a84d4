#include "os/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "os/process_test_support.h"
#include "os/subreaper.h"
#include "os/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TempDir make() {
  auto dir = TempDir::create();
  EXPECT_TRUE(dir.ok()) << dir.error();
  return std::move(dir).value();
}

TEST(RemoveTree, RemovesEverythingBelowWithoutFollowingLinks) {
  TempDir scratch = make();
  std::string outside = scratch.path() + "/outside";
  fs::create_directories(outside + "/kept");
  std::string tree = scratch.path() + "/tree";
  fs::create_directories(tree + "/a/b/c");
  std::ofstream(tree + "/a/b/c/file") << "x";
  // More entries than one read of the directory returns.
  for (int i = 0; i < 300; ++i) std::ofstream(tree + "/many-" + std::to_string(i)) << i;
  fs::create_directory_symlink(outside, tree + "/link");
  fs::create_directories(tree + "/locked/inner");
  std::ofstream(tree + "/locked/inner/file") << "x";
  fs::permissions(tree + "/locked/inner", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(tree + "/locked", fs::perms::none);

  EXPECT_TRUE(interrupt::remove_tree(tree.c_str()));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside + "/kept"));
  EXPECT_TRUE(interrupt::remove_tree(tree.c_str()));  // already gone
}

TEST(Registry, SlotsAreReusedAndGrowPastOneChunk) {
  std::vector<int> slots;
  for (int i = 0; i < 150; ++i) slots.push_back(interrupt::register_dir("/x" + std::to_string(i)));
  for (size_t i = 1; i < slots.size(); ++i) EXPECT_NE(slots[i], slots[i - 1]);
  interrupt::unregister_dir(slots[70]);
  int again = interrupt::register_dir("/again");
  EXPECT_EQ(again, slots[70]);
  interrupt::unregister_dir(again);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i != 70) interrupt::unregister_dir(slots[i]);
  }
}

std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream file(path);
    std::string line;
    if (std::getline(file, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

class Interrupt : public testing::TestWithParam<int> {};

// A forked copy of the tool, with the handlers installed, owns two
// temporary directories and waits for bash, which left a background job.
// The signal must take bash, the job and both directories with it.
TEST_P(Interrupt, KillsTheChildGroupRemovesDirectoriesAndExits) {
  int sig = GetParam();
  TempDir scratch = make();
  std::string report = scratch.path() + "/report";
  pid_t tool = fork();
  ASSERT_GE(tool, 0);
  if (tool == 0) {
    interrupt::install_handlers();
    auto a = TempDir::create();
    auto b = TempDir::create();
    if (!a || !b) _exit(90);
    std::ofstream(b->path() + "/file") << "x";
    std::string script = "echo $$ > pids; sleep 60 & echo $! >> pids; echo " + a->path() +
                         " " + b->path() + " > " + report + ".tmp; mv " + report +
                         ".tmp " + report + "; sleep 60";
    const char* path = getenv("PATH");
    std::map<std::string, std::string> env{{"PATH", path != nullptr ? path : "/bin"}};
    auto result = process::run_bash(script, a->path(), env, 60);
    _exit(result.ok() ? 91 : 92);
  }
  std::string dirs = wait_for_file(report);
  ASSERT_FALSE(dirs.empty());
  std::string a = dirs.substr(0, dirs.find(' '));
  std::string b = dirs.substr(dirs.find(' ') + 1);
  std::ifstream pids(a + "/pids");
  pid_t bash = 0, job = 0;
  pids >> bash >> job;
  ASSERT_GT(bash, 0);
  ASSERT_GT(job, 0);

  ASSERT_EQ(kill(tool, sig), 0);
  int status = 0;
  ASSERT_EQ(waitpid(tool, &status, 0), tool);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(process_gone(bash));
  EXPECT_TRUE(process_gone(job));
}

// Writes a whole file at once, so that a reader never sees half of it.
void publish(const std::string& path, const std::string& text) {
  std::ofstream(path + ".tmp") << text;
  fs::rename(path + ".tmp", path);
}

// The process id that a script wrote into the file.
pid_t wait_for_pid(const std::string& path) { return std::atoi(wait_for_file(path).c_str()); }

int exit_status(pid_t tool) {
  int status = 0;
  if (waitpid(tool, &status, 0) != tool || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The deferred-mode tests: a TMPDIR of their own, which must be empty in
// the end, and a scratch directory in it (`at`) for the files through which
// the forked tool and its scripts report.
class DeferredInterrupt : public testing::Test {
 protected:
  // Forks a copy of the tool in deferred mode, as subreaper, that owns one
  // temporary directory and runs `body` with its path; the copy never
  // returns.
  template <typename Body>
  pid_t fork_tool(Body body) {
    pid_t tool = fork();
    if (tool != 0) return tool;
    if (!process::become_subreaper()) _exit(89);
    interrupt::install_handlers();
    interrupt::set_deferred(true);
    auto dir = TempDir::create();
    if (!dir) _exit(90);
    body(dir->path());
    _exit(91);
  }

  TmpdirSandbox sandbox;
  TempDir scratch = make();
  std::string at = scratch.path() + "/";
};

// Deferred mode: the first signal kills only the running block and is
// recorded, and the block returns at once although a daemon that escaped
// its group holds its output; the runs that follow (teardowns) work
// normally and keep their own deadlines; the second signal ends the tool at
// once, the daemon with it.
TEST_F(DeferredInterrupt, FirstSignalKillsTheChildSecondEndsTheTool) {
  pid_t tool = fork_tool([&](const std::string& dir) {
    auto env = path_only();
    std::string script = "setsid bash -c 'echo $$ > " + at + "escaped; exec sleep 60' & " +
                         "while [ ! -s " + at + "escaped ]; do sleep 0.01; done; " +
                         "echo $$ > " + at + "first; sleep 60";
    auto block = process::run_bash(script, dir, env, 60);
    bool killed = block && block->exit_code == 1 && !block->timed_out;
    bool recorded = interrupt::pending() == SIGINT;
    interrupt::TeardownScope teardowns;
    auto teardown = process::run_bash("sleep 0.2; echo torn", dir, env, 10);
    bool ran = teardown && teardown->exit_code == 0 && teardown->stdout == "torn\n";
    auto start = std::chrono::steady_clock::now();
    auto slow = process::run_bash("sleep 5", dir, env, 1);
    bool own_deadline = slow && slow->timed_out &&
                        std::chrono::steady_clock::now() - start >= std::chrono::seconds(1);
    publish(at + "phase1", std::to_string(killed) + std::to_string(recorded) +
                               std::to_string(ran) + std::to_string(own_deadline) + " " +
                               dir);
    static_cast<void>(
        process::run_bash("echo $$ > " + at + "second; sleep 60", dir, env, 60));
  });
  ASSERT_GE(tool, 0);
  pid_t first = wait_for_pid(at + "first");
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(tool, SIGINT), 0);
  std::string phase1 = wait_for_file(at + "phase1");
  ASSERT_GT(phase1.size(), 5u);
  EXPECT_EQ(phase1.substr(0, 5), "1111 ");
  std::string dir = phase1.substr(5);
  EXPECT_TRUE(process_gone(first));
  EXPECT_TRUE(fs::exists(dir));
  pid_t escaped = wait_for_pid(at + "escaped");
  EXPECT_TRUE(is_running(escaped));

  pid_t second = wait_for_pid(at + "second");
  ASSERT_GT(second, 0);
  ASSERT_EQ(kill(tool, SIGINT), 0);
  EXPECT_EQ(exit_status(tool), 130);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(process_gone(second));
  EXPECT_TRUE(process_gone(escaped));
}

// A signal that comes while no child runs (between the run's look at
// `pending()` and its next start) stops the next child as soon as it has
// started, instead of letting it run to its time limit; teardowns still run
// normally under their own limits, and afterwards the stop applies again.
TEST_F(DeferredInterrupt, SignalWhileNoChildRunsStopsTheNextChildAtOnce) {
  pid_t tool = fork_tool([&](const std::string& dir) {
    auto env = path_only();
    using Clock = std::chrono::steady_clock;
    auto quick = [&](const std::string& script) {
      auto start = Clock::now();
      auto run = process::run_bash(script, dir, env, 60);
      return run && run->exit_code == 1 && !run->timed_out &&
             Clock::now() - start < std::chrono::seconds(5);
    };
    raise(SIGINT);
    bool recorded = interrupt::pending() == SIGINT;
    bool stopped = quick("sleep 60");
    bool ran = false, own_deadline = false;
    {
      interrupt::TeardownScope teardown;
      {
        interrupt::TeardownScope nested;
      }
      auto torn = process::run_bash("sleep 0.2; echo torn", dir, env, 10);
      ran = torn && torn->exit_code == 0 && torn->stdout == "torn\n";
      auto start = Clock::now();
      auto slow = process::run_bash("sleep 5", dir, env, 1);
      own_deadline = slow && slow->timed_out && Clock::now() - start >= std::chrono::seconds(1);
    }
    bool stopped_again = quick("sleep 60");
    publish(at + "result", std::to_string(recorded) + std::to_string(stopped) +
                               std::to_string(ran) + std::to_string(own_deadline) +
                               std::to_string(stopped_again));
    for (;;) pause();  // for the second signal, once the result is read
  });
  ASSERT_GE(tool, 0);
  EXPECT_EQ(wait_for_file(at + "result"), "11111");
  ASSERT_EQ(kill(tool, SIGINT), 0);
  EXPECT_EQ(exit_status(tool), 128 + SIGINT);
}

// After the teardowns, exit_pending ends the tool with the recorded signal's
// status, its directories removed and, as subreaper, its escaped daemons
// killed.
TEST_F(DeferredInterrupt, ExitPendingRemovesDirectoriesAndDescendants) {
  pid_t tool = fork_tool([&](const std::string& dir) {
    publish(at + "dir", dir);
    // The daemon writes its pid once it has left bash's group.
    std::string script = "setsid bash -c 'echo $$ > " + at + "daemon; exec sleep 1000' " +
                         ">/dev/null 2>&1 & echo $$ > " + at + "first; sleep 60";
    static_cast<void>(process::run_bash(script, dir, path_only(), 60));
    if (interrupt::pending() != SIGTERM) _exit(92);
    interrupt::exit_pending();
  });
  ASSERT_GE(tool, 0);
  pid_t first = wait_for_pid(at + "first");
  pid_t daemon = wait_for_pid(at + "daemon");
  std::string dir = wait_for_file(at + "dir");
  ASSERT_GT(first, 0);
  ASSERT_GT(daemon, 0);
  ASSERT_EQ(kill(tool, SIGTERM), 0);
  EXPECT_EQ(exit_status(tool), 128 + SIGTERM);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(process_gone(first));
  EXPECT_TRUE(process_gone(daemon));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
