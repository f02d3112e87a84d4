// Owned file descriptors and the pipes that connect the tool to a child.
#pragma once

#include <unistd.h>

#include <utility>

#include "expected.h"

namespace process {

// Closes the descriptor it holds when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// A close-on-exec pipe whose two ends lie above the standard descriptors
// (which the tool may have been started without), so that wiring them to a
// child's 0, 1 and 2 can never clobber one another. The error is the system
// error text.
util::Expected<Pipe> make_pipe();

// Makes reads and writes on the descriptor return at once instead of
// waiting. The error is the system error text.
util::Status set_nonblocking(int fd);

}  // namespace process
