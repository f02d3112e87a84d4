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

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
