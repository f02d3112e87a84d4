// Shared by the tests of the process layer, of interrupts and of input
// reading: whether a process has ended, a forked copy of the test as
// subreaper, and a TMPDIR of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/reaper.h"
#include "os/subreaper.h"

// Whether the process has exited but is not yet collected by its parent.
inline bool is_zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

// How many children of this process are zombies (exited, not yet reaped),
// counting only those in process group `pgid` unless it is 0.
inline int zombie_children(pid_t pgid = 0) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    if (state == 'Z' && parent == getpid() && (pgid == 0 || group == pgid)) ++count;
  }
  return count;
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

// An environment of the test's own PATH alone.
inline std::map<std::string, std::string> path_only() {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
}

// Runs `body` in a forked copy of the test, which becomes a subreaper
// there (and only there), reaping the children handed to it as they exit
// when `reaping` is set; true when the body returned 0.
template <typename Body>
bool in_subreaper(Body body, bool reaping = false) {
  pid_t tool = fork();
  if (tool == 0) {
    if (!process::become_subreaper().ok() || !process::is_subreaper()) _exit(90);
    if (reaping && !process::start_reaping().ok()) _exit(91);
    _exit(body());
  }
  int status = 0;
  if (waitpid(tool, &status, 0) != tool) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
