// Runs the built quorvalin program for end-to-end tests: given words,
// standard input, working directory and extra environment, it returns what
// the program wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunOptions {
  std::string stdin_text;
  std::string cwd;                                       // empty: inherit
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  std::vector<std::string> unset_env;
  // Standard output is a pipe (copied into the output file by a process of
  // the test's own) instead of the file itself.
  bool stdout_pipe = false;
};

struct RunOutput {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

RunOutput run(const std::vector<std::string>& words, const RunOptions& options = {});

// The program started but not waited for, so that a test can signal it
// while it runs. Its output goes to files in a directory of its own.
class Started;
Started start(const std::vector<std::string>& words, const RunOptions& options = {});
// Waits for the program and collects what it wrote.
RunOutput finish(Started& started);

// The directory that holds the built program, for a PATH that finds it.
std::string program_dir();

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

class Started {
 public:
  pid_t pid() const { return pid_; }

 private:
  friend Started start(const std::vector<std::string>&, const RunOptions&);
  friend RunOutput finish(Started&);
  Started() = default;

  std::unique_ptr<TempDir> io_ = std::make_unique<TempDir>();
  pid_t pid_ = -1;
  pid_t copier_ = -1;  // with `RunOptions::stdout_pipe`
};

}  // namespace e2e
