/*
 * Lint command whose argument parsing reports on stderr that lint is unavailable; both functions
 * give exit status 2.
 */
#include "lint.h"

#include <cstdio>

namespace lint {

ParsedArgs<LintArgs> parse_args(const std::vector<std::string>&) {
  std::fputs("Error: the lint command is not available in this build\n", stderr);
  return 2;
}

int run(const LintArgs&) { return 2; }

}  // namespace lint
