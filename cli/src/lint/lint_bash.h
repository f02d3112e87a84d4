// Has `bash -n` parse one shell block without running it.
#pragma once

#include <string>
#include <string_view>

#include "expected.h"

namespace lint {

struct SyntaxCheck {
  bool ok = false;     // bash exited with status 0
  std::string errors;  // what bash wrote to standard error, raw bytes
};

// Starts bash from the search path with "-n", writes `code` to its standard
// input while draining both of its outputs, and waits for it. The error
// texts are those of the lint scan: bash missing, failing to start, a failed
// write (also a broken pipe when bash stopped reading early) or wait.
util::Expected<SyntaxCheck> check_shell_syntax(std::string_view code);

}  // namespace lint
