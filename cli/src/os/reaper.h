// Reaping the children that the tool does not wait for itself. As child
// subreaper (os/subreaper.h) the tool is handed every orphan of its
// descendants: the jobs that a block or hook left running once bash has
// exited, and daemons that left their group. When a later block or a
// teardown stops one of them, it must be reaped at once: an exited process
// that nobody reaps stays a zombie, `kill -0 PID` goes on succeeding, and
// the usual "stop it and wait until it is gone" loop never ends.
//
// Once reaping is on, a SIGCHLD handler reaps every child of the tool that
// has exited, whenever that happens, except the held ones: the child that
// the process layer is waiting for, whose status it collects itself, and
// the pins of os/process_group.h, which keep a group's number taken.
//
//   process::start_reaping();              // once, by the test run
//   ...
//   interrupt::Blocked blocked;            // SIGCHLD held back
//   pid_t pid = ...start a child...;
//   int slot = process::hold(pid);         // before it can be reaped
//   ...
//   waitpid(pid, ...);                     // collected by its starter
//   process::release(slot);
#pragma once

#include <sys/types.h>

#include "expected.h"

namespace process {

// Installs the SIGCHLD handler that reaps exited children, and reaps those
// that have exited already. The error is the system error text.
util::Status start_reaping();

// Keeps the child `pid` from being reaped by anyone but its starter until
// `release`. Call it with SIGCHLD held back (interrupt::Blocked) from
// before the child starts, or it may be reaped first. Returns the slot to
// release, or -1 when no memory could be had for it: the child is then not
// held.
int hold(pid_t pid);

// Lets reaping take the child of the slot again; -1 does nothing. Call it
// right after the starter has reaped the child, or, for a pin, once its
// group has been killed.
void release(int slot);

// Reaps every exited child that is not held, at once. The SIGCHLD handler's
// work; async-signal-safe.
void reap_exited();

}  // namespace process
