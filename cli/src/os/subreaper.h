// Processes that left their process group. A daemon started with `setsid`
// escapes the group kill of os/process_group.h; once its parent has gone it
// is handed to the nearest "child subreaper" among its ancestors, else to
// init. The test run makes the tool that subreaper, so that everything a
// script started stays a descendant of the tool, and kills what remains at
// its end:
//
//   process::become_subreaper();   // at the start of the run
//   ...
//   process::kill_descendants();   // at its end, once no child is running
//
// The interrupt handler does the same on its way out when the tool is a
// subreaper (os/interrupt.h).
#pragma once

#include "expected.h"

namespace process {

// Marks the tool as child subreaper (PR_SET_CHILD_SUBREAPER). From then on
// the orphans of its descendants become its children. The error is the
// system error text.
util::Status become_subreaper();

// Whether the tool is a child subreaper. Async-signal-safe.
bool is_subreaper();

// Sends SIGKILL to every child of the tool and reaps it, pass after pass,
// until none is left: the children of a killed child are handed to the tool
// (as subreaper) and found in the next pass. Gives up after about two
// seconds of passes on processes that do not die. Reaps with waitpid(-1),
// so it must not be called while run_bash waits for a child, and it also
// reaps the leaders that group owners keep: call it after every
// `GroupOwner` has ended.
// Async-signal-safe: system calls and stack buffers only.
void kill_descendants();

}  // namespace process
