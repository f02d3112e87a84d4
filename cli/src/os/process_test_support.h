// Shared by the tests of the process layer, of interrupts and of input
// reading: whether a process has ended, and a TMPDIR of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Whether the process has exited but is not yet collected by its parent.
inline bool is_zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

// Whether the process exists and has not exited.
inline bool is_running(pid_t pid) { return pid > 0 && kill(pid, 0) == 0 && !is_zombie(pid); }

// True once the process is gone, or is a zombie waiting for init to collect
// it; polls for up to three seconds.
inline bool process_gone(pid_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (!is_running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A fresh TMPDIR for the test's lifetime, the old one restored after.
// Whatever the code under test created there must be gone by then: the
// destructor checks that the directory is empty, then removes it.
class TmpdirSandbox {
 public:
  TmpdirSandbox() {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) saved_ = old;
    std::string pattern = std::string(old != nullptr && *old != 0 ? old : "/tmp");
    pattern += "/os-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~TmpdirSandbox() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << testing::PrintToString(left);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TmpdirSandbox(const TmpdirSandbox&) = delete;
  TmpdirSandbox& operator=(const TmpdirSandbox&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};
