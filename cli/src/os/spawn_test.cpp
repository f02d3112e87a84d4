#include "os/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

process::Command bash(const std::string& script) {
  process::Command command;
  command.program = "bash";
  command.argv = {"bash", "-c", script};
  command.words = {"start: ", "input: ", "wait: "};
  return command;
}

// More input than a pipe holds, echoed on both streams: the writing and the
// reading of both outputs must interleave or the child stalls.
TEST(RunCommand, InputLargerThanAPipeIsWrittenWhileBothOutputsAreRead) {
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += "line " + std::to_string(i) + "\n";
  process::Command command = bash("tee /dev/stderr");
  command.input = input;
  auto result = process::run_command(command);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->stdout, input);
  EXPECT_EQ(result->stderr, input);
}

TEST(RunCommand, EmptyInputIsAtItsEndAtOnce) {
  process::Command command = bash("wc -c");
  command.input = "";
  auto result = process::run_command(command);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->stdout, "0\n");
}

TEST(RunCommand, WithoutEnvironmentOrDirectoryTheToolsOwnAreUsed) {
  setenv("QV_SPAWN_PROBE", "inherited", 1);
  auto result = process::run_command(bash("echo \"$QV_SPAWN_PROBE\"; pwd"));
  unsetenv("QV_SPAWN_PROBE");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->stdout, "inherited\n" + std::filesystem::current_path().string() + "\n");
}

// A child that reads nothing: the write fails with the broken pipe instead
// of ending the tool, the child is still collected, and the tool's own
// SIGPIPE disposition is back afterwards.
TEST(RunCommand, ChildThatStopsReadingIsAWriteErrorWithTheInputWords) {
  auto old = signal(SIGPIPE, SIG_DFL);
  process::Command command = bash("exit 0");
  std::string input(1u << 20, 'x');
  command.input = input;
  auto result = process::run_command(command);
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  signal(SIGPIPE, old);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "input: Broken pipe (os error 32)");
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(RunCommand, StartFailureHasTheStartWords) {
  process::Command command = bash("true");
  command.program = "/nonexistent-dir/bash";
  auto result = process::run_command(command);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "start: No such file or directory (os error 2)");
}

}  // namespace
