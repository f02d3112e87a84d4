// Shared by the tests of the process layer and of interrupts: whether a
// process has ended.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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
