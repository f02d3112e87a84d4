#include "os/process_group.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/interrupt.h"
#include "os/reaper.h"

namespace process {
namespace {

GroupOwner* current = nullptr;

// Waits for the tool's children in the group until none is left. All of
// them have just been killed, or have exited.
void reap_members(pid_t pgid) {
  while (waitpid(-pgid, nullptr, 0) > 0 || errno == EINTR) {
  }
}

// Reaps the tool's children in the group that have exited already: jobs
// handed to the tool (as subreaper) when bash exited, which ended since.
void reap_exited_members(pid_t pgid) {
  while (waitpid(-pgid, nullptr, WNOHANG) > 0) {
  }
}

// Whether any process is in the group. One the tool may not signal counts.
bool has_members(pid_t pgid) { return kill(-pgid, 0) == 0 || errno == EPERM; }

enum class Pin { Held, GroupGone, Failed };

// Starts a child that joins the group and exits at once; left unreaped it
// holds the group's number until the owner reaps it, and the reaper
// (os/reaper.h) leaves it alone while `slot` holds it. Joining fails once
// the group has no member left, and then nothing is held.
Pin pin(pid_t pgid, int& slot) {
  pid_t pid = 0;
  {
    // The child shares the tool's memory until it exits: no handler of
    // ours may run in it. SIGCHLD stays held back until the pin is held.
    interrupt::Blocked blocked;
    pid = vfork();
    if (pid == 0) _exit(setpgid(0, pgid) == 0 ? 0 : 1);
    if (pid > 0) slot = hold(pid);
  }
  if (pid < 0) return Pin::Failed;
  Pin result = Pin::Failed;
  if (slot >= 0) {
    siginfo_t info{};
    int rc = 0;
    while ((rc = waitid(P_PID, pid, &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (rc == 0 && info.si_code == CLD_EXITED && info.si_status == 0) return Pin::Held;
    if (rc == 0) result = Pin::GroupGone;
  }
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  release(std::exchange(slot, -1));
  return result;
}

}  // namespace

GroupOwner::GroupOwner(GroupOwner&& other) noexcept : groups_(std::move(other.groups_)) {
  other.groups_.clear();
  if (current == &other) current = this;
}

GroupOwner& GroupOwner::operator=(GroupOwner&& other) noexcept {
  if (this == &other) return *this;
  end();
  groups_ = std::move(other.groups_);
  other.groups_.clear();
  if (current == &other) current = this;
  return *this;
}

GroupOwner::~GroupOwner() {
  end();
  if (current == this) current = nullptr;
}

void GroupOwner::end() {
  for (const Pinned& group : groups_) {
    // The pin keeps the number taken until the kill has reached the group;
    // then anyone may reap it.
    kill(-group.pgid, SIGKILL);
    release(group.slot);
    reap_members(group.pgid);
  }
  groups_.clear();
}

void GroupOwner::adopt(pid_t pgid, int slot) { groups_.push_back(Pinned{pgid, slot}); }

OwnerScope::OwnerScope(GroupOwner& owner) : previous_(std::exchange(current, &owner)) {}

OwnerScope::~OwnerScope() { current = previous_; }

void adopt_survivors(pid_t pgid) {
  if (current == nullptr) return;
  reap_exited_members(pgid);
  // The members that are left keep the number from being reused until the
  // pin holds it.
  if (!has_members(pgid)) return;
  int slot = -1;
  switch (pin(pgid, slot)) {
    case Pin::Held:
      current->adopt(pgid, slot);
      return;
    case Pin::GroupGone:
      return;
    case Pin::Failed:
      kill(-pgid, SIGKILL);
      reap_members(pgid);
      return;
  }
}

}  // namespace process
