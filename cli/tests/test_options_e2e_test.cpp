// The test command's options through the built program: the usage text
// byte for byte, and a usage error with its status.
#include <string>

#include <gtest/gtest.h>

#include "../src/context/context_test_support.h"
#include "run_binary.h"

namespace {

// Each test runs in a sandbox whose TMPDIR, where the runs keep their own
// files, must be empty again afterwards.
using context_test::Sandbox;

TEST(TestOptions, HelpPrintsTheUsageText) {
  Sandbox box;
  const std::string usage =
      "quorvalin test - Run code blocks in markdown files as tests.\n"
      "\n"
      "Usage:\n"
      "    quorvalin test [OPTIONS] [PATHS...]\n"
      "\n"
      "Options:\n"
      "    -v, --verbose        Show each block result\n"
      "    -q, --quiet          Suppress summary and failure diagnostics\n"
      "    -x, --fail-fast      Stop after the first failure\n"
      "    --timeout SECONDS    Per-block timeout (default: 30)\n"
      "    --lang LANG          Language filter: all or bash\n"
      "    -h, --help           Show this help\n";
  for (const char* word : {"-h", "--help"}) {
    e2e::RunOutput result = e2e::run({"test", "missing.md", word, "--bogus"});
    EXPECT_EQ(result.status, 0) << word;
    EXPECT_EQ(result.out, usage) << word;
    EXPECT_EQ(result.err, "") << word;
  }
}

TEST(TestOptions, UnknownOptionIsAUsageError) {
  Sandbox box;
  e2e::RunOutput result = e2e::run({"test", "--bogus", "-h"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: unknown option: --bogus\n");
}

}  // namespace
