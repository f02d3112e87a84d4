// A directory for the test command's end-to-end tests: documents and
// configuration files written into it, the program run there with a TMPDIR
// of its own and with itself on PATH (so that piped checks find it), and a
// check that nothing is left in that TMPDIR.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_binary.h"

namespace e2e {

class Workspace {
 public:
  Workspace() { std::filesystem::create_directory(tmp()); }

  const std::string& path() const { return dir_.path(); }
  std::string tmp() const { return dir_.path() + "/tmp"; }
  std::string write(const std::string& relative, const std::string& content) const {
    return dir_.write(relative, content);
  }

  RunOptions options() const {
    RunOptions options;
    options.cwd = path();
    const char* path_env = std::getenv("PATH");
    options.env = {{"TMPDIR", tmp()},
                   {"PATH", program_dir() + ":" + (path_env ? path_env : "/usr/bin:/bin")}};
    return options;
  }

  // `quorvalin test` and the words, run in the workspace.
  RunOutput test(std::vector<std::string> words) const {
    words.insert(words.begin(), "test");
    return run(words, options());
  }

  // The content of a file in the workspace ("<missing>" when absent).
  std::string read(const std::string& relative) const {
    std::ifstream in(path() + "/" + relative, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // What the runs left in their TMPDIR.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  TempDir dir_;
};

using Files = std::vector<std::pair<std::string, std::string>>;

// One run of the test command on documents written for it: both streams
// and the status byte for byte, then the files the run is to leave in the
// workspace, then an empty TMPDIR.
struct DocCase {
  std::string name;
  Files files;
  std::string out;
  std::string err;
  int status;
  std::vector<std::string> words = {"-v", "doc.md"};
  Files after = {};
};

inline void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

inline void check(const DocCase& c) {
  Workspace workspace;
  for (const auto& [path, content] : c.files) workspace.write(path, content);
  RunOutput result = workspace.test(c.words);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
  for (const auto& [path, content] : c.after) EXPECT_EQ(workspace.read(path), content) << path;
  EXPECT_TRUE(workspace.leftovers().empty()) << testing::PrintToString(workspace.leftovers());
}

inline Files doc(std::string text) { return {{"doc.md", std::move(text)}}; }

}  // namespace e2e
