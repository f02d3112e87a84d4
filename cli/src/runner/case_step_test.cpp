// The case step on a runner in hand, for what the built program cannot
// reach quickly: a captured stream that hits the capture limit.
#include "runner/case_step.h"

#include <gtest/gtest.h>

#include "os/spawn.h"
#include "runner/runner_test_support.h"

namespace {

class CaseStep : public runner_test::RunnerTest {
 protected:
  CaseStep() { process::set_capture_limit_for_testing(1000); }
  ~CaseStep() override { process::set_capture_limit_for_testing(DEFAULT_LIMIT); }

  runner::CaseResult execute(size_t index) {
    return runner::execute_case(Case{block(index), "N", std::nullopt}, *runner, cache);
  }

  static inline const size_t DEFAULT_LIMIT = process::capture_limit();
  runner::DocumentCache cache;
};

TEST_F(CaseStep, CaptureLimitFailsBashAndConsoleCases) {
  load("```bash\nhead -c 5000 /dev/zero | tr '\\0' x; echo x | quorvalin x\n```\n"
       "```console quorvalin\n$ head -c 5000 /dev/zero >&2\n```\n");
  runner::CaseResult bash = execute(0);
  EXPECT_EQ(bash.status, runner::CaseStatus::Failed);
  EXPECT_EQ(bash.message, "stdout exceeded the capture limit of 1000 bytes");
  runner::CaseResult console = execute(1);
  EXPECT_EQ(console.status, runner::CaseStatus::Failed);
  EXPECT_EQ(console.message, "stderr exceeded the capture limit of 1000 bytes");
}

}  // namespace
