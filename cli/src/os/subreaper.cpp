#include "os/subreaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "os/children.h"
#include "os/interrupt.h"
#include "text.h"

namespace process {
namespace {

// Passes of kill_descendants, each followed by a pause of PAUSE_NS.
constexpr int MAX_PASSES = 2000;
constexpr long PAUSE_NS = 1000 * 1000;

// Sends SIGKILL to every child of the tool. Returns how many there were,
// exited ones not yet reaped included.
int kill_children() {
  int found = 0;
  auto kill_child = [&](pid_t pid) {
    kill(pid, SIGKILL);
    ++found;
  };
  for_each_child(kill_child);
  return found;
}

}  // namespace

util::Status become_subreaper() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return util::make_error(text::os_error(errno));
  return util::Ok{};
}

bool is_subreaper() {
  int flag = 0;
  return prctl(PR_GET_CHILD_SUBREAPER, &flag) == 0 && flag != 0;
}

void kill_descendants() {
  int saved_errno = errno;
  // The reaper (os/reaper.h) may not take a child between its listing and
  // its kill, or the kill could reach a process that took over its number.
  interrupt::Blocked blocked;
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    int found = kill_children();
    int reaped = 0;
    while (waitpid(-1, nullptr, WNOHANG) > 0) ++reaped;
    if (found == 0) break;
    // Killed children that are not dead yet get a moment.
    if (reaped < found) {
      struct timespec pause = {0, PAUSE_NS};
      nanosleep(&pause, nullptr);
    }
  }
  errno = saved_errno;
}

}  // namespace process
