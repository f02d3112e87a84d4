// Uniquely named temporary directories under TMPDIR (else /tmp), removed
// with their contents when their owner releases them. Every live directory
// is also known to the interrupt handler, so that Ctrl-C leaves none behind.
#pragma once

#include <string>

#include "expected.h"

class TempDir {
 public:
  static util::Expected<TempDir> create();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // The absolute path of the directory.
  const std::string& path() const { return path_; }

 private:
  // Takes ownership of an existing directory and records it for the
  // interrupt handler.
  explicit TempDir(std::string path);
  void release();

  std::string path_;  // absolute; empty once moved from
  int slot_ = -1;     // the interrupt handler's record of the directory
};
