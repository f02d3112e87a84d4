// Who ends the processes that a script leaves running.
//
// Bash runs each script as the leader of a process group of its own. When
// bash exits by itself, the jobs it left in its group (`sleep 1000 &`, a
// server with its output redirected) stay alive, so that a later block of
// the same document or a context's teardown can still use them. A
// `GroupOwner` collects such groups and kills them all when it ends:
//
//   process::GroupOwner document;            // or a context's, a hook's
//   {
//     process::OwnerScope scope(document);   // run_bash records in it
//     ... run the cases ...
//   }
//   document.end();                          // or let it go out of scope
//
// The runner keeps one owner per document for its test cases, and one per
// context instance and hook, made current while their setup and teardown
// commands run and ended right after the teardown.
//
// A recorded group's leader (bash) is kept unreaped, a zombie, until its
// owner ends: its pid then goes on naming the group, so that the kill can
// never reach a group that reused the number. A run that was killed at its
// deadline or capture limit leaves no group to record.
//
// Processes that leave their group (`setsid`) are beyond this; see
// os/subreaper.h.
#pragma once

#include <sys/types.h>

#include <vector>

namespace process {

class GroupOwner {
 public:
  GroupOwner() = default;
  // Takes over the other owner's groups, and its place as the current
  // owner when it has it.
  GroupOwner(GroupOwner&& other) noexcept;
  GroupOwner& operator=(GroupOwner&& other) noexcept;
  GroupOwner(const GroupOwner&) = delete;
  GroupOwner& operator=(const GroupOwner&) = delete;
  // Ends the owner (see `end`).
  ~GroupOwner();

  // Sends SIGKILL to every recorded group, reaps its leader and the members
  // that are the tool's own children, and forgets the groups. The owner can
  // record new groups afterwards.
  void end();

  // Records the group that `leader` leads; called by the process layer.
  void adopt(pid_t leader);

 private:
  std::vector<pid_t> leaders_;
};

// Makes an owner current for its lifetime: every group that run_bash leaves
// behind meanwhile is recorded in it. Scopes nest; the end of one makes the
// owner that was current before it current again. An owner must outlive the
// scopes that name it.
class OwnerScope {
 public:
  explicit OwnerScope(GroupOwner& owner);
  ~OwnerScope();
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  GroupOwner* previous_;
};

// For the process layer: whether an owner is current, and recording a
// group in it (nothing happens when none is).
bool has_current_owner();
void adopt_into_current_owner(pid_t leader);

}  // namespace process
