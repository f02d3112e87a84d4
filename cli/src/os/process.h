// Runs one script through bash as a child process: in a given working
// directory, with exactly a given environment, empty standard input, both
// output streams captured, and a time limit in whole seconds.
//
// What else the test runner uses of this layer:
// - os/process_group.h: `GroupOwner` and `OwnerScope`, which kill the
//   process groups that scripts leave running once their owner ends;
//   `become_subreaper` and `kill_descendants` for daemons that left their
//   group;
// - os/interrupt.h: the two-phase handling of SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "expected.h"

struct ProcessResult {
  // Each stream decoded as UTF-8, invalid sequences replaced by U+FFFD,
  // otherwise unchanged (CR, escape sequences and the final LF stay).
  std::string stdout;
  std::string stderr;
  // The exit status when bash exited normally; 1 when a signal ended it,
  // the kill at the deadline or at the capture limit included.
  int32_t exit_code = 0;
  // True when the deadline passed and the call killed bash.
  bool timed_out = false;
  // "stdout" or "stderr" when that stream reached the capture limit (1 GiB)
  // and the call killed bash's group there; the stream then holds its first
  // 1 GiB. Empty otherwise. `process::overflow_message` words it.
  std::string_view overflowed;

  ProcessResult clone() const { return *this; }
};

namespace process {

// Runs "bash -c" with "set -e", LF and `script`, in `cwd`, with `env` as the
// complete environment (bash is looked up on its PATH, else on the system's
// default search path), standard input from the null device. Returns once
// bash has exited and its output has ended, or once `timeout` seconds have
// passed or a stream has reached the capture limit, at which point bash and
// every process of its group are killed. When bash exits by itself, the
// processes it left running are not killed here: they belong to the current
// `GroupOwner` (os/process_group.h), if there is one, until it ends.
// Errors are operating-system errors of starting, waiting for or killing
// the child ("... (os error N)"), or "nul byte found in provided data" when
// the script or an environment entry holds a NUL.
util::Expected<ProcessResult> run_bash(const std::string& script,
                                       const std::filesystem::path& cwd,
                                       const std::map<std::string, std::string>& env,
                                       uint64_t timeout);

// For a result whose stream overflowed: "stdout exceeded the capture limit
// of 1 GiB" (or "stderr ..."), for the caller to fail the case, run or hook
// with. Empty when nothing overflowed.
std::string overflow_message(const ProcessResult& result);

}  // namespace process
