#include "os/reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/process.h"
#include "os/process_group.h"
#include "os/process_test_support.h"

namespace {

// Runs a script that starts `job` in the background with its output
// redirected and prints the job's pid, then bash's own; {0, 0} on failure.
std::pair<pid_t, pid_t> start_job(const std::string& job) {
  auto result = process::run_bash(job + " >/dev/null 2>&1 & echo $! $$", ".", path_only(), 10);
  if (!result.ok()) return {0, 0};
  pid_t job_pid = 0, bash_pid = 0;
  std::istringstream(result->stdout) >> job_pid >> bash_pid;
  return {job_pid, bash_pid};
}

// How many children of this process are zombies running `command`.
int zombie_children_running(const std::string& command) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (state == 'Z' && parent == getpid() && line.substr(open + 1, close - open - 1) == command) {
      ++count;
    }
  }
  return count;
}

// A job in bash's group and a daemon that left it: once bash has gone both
// are the tool's children, and a later run that stops them sees them gone
// at once. Bash's group stays pinned until its owner ends.
TEST(Reaper, StoppedJobsAreGoneWhileALaterRunWaits) {
  bool passed = in_subreaper(
      [] {
        process::GroupOwner owner;
        process::OwnerScope scope(owner);
        auto [job, bash] = start_job("sleep 300");
        pid_t daemon = start_job("setsid sleep 300").first;
        if (job <= 0 || daemon <= 0) return 1;
        std::string ids = std::to_string(job) + " " + std::to_string(daemon);
        auto stop = process::run_bash(
            "kill " + ids + "\nwhile kill -0 " + std::to_string(job) + " 2>/dev/null || kill -0 " +
                std::to_string(daemon) + " 2>/dev/null; do sleep 0.01; done",
            ".", path_only(), 5);
        if (!stop.ok() || stop->timed_out || stop->exit_code != 0) return 2;
        if (kill(-bash, 0) != 0 || zombie_children(bash) != 1) return 3;
        owner.end();
        return zombie_children() == 0 ? 0 : 4;
      },
      true);
  EXPECT_TRUE(passed);
}

// A job that ends while no child runs is reaped all the same. It lives long
// enough that its group is surely pinned once bash has gone, also on a
// loaded machine.
TEST(Reaper, JobsThatEndBetweenRunsAreReaped) {
  bool passed = in_subreaper(
      [] {
        process::GroupOwner owner;
        process::OwnerScope scope(owner);
        auto [job, bash] = start_job("sleep 0.4");
        if (job <= 0) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (kill(job, 0) == 0) return 2;
        // The pin alone is left of the group.
        return zombie_children(bash) == 1 ? 0 : 3;
      },
      true);
  EXPECT_TRUE(passed);
}

// Hundreds of runs leave short jobs behind, each group pinned while its job
// lives: more pins than one chunk of held slots, and a children list longer
// than one read. Every run still reports its own status, every job is
// reaped as it ends, and the pins only go with their owner.
TEST(Reaper, StatusesSurviveJobsEndingAllAround) {
  bool passed = in_subreaper(
      [] {
        process::GroupOwner owner;
        {
          process::OwnerScope scope(owner);
          for (int i = 0; i < 200; ++i) {
            std::string script =
                "sleep 0.0" + std::to_string(i % 10) + " >/dev/null 2>&1 &\nexit " +
                std::to_string(i % 50);
            auto result = process::run_bash(script, ".", path_only(), 10);
            if (!result.ok() || result->exit_code != i % 50) return 1;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (zombie_children_running("sleep") != 0) return 2;
        if (zombie_children() == 0) return 3;
        owner.end();
        return zombie_children() == 0 ? 0 : 4;
      },
      true);
  EXPECT_TRUE(passed);
}

}  // namespace
