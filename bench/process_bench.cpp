// Cost of process::run_bash against the bare cost of starting bash: the
// same `true` script, 500 runs each, interleaved so that both see the same
// machine load. The "ratio" counter is run_bash time over bare time. The
// second benchmark does the same as a test run does it: as subreaper,
// reaping orphans as they exit, with a group left pinned.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "os/process.h"
#include "os/process_group.h"
#include "os/reaper.h"
#include "os/subreaper.h"

namespace {

constexpr int RUNS = 500;

using Clock = std::chrono::steady_clock;

// Bash started directly with the same one-entry environment that run_bash
// gets, so that both pay the same start-up of bash itself.
// SIGCHLD is held back meanwhile, so that the reaper of the second
// benchmark cannot collect the child first.
void bare_spawn(const char* bash, char** envp) {
  char arg0[] = "bash";
  char arg1[] = "-c";
  char arg2[] = "true";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  sigset_t child_exits, saved;
  sigemptyset(&child_exits);
  sigaddset(&child_exits, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_exits, &saved);
  pid_t pid = 0;
  if (posix_spawn(&pid, bash, nullptr, nullptr, argv, envp) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void run_bash(const std::map<std::string, std::string>& env) {
  auto result = process::run_bash("true", ".", env, 30);
  if (!result.ok() || result->exit_code != 0) std::abort();
}

void BM_RunBashAgainstBareSpawn(benchmark::State& state) {
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> env{{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
  std::string path_entry = "PATH=" + env["PATH"];
  char* envp[] = {path_entry.data(), nullptr};
  for (auto _ : state) {
    Clock::duration bare{};
    Clock::duration ours{};
    for (int i = 0; i < RUNS; ++i) {
      auto t0 = Clock::now();
      bare_spawn("/bin/bash", envp);
      auto t1 = Clock::now();
      run_bash(env);
      auto t2 = Clock::now();
      bare += t1 - t0;
      ours += t2 - t1;
    }
    using us = std::chrono::duration<double, std::micro>;
    state.SetIterationTime(std::chrono::duration<double>(ours).count());
    state.counters["bare_us"] = us(bare).count() / RUNS;
    state.counters["run_bash_us"] = us(ours).count() / RUNS;
    state.counters["ratio"] = us(ours).count() / us(bare).count();
  }
}

BENCHMARK(BM_RunBashAgainstBareSpawn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunBashReapingAgainstBareSpawn(benchmark::State& state) {
  if (!process::become_subreaper() || !process::start_reaping()) std::abort();
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> env{{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
  process::GroupOwner owner;
  {
    process::OwnerScope scope(owner);
    auto job = process::run_bash("sleep 1000 >/dev/null 2>&1 &", ".", env, 30);
    if (!job.ok()) std::abort();
  }
  BM_RunBashAgainstBareSpawn(state);
}

BENCHMARK(BM_RunBashReapingAgainstBareSpawn)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
