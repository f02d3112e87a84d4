// Runs one script through bash as a child process: in a given working
// directory, with exactly a given environment, empty standard input, both
// output streams captured, and a time limit in whole seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "expected.h"

struct ProcessResult {
  // Each stream decoded as UTF-8, invalid sequences replaced by U+FFFD,
  // otherwise unchanged (CR, escape sequences and the final LF stay).
  std::string stdout;
  std::string stderr;
  // The exit status when bash exited normally; 1 when a signal ended it,
  // the kill at the deadline included.
  int32_t exit_code = 0;
  // True when the deadline passed and the call killed bash.
  bool timed_out = false;

  ProcessResult clone() const { return *this; }
};

namespace process {

// Runs "bash -c" with "set -e", LF and `script`, in `cwd`, with `env` as the
// complete environment (bash is looked up on its PATH, else on the system's
// default search path), standard input from the null device. Returns once
// bash has exited and its output has ended, or once `timeout` seconds have
// passed, at which point bash and every process of its group are killed.
// Errors are operating-system errors of starting, waiting for or killing
// the child ("... (os error N)"), or "nul byte found in provided data" when
// the script or an environment entry holds a NUL.
util::Expected<ProcessResult> run_bash(const std::string& script,
                                       const std::filesystem::path& cwd,
                                       const std::map<std::string, std::string>& env,
                                       uint64_t timeout);

}  // namespace process
