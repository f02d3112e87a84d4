// Runs the built quorvalin program for end-to-end tests: given words,
// standard input, working directory and extra environment, it returns what
// the program wrote and how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunOptions {
  std::string stdin_text;
  std::string cwd;                                       // empty: inherit
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  std::vector<std::string> unset_env;
};

struct RunOutput {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

RunOutput run(const std::vector<std::string>& words, const RunOptions& options = {});

// Shorthand for the common case: words and standard input only.
inline RunOutput run_with_input(const std::vector<std::string>& words, std::string stdin_text) {
  RunOptions options;
  options.stdin_text = std::move(stdin_text);
  return run(words, options);
}

// A fresh directory under TMPDIR (else /tmp), removed with its contents when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file below the directory, creating parent directories.
  std::string write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace e2e
