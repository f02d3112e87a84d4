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
// Most scripts leave nothing running: bash is reaped at once and nothing
// is recorded. When members are left, the group is recorded pinned: the
// tool keeps a child of its own in it unreaped, a zombie, until the owner
// ends. A group lives as long as it has a member, zombies included, and its
// number cannot be given to a new process meanwhile, so the kill at the end
// can never reach a group that reused the number, even when the jobs have
// ended by themselves long before. (Bash itself is reaped first: as an
// unreaped zombie it counts as a member, and only a walk over every process
// could tell whether others are left.) A run that was killed at its
// deadline or capture limit leaves no group to record.
//
// Only the pin waits for the owner: the group's jobs, handed to the tool
// once bash has gone, are reaped as soon as they exit (os/reaper.h), so
// that a block or teardown that stops one sees it gone at once.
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

  // Sends SIGKILL to every recorded group, reaps the members that are the
  // tool's own children (the pin among them), and forgets the groups. The
  // owner can record new groups afterwards.
  void end();

  // Records the group `pgid`, which a child of the tool pins; the pin is
  // held from reaping (os/reaper.h) in `slot`.
  void adopt(pid_t pgid, int slot);

 private:
  struct Pinned {
    pid_t pgid;
    int slot;
  };
  std::vector<Pinned> groups_;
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

// For the process layer, right after it has reaped the leader of group
// `pgid` (bash, which exited by itself): when an owner is current and the
// group still has members, pins the group and records it in that owner.
// Members that are the tool's own children and have already exited are
// reaped first. When the group cannot be pinned (no process can be
// started), its members are killed rather than left to run unowned.
void adopt_survivors(pid_t pgid);

}  // namespace process
