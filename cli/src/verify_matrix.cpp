/*
 * Makes the verify-matrix command unavailable: parsing prints an error on stderr and yields 2, and
 * run returns 2 as well.
 */
#include "verify_matrix.h"

#include <cstdio>

namespace verify_matrix {

ParsedArgs<VerifyMatrixArgs> parse_args(const std::vector<std::string>&) {
  std::fputs("Error: the verify-matrix command is not available in this build\n", stderr);
  return 2;
}

int run(const VerifyMatrixArgs&) { return 2; }

}  // namespace verify_matrix
