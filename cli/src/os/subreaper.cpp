#include "os/subreaper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/dir_entries.h"
#include "text.h"

namespace process {
namespace {

// Passes of kill_descendants, each followed by a pause of PAUSE_NS.
constexpr int MAX_PASSES = 2000;
constexpr long PAUSE_NS = 1000 * 1000;

// The parent pid in the text of /proc/PID/stat: "pid (comm) state ppid ...".
// The command name may hold any character, so the fields are counted from
// the last ")"; the fields after it are numbers and letters only.
pid_t parent_in_stat(const char* stat, ssize_t size) {
  const char* close = nullptr;
  for (ssize_t i = 0; i < size; ++i) {
    if (stat[i] == ')') close = stat + i;
  }
  if (close == nullptr || close + 4 >= stat + size) return -1;
  pid_t parent = 0;
  for (const char* p = close + 4; p < stat + size && *p >= '0' && *p <= '9'; ++p) {
    parent = parent * 10 + (*p - '0');
  }
  return parent;
}

bool is_number(const char* name) {
  if (*name == 0) return false;
  for (; *name != 0; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// The pid that a /proc entry names.
pid_t to_pid(const char* name) {
  pid_t pid = 0;
  for (; *name != 0; ++name) pid = pid * 10 + (*name - '0');
  return pid;
}

// Whether the process that /proc/NAME describes is a child of `self`.
bool is_child(int proc_fd, const char* name, pid_t self) {
  char path[64];
  size_t length = strlen(name);
  if (length + sizeof "/stat" > sizeof path) return false;
  memcpy(path, name, length);
  memcpy(path + length, "/stat", sizeof "/stat");
  int fd = openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The pid, the name of at most 16 bytes, the state and the parent fit.
  char stat[128];
  ssize_t size = read(fd, stat, sizeof stat);
  close(fd);
  return size > 0 && parent_in_stat(stat, size) == self;
}

// Sends SIGKILL to every child of the tool, found among the processes that
// /proc lists. Returns how many there were, exited ones not yet reaped
// included.
int kill_children() {
  int proc_fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc_fd < 0) return 0;
  pid_t self = getpid();
  int found = 0;
  for_each_entry(proc_fd, [&](const char* name) {
    if (!is_number(name) || !is_child(proc_fd, name, self)) return;
    kill(to_pid(name), SIGKILL);
    ++found;
  });
  close(proc_fd);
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
