#include "os/children.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "os/dir_entries.h"

namespace process {
namespace {

using Visit = void (*)(pid_t, void*);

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

// Opens DIR/NAME/LEAF below the open directory `dir_fd`.
int open_below(int dir_fd, const char* name, const char* leaf) {
  char path[64];
  size_t length = strlen(name);
  size_t leaf_length = strlen(leaf);
  if (length + 1 + leaf_length + 1 > sizeof path) return -1;
  memcpy(path, name, length);
  path[length] = '/';
  memcpy(path + length + 1, leaf, leaf_length + 1);
  return openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
}

// Visits the pids of one thread's "children" file: decimal numbers, each
// followed by a space. A number may be cut between two reads.
void visit_children_file(int fd, Visit visit, void* data) {
  char buffer[512];
  pid_t pid = 0;
  bool in_number = false;
  for (;;) {
    ssize_t size = read(fd, buffer, sizeof buffer);
    if (size <= 0) break;
    for (ssize_t i = 0; i < size; ++i) {
      char c = buffer[i];
      if (c >= '0' && c <= '9') {
        pid = pid * 10 + (c - '0');
        in_number = true;
      } else if (in_number) {
        visit(pid, data);
        pid = 0;
        in_number = false;
      }
    }
  }
  if (in_number) visit(pid, data);
}

// The children files of every thread of the tool; false when the kernel
// keeps none.
bool visit_children_files(Visit visit, void* data) {
  int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return false;
  bool listed = false;
  for_each_entry(tasks, [&](const char* name) {
    if (!is_number(name)) return;
    int fd = open_below(tasks, name, "children");
    if (fd < 0) return;
    listed = true;
    visit_children_file(fd, visit, data);
    close(fd);
  });
  close(tasks);
  return listed;
}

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

// Whether the process that /proc/NAME describes is a child of `self`.
bool is_child(int proc_fd, const char* name, pid_t self) {
  int fd = open_below(proc_fd, name, "stat");
  if (fd < 0) return false;
  // The pid, the name of at most 16 bytes, the state and the parent fit.
  char stat[128];
  ssize_t size = read(fd, stat, sizeof stat);
  close(fd);
  return size > 0 && parent_in_stat(stat, size) == self;
}

// Every process of /proc whose parent is the tool.
void visit_by_parent(Visit visit, void* data) {
  int proc_fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc_fd < 0) return;
  pid_t self = getpid();
  for_each_entry(proc_fd, [&](const char* name) {
    if (is_number(name) && is_child(proc_fd, name, self)) visit(to_pid(name), data);
  });
  close(proc_fd);
}

}  // namespace

void for_each_child(Visit visit, void* data) {
  if (!visit_children_files(visit, data)) visit_by_parent(visit, data);
}

}  // namespace process
