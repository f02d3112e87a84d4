#include "os/process_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "os/process.h"
#include "os/process_test_support.h"
#include "os/subreaper.h"
#include "os/temp_dir.h"

namespace {

// Runs a script that starts a job with its output redirected (so that bash
// returns at once) and prints the job's pid, then bash's own.
std::pair<pid_t, pid_t> start_job(const std::string& job) {
  auto result = process::run_bash(job + " >/dev/null 2>&1 & echo $! $$", ".", path_only(), 10);
  EXPECT_TRUE(result.ok()) << result.error();
  if (!result.ok()) return {0, 0};
  pid_t job_pid = 0, bash_pid = 0;
  std::istringstream(result->stdout) >> job_pid >> bash_pid;
  EXPECT_GT(job_pid, 0);
  return {job_pid, bash_pid};
}

TEST(GroupOwner, JobsOutliveBashUntilTheirOwnerEnds) {
  auto [unowned, unowned_bash] = start_job("sleep 1000");
  process::GroupOwner document;
  process::GroupOwner context;
  pid_t first = 0, inner = 0, last = 0, document_bash = 0;
  {
    process::OwnerScope document_scope(document);
    std::tie(first, document_bash) = start_job("sleep 1000");
    {
      process::OwnerScope context_scope(context);
      inner = start_job("sleep 1000").first;
    }
    last = start_job("sleep 1000").first;
  }
  for (pid_t pid : {unowned, first, inner, last}) EXPECT_TRUE(is_running(pid)) << pid;

  context.end();
  EXPECT_TRUE(process_gone(inner));
  EXPECT_TRUE(is_running(first));
  EXPECT_TRUE(is_running(last));

  // Bash's group stays pinned by a zombie of the tool until its owner
  // ends, then nothing of it is left.
  EXPECT_EQ(zombie_children(document_bash), 1);
  document.end();
  EXPECT_EQ(zombie_children(), 0);
  EXPECT_TRUE(process_gone(first));
  EXPECT_TRUE(process_gone(last));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(document_bash)));

  // A run outside any owner leaves its job alone, as before.
  EXPECT_TRUE(is_running(unowned));
  kill(unowned, SIGKILL);
  EXPECT_TRUE(process_gone(unowned));
}

TEST(GroupOwner, MovedOwnerKeepsItsGroupsAndItsPlaceAsCurrent) {
  pid_t before = 0, after = 0;
  {
    process::GroupOwner first;
    process::OwnerScope scope(first);
    before = start_job("sleep 1000").first;
    process::GroupOwner second(std::move(first));
    after = start_job("sleep 1000").first;
    first.end();
    EXPECT_TRUE(is_running(before));
    EXPECT_TRUE(is_running(after));
  }  // `second` ends here
  EXPECT_TRUE(process_gone(before));
  EXPECT_TRUE(process_gone(after));
}

// Runs that leave nothing running leave nothing behind, however many they
// are: bash is reaped at once. A run whose job lives on keeps its group's
// number taken until the owner ends, also after the job has ended by
// itself, so that the owner's kill cannot reach a group that reused it.
TEST(GroupOwner, OnlyGroupsWithSurvivorsKeepAZombie) {
  process::GroupOwner owner;
  process::OwnerScope scope(owner);
  const char* scripts[] = {"true", "echo out; echo err >&2; exit 3", "sleep 0 & wait",
                           "echo a | cat >/dev/null", "kill -9 $$"};
  for (int i = 0; i < 100; ++i) {
    auto result = process::run_bash(scripts[i % 5], ".", path_only(), 10);
    ASSERT_TRUE(result.ok()) << result.error();
  }
  EXPECT_EQ(zombie_children(), 0);

  auto [job, bash] = start_job("sleep 1000");
  auto [brief_job, brief_bash] = start_job("sleep 0.2");
  EXPECT_EQ(zombie_children(bash), 1);
  EXPECT_EQ(zombie_children(brief_bash), 1);
  EXPECT_TRUE(process_gone(brief_job));
  EXPECT_EQ(kill(-brief_bash, 0), 0);  // still taken
  owner.end();
  EXPECT_TRUE(process_gone(job));
  EXPECT_EQ(zombie_children(), 0);
}

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  return std::atoi(line.c_str() + close + 4);
}

// A daemon that left bash's group and session, and the job that it started
// in turn, come to the subreaper once their parents are gone; the sweep at
// the end kills and reaps both. Meanwhile an orphan that exits while bash
// is being waited for does not disturb that wait.
TEST(Subreaper, EscapedDaemonsAreHandedToTheToolAndSwept) {
  TmpdirSandbox sandbox;
  auto dir = TempDir::create();
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::string cwd = dir->path();
  bool passed = in_subreaper([&]() -> int {
    std::string daemon_script =
        "setsid bash -c 'sleep 1000 & echo $! > inner; exec sleep 1000' >/dev/null 2>&1 & echo $!";
    auto started = process::run_bash(daemon_script, cwd, path_only(), 10);
    if (!started.ok()) return 1;
    pid_t daemon = std::atoi(started->stdout.c_str());
    if (parent_of(daemon) != getpid()) return 2;

    auto orphan = process::run_bash("sleep 0.2 >/dev/null &", cwd, path_only(), 10);
    auto waited = process::run_bash("sleep 0.5; exit 7", cwd, path_only(), 10);
    if (!orphan.ok() || !waited.ok() || waited->exit_code != 7) return 3;

    std::ifstream inner_file(cwd + "/inner");
    pid_t inner = 0;
    inner_file >> inner;
    if (inner <= 0 || kill(inner, 0) != 0) return 4;

    process::kill_descendants();
    // Reaped, not only killed: no trace of either is left.
    if (kill(daemon, 0) == 0 || kill(inner, 0) == 0) return 5;
    return 0;
  });
  EXPECT_TRUE(passed);
}

}  // namespace
