#include "os/process_group.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

namespace process {
namespace {

GroupOwner* current = nullptr;

}  // namespace

GroupOwner::GroupOwner(GroupOwner&& other) noexcept : leaders_(std::move(other.leaders_)) {
  other.leaders_.clear();
  if (current == &other) current = this;
}

GroupOwner& GroupOwner::operator=(GroupOwner&& other) noexcept {
  if (this == &other) return *this;
  end();
  leaders_ = std::move(other.leaders_);
  other.leaders_.clear();
  if (current == &other) current = this;
  return *this;
}

GroupOwner::~GroupOwner() {
  end();
  if (current == this) current = nullptr;
}

void GroupOwner::end() {
  for (pid_t leader : leaders_) {
    kill(-leader, SIGKILL);
    // Our children in the group: the leader, and members handed to us
    // after their parent died. All of them were just killed.
    while (waitpid(-leader, nullptr, 0) > 0 || errno == EINTR) {
    }
  }
  leaders_.clear();
}

void GroupOwner::adopt(pid_t leader) { leaders_.push_back(leader); }

OwnerScope::OwnerScope(GroupOwner& owner) : previous_(std::exchange(current, &owner)) {}

OwnerScope::~OwnerScope() { current = previous_; }

bool has_current_owner() { return current != nullptr; }

void adopt_into_current_owner(pid_t leader) {
  if (current != nullptr) current->adopt(leader);
}

}  // namespace process
