// The `test` command: options, file discovery and the run driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"

struct TestArgs {
  std::vector<std::string> paths;
  std::string lang = "all";
  uint64_t timeout = 30;
  bool verbose = false;
  bool quiet = false;
  bool fail_fast = false;
};

namespace runner {

ParsedArgs<TestArgs> parse_test_args(const std::vector<std::string>& words);
int run(const TestArgs& args);

}  // namespace runner
