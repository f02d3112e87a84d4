// Process-wide clean-up on SIGINT, SIGTERM and SIGHUP. Bash children run in
// a process group of their own, so the terminal's Ctrl-C no longer reaches
// them; the handler kills the running child's group, removes every live
// temporary directory and exits with 128 + the signal number. When the tool
// is a child subreaper (os/subreaper.h) it also kills every descendant
// first.
//
// In deferred mode, the test run's, the first signal only kills the running
// child's group and is recorded: the run then sees `pending()`, runs the
// teardowns that are due and calls `exit_pending()`. A child started while
// the signal is pending is killed as soon as it has started (the signal may
// have come while no child ran, just before the run started one), unless it
// is a teardown's: those run inside a `TeardownScope`, normally and under
// their own time limits. A second signal ends the tool at once, as in the
// default mode:
//
//   interrupt::install_handlers();
//   interrupt::set_deferred(true);
//   ...
//   if (interrupt::pending()) {
//     { interrupt::TeardownScope teardown; ...teardowns...; }
//     interrupt::exit_pending();
//   }
//
// Everything the handler reads is kept in storage it can walk without
// allocating or locking: the child's group id in an atomic, the directory
// paths as C strings published through atomic slots.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace interrupt {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. Called once by the
// `test` run before it starts any child or creates any directory.
void install_handlers();

// Chooses deferred mode (true) or the default, immediate mode (false).
void set_deferred(bool deferred);

// The number of the signal that deferred mode recorded, else 0.
int pending();

// Ends the tool after a recorded signal: kills every descendant when the
// tool is a subreaper, removes every registered temporary directory and
// exits with 128 + the signal number (stdio buffers flushed). Called with
// no child running.
[[noreturn]] void exit_pending();

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that an
// interrupt cannot fall between creating a child or directory and
// recording it; a signal that arrives meanwhile is handled at the end.
// SIGCHLD too, so that the reaper (os/reaper.h) cannot collect a child
// that has just started before it is held.
class Blocked {
 public:
  Blocked();
  ~Blocked();
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t saved_;
};

// Marks the children started during its lifetime as a teardown's: a
// recorded signal does not stop them. The context layer opens one around
// every teardown command list, those after a failed setup included. Scopes
// nest.
class TeardownScope {
 public:
  TeardownScope();
  ~TeardownScope();
  TeardownScope(const TeardownScope&) = delete;
  TeardownScope& operator=(const TeardownScope&) = delete;
};

// Whether a child started now is to be killed at once: a signal is pending
// and no `TeardownScope` is open. Asked by the process layer while the
// signals are held back, right after the child has started.
bool stops_new_child();

// The process group of the child that is running now (0: none).
void set_child_group(pid_t pgid);
void clear_child_group();

// Records a live directory for removal on interrupt. Returns the slot to
// hand back to `unregister_dir`, or -1 when the copy of the path could not
// be stored (the directory is then only removed by its owner).
int register_dir(const std::string& path);
void unregister_dir(int slot);

// Removes a directory tree without following symbolic links, making
// unreadable or unwritable directories accessible to their owner first.
// Async-signal-safe: only system calls and stack buffers. Returns whether
// the tree is gone (or was never there).
bool remove_tree(const char* path);

}  // namespace interrupt
