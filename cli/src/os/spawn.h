// Starting one program as a child process and collecting what it writes:
// the one place where the tool creates processes. `process::run_bash` and
// lint's `bash -n` check are its two callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "os/process.h"

namespace process {

// The most bytes kept of one output stream of a child: 1 GiB.
inline constexpr size_t CAPTURE_LIMIT = size_t{1} << 30;

// How failures read: each text is put before the system error text of the
// step that failed. Empty texts leave the system error text alone.
struct FailureWords {
  std::string_view start;  // creating the pipes, starting the program
  std::string_view input;  // writing `Command::input`
  std::string_view wait;   // polling, reading, killing, collecting
};

struct Command {
  // The program to start. A name without "/" is looked up like execvp
  // does, on the PATH of the child's environment (see `find_program`).
  std::string program;
  std::vector<std::string> argv;  // its words, argv[0] first
  std::filesystem::path cwd;      // empty: the tool's own working directory
  // The child's whole environment; null: the tool's own.
  const std::map<std::string, std::string>* env = nullptr;
  // Written to the child's standard input, which is then closed, while its
  // output is read. None: standard input is the null device.
  std::optional<std::string_view> input;
  // Whole seconds after the start at which the child is killed. None: no
  // deadline.
  std::optional<uint64_t> timeout;
  // The child leads a process group of its own. Then the deadline and the
  // capture limit kill the whole group, the interrupt handler knows it as
  // the running child's group, and a group that outlives a normal exit is
  // recorded in the current `GroupOwner` (os/process_group.h), if any.
  bool own_group = false;
  FailureWords words;
};

// Starts the command and waits until the child has exited and its output
// has ended, or until the deadline has passed or a stream has reached the
// capture limit, at which point the child (its group, with `own_group`) is
// killed with SIGKILL and what was read so far is the output.
//
// The child gets the signal mask cleared and SIGPIPE at its default; the
// tool ignores SIGPIPE while it writes the input, so that a child that stops
// reading makes the write fail ("Broken pipe (os error 32)") instead of
// ending the tool. A failed write ends the writing only: the child is left
// to end by itself, and the write error is returned after it has.
//
// The result holds the raw bytes of both streams (not decoded), the exit
// status or 1 when a signal ended the child, whether the deadline killed it
// and which stream overflowed. Errors: "nul byte found in provided data"
// when a word, the working directory or an environment entry holds a NUL,
// else the system error text after the `words` of the failed step.
util::Expected<ProcessResult> run_command(const Command& command);

// Where `name` is found along `search` (a PATH value; none: the system's
// default search path "/bin:/usr/bin"): the first entry that holds an
// executable regular file of that name, an empty entry meaning the working
// directory and relative entries taken from `cwd` (empty: the tool's own).
// The path is absolute. Error: the system error text of the last failure
// (permission denied when some candidate was not executable, else not
// found).
util::Expected<std::string> find_program(std::string_view name,
                                         std::optional<std::string_view> search,
                                         const std::filesystem::path& cwd);

// The capture limit in force: CAPTURE_LIMIT, unless a test set another
// through `set_capture_limit_for_testing`, so that overflowing can be
// tested without writing a gigabyte.
size_t capture_limit();
void set_capture_limit_for_testing(size_t bytes);

}  // namespace process
