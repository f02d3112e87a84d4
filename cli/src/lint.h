// The `lint` command: checks one document without running it.
#pragma once

#include <string>
#include <vector>

#include "command.h"

struct LintArgs {
  std::string spec;
};

namespace lint {

ParsedArgs<LintArgs> parse_args(const std::vector<std::string>& words);
int run(const LintArgs& args);

}  // namespace lint
