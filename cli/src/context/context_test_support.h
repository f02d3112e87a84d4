// Test support for the context module: a scratch directory that also serves
// as the working directory and holds the TMPDIR that registries create their
// temporary directories in, so tests can see that none is left behind.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace context_test {

namespace fs = std::filesystem;

class Sandbox {
 public:
  Sandbox() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr) old_tmpdir_ = tmpdir;
    std::string pattern = (tmpdir != nullptr && *tmpdir != 0 ? std::string(tmpdir) : "/tmp");
    pattern += "/context-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = fs::canonical(pattern);
    fs::create_directory(tmp());
    setenv("TMPDIR", tmp().c_str(), 1);
    old_cwd_ = fs::current_path();
    fs::current_path(path_);
  }
  // Registries made inside the sandbox are gone by now: nothing of theirs
  // may be left in TMPDIR.
  ~Sandbox() {
    EXPECT_TRUE(leftovers().empty()) << "left in TMPDIR: " << testing::PrintToString(leftovers());
    fs::current_path(old_cwd_);
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Canonical, and the working directory while the sandbox lives.
  const fs::path& path() const { return path_; }
  // The TMPDIR of the registries under test.
  fs::path tmp() const { return path_ / "tmp"; }

  // Writes a file below the sandbox, creating its parent directories.
  fs::path write(const std::string& relative, const std::string& content) const {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The names left in TMPDIR.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp())) names.push_back(entry.path().string());
    return names;
  }

 private:
  fs::path path_;
  fs::path old_cwd_;
  std::optional<std::string> old_tmpdir_;
};

}  // namespace context_test
