#include "os/reaper.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "os/children.h"
#include "os/interrupt.h"
#include "os/signal_slots.h"
#include "text.h"

namespace process {
namespace {

SignalSafeSlots<pid_t> held;

// Reaps the child when it has exited; nothing happens to a live one.
void reap_if_exited(pid_t pid) {
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
}

// Goes through every child and reaps those that have exited and are not
// held. Used once a held child stands among the exited ones, which the
// kernel would otherwise keep offering first.
void reap_listed() {
  auto reap = [](pid_t pid) {
    if (!held.contains(pid)) reap_if_exited(pid);
  };
  for_each_child(reap);
}

extern "C" void on_child_exit(int) { reap_exited(); }

}  // namespace

void reap_exited() {
  int saved_errno = errno;
  for (;;) {
    // Which child has exited, without reaping it yet.
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
    if (held.contains(info.si_pid)) {
      reap_listed();
      break;
    }
    reap_if_exited(info.si_pid);
  }
  errno = saved_errno;
}

util::Status start_reaping() {
  struct sigaction action {};
  action.sa_handler = on_child_exit;
  // Stopped children are not of interest; interrupted calls go on.
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  // The interrupt clean-up never runs in the middle of a reaping pass.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  interrupt::Blocked blocked;
  if (sigaction(SIGCHLD, &action, nullptr) != 0) return util::make_error(text::os_error(errno));
  // Children that exited before are collected now.
  reap_exited();
  return util::Ok{};
}

int hold(pid_t pid) { return held.add(pid); }

void release(int slot) { held.take(slot); }

}  // namespace process
