#include "os/pipe.h"

#include <fcntl.h>

#include <cerrno>

#include "text.h"

namespace process {
namespace {

// The descriptor itself when it is above 2, else a copy above 2 (the
// original is closed either way); -1 when no copy could be made.
int above_std(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

}  // namespace

util::Expected<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return util::make_error(text::os_error(errno));
  Pipe pipe{Fd(above_std(fds[0])), Fd(above_std(fds[1]))};
  if (!pipe.read.valid() || !pipe.write.valid()) return util::make_error(text::os_error(errno));
  return pipe;
}

util::Status set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return util::make_error(text::os_error(errno));
  }
  return util::Ok{};
}

}  // namespace process
