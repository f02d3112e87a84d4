// The fuzz build's stand-in for `bash -n`: the lint scan is fuzzed on its
// own, without a process per shell block. A block holding "((" fails, and
// its "errors" are the code itself followed by a byte that is not UTF-8, as
// bash may write.
#include "lint/lint_bash.h"

namespace lint {

util::Expected<SyntaxCheck> check_shell_syntax(std::string_view code) {
  bool ok = code.find("((") == std::string_view::npos;
  return SyntaxCheck{ok, ok ? std::string() : std::string(code) + "\xff"};
}

}  // namespace lint
