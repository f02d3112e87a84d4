// The tool's own children, as the kernel lists them, for the code that
// kills or reaps processes it did not start itself: orphans handed to the
// tool as child subreaper (os/subreaper.h, os/reaper.h).
#pragma once

#include <sys/types.h>

namespace process {

// Calls `visit(pid, data)` for every child of the tool, exited ones not yet
// reaped included. The list is /proc/self/task/TID/children of each thread
// where the kernel offers it, else every process in /proc whose parent is
// the tool. A child added while the list is read may be missed; none that
// was there before is. Async-signal-safe when `visit` is.
void for_each_child(void (*visit)(pid_t pid, void* data), void* data);

// The same with any callable.
template <typename Visit>
void for_each_child(Visit& visit) {
  for_each_child([](pid_t pid, void* data) { (*static_cast<Visit*>(data))(pid); }, &visit);
}

}  // namespace process
