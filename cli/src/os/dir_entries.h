// Walking an open directory from a signal handler: the entries are read
// with the raw getdents64 call into a stack buffer, since opendir and
// readdir may allocate.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace process {

// Calls `visit(name)` for every entry of the directory open as `fd` but "."
// and "..", from its current position. Async-signal-safe when `visit` is.
template <typename Visit>
void for_each_entry(int fd, Visit visit) {
  alignas(8) char buffer[1024];
  for (;;) {
    long size = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (size <= 0) return;
    for (long offset = 0; offset < size;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short reclen;
      std::memcpy(&reclen, buffer + offset + 16, sizeof reclen);
      const char* name = buffer + offset + 19;
      bool dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
      if (!dot) visit(name);
      offset += reclen;
    }
  }
}

}  // namespace process
