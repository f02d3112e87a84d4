// The `verify-matrix` command: checks the file references of a design document.
#pragma once

#include <string>
#include <vector>

#include "command.h"

struct VerifyMatrixArgs {
  std::string design;
  std::string repo_root;
};

namespace verify_matrix {

ParsedArgs<VerifyMatrixArgs> parse_args(const std::vector<std::string>& words);
int run(const VerifyMatrixArgs& args);

}  // namespace verify_matrix
