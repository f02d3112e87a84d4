#include "os/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/dir_entries.h"
#include "os/signal_slots.h"
#include "os/subreaper.h"

namespace interrupt {
namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<pid_t> child_group{0};
std::atomic<bool> deferred_mode{false};
std::atomic<int> pending_signal{0};
// Open `TeardownScope`s; only the run's own thread reads and writes it.
int teardown_depth = 0;

// Directory paths, each copied with malloc; the owner frees the copy only
// after retracting it from the list.
process::SignalSafeSlots<char*> dirs;

// Deep enough for any tree a test writes; deeper levels stay behind rather
// than exhausting the stack inside the signal handler.
constexpr int MAX_DEPTH = 256;

bool remove_entry(int dir_fd, const char* name, int depth);

// Removes every entry of the open directory.
void clear_dir(int fd, int depth) {
  process::for_each_entry(fd, [&](const char* name) { remove_entry(fd, name, depth + 1); });
}

bool remove_dir(int dir_fd, const char* name, int depth) {
  if (depth > MAX_DEPTH) return false;
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir_fd, name, flags);
  if (fd < 0 && errno == EACCES) {
    fchmodat(dir_fd, name, S_IRWXU, 0);
    fd = openat(dir_fd, name, flags);
  }
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, st.st_mode | S_IRWXU);
  }
  // A directory changed while it is read may need a second pass.
  bool removed = false;
  for (int pass = 0; pass < 3 && !removed; ++pass) {
    lseek(fd, 0, SEEK_SET);
    clear_dir(fd, depth);
    removed = unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    if (!removed && errno != ENOTEMPTY && errno != EEXIST) break;
  }
  close(fd);
  return removed;
}

bool remove_entry(int dir_fd, const char* name, int depth) {
  if (unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  return remove_dir(dir_fd, name, depth);
}

void remove_registered_dirs() {
  dirs.for_each([](const char* path) { remove_tree(path); });
}

// Kills what the tool started and removes its directories: the running
// child's group first, waiting for bash itself so that it writes no more
// into the directories, then every other descendant.
void clean_up() {
  pid_t group = child_group.load();
  if (group > 0) {
    kill(-group, SIGKILL);
    waitpid(group, nullptr, 0);
  }
  if (process::is_subreaper()) process::kill_descendants();
  remove_registered_dirs();
}

extern "C" void on_interrupt(int sig) {
  if (deferred_mode.load() && pending_signal.load() == 0) {
    int saved_errno = errno;
    pending_signal.store(sig);
    // The run collects the killed child itself.
    pid_t group = child_group.load();
    if (group > 0) kill(-group, SIGKILL);
    errno = saved_errno;
    return;
  }
  clean_up();
  _exit(128 + sig);
}

}  // namespace

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // In deferred mode the handler returns: interrupted reads and writes go
  // on rather than fail.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One clean-up at a time: the other signals wait while it runs, and so
  // does the reaper (os/reaper.h).
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, &action, &old);
    // A signal the tool was started with ignored (nohup, background job of
    // a non-interactive shell) stays ignored.
    if (old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}

void set_deferred(bool deferred) { deferred_mode.store(deferred); }

int pending() { return pending_signal.load(); }

void exit_pending() {
  Blocked blocked;
  clean_up();
  std::exit(128 + pending());
}

Blocked::Blocked() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

Blocked::~Blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

TeardownScope::TeardownScope() { ++teardown_depth; }

TeardownScope::~TeardownScope() { --teardown_depth; }

bool stops_new_child() { return pending() != 0 && teardown_depth == 0; }

void set_child_group(pid_t pgid) { child_group.store(pgid); }

void clear_child_group() { child_group.store(0); }

int register_dir(const std::string& path) {
  char* copy = strdup(path.c_str());
  if (copy == nullptr) return -1;
  int slot = dirs.add(copy);
  if (slot < 0) free(copy);
  return slot;
}

void unregister_dir(int slot) { free(dirs.take(slot)); }

bool remove_tree(const char* path) { return remove_entry(AT_FDCWD, path, 0); }

}  // namespace interrupt
