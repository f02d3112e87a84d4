/*
 * Runs the built program in a child process and collects what it wrote for the end-to-end tests.
 * start forks and execs the program with standard input read from a file and both outputs written
 * to files in a TempDir owned by the Started value. When stdout_pipe is set, a second forked
 * copier drains a pipe into the stdout file instead. finish must come after start: it waits for
 * the program, then for the copier, then reads the two files. run is start followed by finish.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An unset or empty TMPDIR falls back to /tmp.
std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// Starts a process that copies what the pipe's read end brings into the
// file until the last writer has closed it; returns its pid.
pid_t start_copier(int pipe_read, int pipe_write, const std::string& path) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  // The copier must drop its inherited write end, or its own read would never see end of file.
  close(pipe_write);
  int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Status 127 when the output file cannot be opened; 1 below when a write comes up short.
  if (out < 0) _exit(127);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_read, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, static_cast<size_t>(n)) != n) _exit(1);
  }
  _exit(0);
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the buffer of pattern must stay writable.
  std::string pattern = temp_root() + "/quorvalin-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  // Parent directories are created first, so a relative name such as "sub/x.md" works.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

// Standard input and both outputs go through files so that no pipe can fill
// up and block the child, whatever it writes.
Started start(const std::vector<std::string>& words, const RunOptions& options) {
  Started started;
  // The stdin file is written even when the text is empty, so the child always has a file to open
  // for input.
  std::string in_path = started.io_->write("stdin", options.stdin_text);
  std::string out_path = started.io_->path() + "/stdout";
  std::string err_path = started.io_->path() + "/stderr";

  int pipe_ends[2] = {-1, -1};
  if (options.stdout_pipe) {
    // O_CLOEXEC closes both pipe ends at exec; dup2 onto fd 1 gives a copy without that flag, so
    // the program keeps only its stdout.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    started.copier_ = start_copier(pipe_ends[0], pipe_ends[1], out_path);
    // The parent keeps no read end; the copier is the only reader.
    close(pipe_ends[0]);
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = options.stdout_pipe ? pipe_ends[1]
                                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // Unsetting runs before setting, so a name in both lists ends up set.
    for (const auto& name : options.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QUORVALIN_BIN));
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(QUORVALIN_BIN, argv.data());
    _exit(127);
  }
  // The parent must close its write end, or the copier would wait for end of file forever.
  if (options.stdout_pipe) close(pipe_ends[1]);
  started.pid_ = pid;
  return started;
}

RunOutput finish(Started& started) {
  int wstatus = 0;
  // The empty loop retries waitpid until it succeeds, for example after an interrupting signal.
  while (waitpid(started.pid_, &wstatus, 0) < 0) {
  }
  // The copier ends once the program and whatever inherited its output
  // have closed the pipe.
  while (started.copier_ > 0 && waitpid(started.copier_, nullptr, 0) < 0) {
  }
  RunOutput result;
  result.out = read_file(started.io_->path() + "/stdout");
  result.err = read_file(started.io_->path() + "/stderr");
  // A death by signal becomes 128 plus the signal number, e.g. SIGKILL (9) gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

RunOutput run(const std::vector<std::string>& words, const RunOptions& options) {
  Started started = start(words, options);
  return finish(started);
}

std::string program_dir() { return std::filesystem::path(QUORVALIN_BIN).parent_path().string(); }

}  // namespace e2e
