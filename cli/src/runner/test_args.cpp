#include "runner/runner.h"

#include <cstdio>

namespace runner {

// The document runner is not built yet; the command is recognised so that
// dispatch is complete, and says so plainly.
ParsedArgs<TestArgs> parse_test_args(const std::vector<std::string>&) {
  std::fputs("Error: the test command is not available in this build\n", stderr);
  return 2;
}

}  // namespace runner
