#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "os/interrupt.h"
#include "text.h"

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

// Where bash is looked for when the child environment has no PATH: the
// system's default search path, as execvp uses it.
constexpr std::string_view DEFAULT_PATH = "/bin:/usr/bin";

// When the kernel offers no pidfd, the wait wakes at least this often to
// see whether bash has exited.
constexpr int FALLBACK_POLL_MS = 10;

util::Error os_error(int errnum) { return util::make_error(text::os_error(errnum)); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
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

// One output stream of the child: the read end of its pipe and the bytes
// read so far.
struct Stream {
  Fd fd;
  std::string bytes;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Keeps a descriptor off 0, 1 and 2 (which the tool may have been started
// without), so that the child's redirections cannot clobber it.
int above_std(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// A close-on-exec pipe whose read end does not block.
util::Expected<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  Pipe pipe{Fd(above_std(fds[0])), Fd(above_std(fds[1]))};
  if (!pipe.read.valid() || !pipe.write.valid()) return os_error(errno);
  if (fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK) != 0) return os_error(errno);
  return pipe;
}

bool has_nul(std::string_view value) { return value.find('\0') != std::string_view::npos; }

bool has_nul(const std::string& script, const std::filesystem::path& cwd,
             const std::map<std::string, std::string>& env) {
  if (has_nul(script) || has_nul(cwd.native())) return true;
  for (const auto& [name, value] : env) {
    if (has_nul(name) || has_nul(value)) return true;
  }
  return false;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Searches the child's PATH the way execvp would in the child: an empty
// entry is the working directory, relative entries are taken from the
// child's working directory. Returns an absolute path, since the child
// changes directory before it executes bash.
util::Expected<std::string> find_bash(const std::filesystem::path& cwd,
                                      const std::map<std::string, std::string>& env) {
  auto it = env.find("PATH");
  std::string_view search = it != env.end() ? std::string_view(it->second) : DEFAULT_PATH;
  int error = ENOENT;
  for (;;) {
    size_t colon = search.find(':');
    std::string_view entry = search.substr(0, colon);
    std::filesystem::path dir = entry.empty() ? std::filesystem::path(".") : entry;
    if (dir.is_relative()) dir = cwd / dir;
    std::string candidate = (dir / "bash").string();
    if (is_executable_file(candidate)) {
      if (candidate.front() == '/') return candidate;
      std::error_code ec;
      std::filesystem::path absolute = std::filesystem::absolute(candidate, ec);
      if (ec) return os_error(ec.value());
      return absolute.string();
    }
    if (errno == EACCES) error = EACCES;
    if (colon == std::string_view::npos) break;
    search.remove_prefix(colon + 1);
  }
  return os_error(error);
}

// The spawned bash until it is reaped. Leaving scope early (an error)
// kills its whole group and reaps it, so nothing outlives the call.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) { interrupt::set_child_group(pid); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    static_cast<void>(reap());
  }

  pid_t pid() const { return pid_; }

  // Whether bash has exited, without collecting it: until it is reaped
  // its pid keeps naming its process group, so the group can still be
  // killed safely.
  util::Expected<bool> exited() const {
    siginfo_t info{};
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return os_error(errno);
    return info.si_pid == pid_;
  }

  // Collects bash: its exit status, or 1 when a signal ended it.
  util::Expected<int32_t> reap() {
    interrupt::clear_child_group();
    int status = 0;
    pid_t pid = std::exchange(pid_, 0);
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return os_error(errno);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }

 private:
  pid_t pid_;
};

// Spawns bash in a process group of its own, with standard input from the
// null device, output into the write ends, the signal mask cleared and
// SIGPIPE back to its default (the tool itself ignores it).
util::Expected<pid_t> spawn(const std::string& bash, const std::string& script,
                            const std::filesystem::path& cwd,
                            const std::map<std::string, std::string>& env, int out, int err) {
  std::string program = "set -e\n" + script;
  char arg0[] = "bash";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, program.data(), nullptr};
  std::vector<std::string> entries;
  entries.reserve(env.size());
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, bash.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return os_error(rc);
  return pid;
}

// Reads what the pipe holds now. At end of file the descriptor is closed.
void drain(Stream& stream) {
  char buffer[65536];
  while (stream.fd.valid()) {
    ssize_t n = read(stream.fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      stream.bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      stream.fd.reset();
    }
  }
}

// The deadline `timeout` seconds after `start`; none when it lies beyond
// what the clock can represent.
std::optional<Clock::time_point> deadline_after(Clock::time_point start, uint64_t timeout) {
  using std::chrono::seconds;
  auto headroom = Clock::time_point::max() - start;
  if (timeout >= static_cast<uint64_t>(std::chrono::duration_cast<seconds>(headroom).count())) {
    return std::nullopt;
  }
  return start + seconds(static_cast<seconds::rep>(timeout));
}

// How long one poll may sleep: until the deadline (rounded up to whole
// milliseconds, so it never wakes early and spins), and at most
// FALLBACK_POLL_MS while bash's exit cannot be polled for directly.
int poll_timeout(std::optional<Clock::time_point> deadline, Clock::time_point now,
                 bool capped) {
  long long ms = LLONG_MAX;
  if (deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
    ms = left.count();
  }
  if (capped) ms = std::min<long long>(ms, FALLBACK_POLL_MS);
  if (ms >= INT_MAX) return -1;
  return static_cast<int>(ms);
}

// Waits for bash and its output. Returns whether the deadline killed bash.
//
// Bash may exit while processes it started still hold the pipes; their
// output is read until the pipes close or the deadline passes. At the
// deadline the whole group is killed, bash or no bash, and what the pipes
// hold by then is the output.
util::Expected<bool> wait(Child& child, Stream& out, Stream& err,
                          std::optional<Clock::time_point> deadline) {
  Fd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, child.pid(), 0)));
  bool exited = false;
  for (;;) {
    if (!exited) {
      auto check = child.exited();
      if (!check) return util::make_error(check.error());
      exited = *check;
    }
    if (exited && !out.fd.valid() && !err.fd.valid()) return false;
    Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) {
      if (kill(-child.pid(), SIGKILL) != 0 && !exited) return os_error(errno);
      drain(out);
      drain(err);
      return !exited;
    }
    pollfd fds[3];
    nfds_t count = 0;
    for (Stream* stream : {&out, &err}) {
      if (stream->fd.valid()) fds[count++] = {stream->fd.get(), POLLIN, 0};
    }
    if (!exited && exit_fd.valid()) fds[count++] = {exit_fd.get(), POLLIN, 0};
    int timeout_ms = poll_timeout(deadline, now, !exited && !exit_fd.valid());
    if (poll(fds, count, timeout_ms) < 0 && errno != EINTR) return os_error(errno);
    drain(out);
    drain(err);
  }
}

}  // namespace

util::Expected<ProcessResult> run_bash(const std::string& script,
                                       const std::filesystem::path& cwd,
                                       const std::map<std::string, std::string>& env,
                                       uint64_t timeout) {
  if (has_nul(script, cwd, env)) return util::make_error("nul byte found in provided data");
  auto bash = find_bash(cwd, env);
  if (!bash) return util::make_error(bash.error());
  auto out_pipe = make_pipe();
  if (!out_pipe) return util::make_error(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return util::make_error(err_pipe.error());

  std::optional<Child> child;
  Clock::time_point start;
  {
    // An interrupt that arrives while bash starts waits until its group is
    // recorded, so the handler can kill it.
    interrupt::Blocked blocked;
    auto pid = spawn(*bash, script, cwd, env, out_pipe->write.get(), err_pipe->write.get());
    if (!pid) return util::make_error(pid.error());
    child.emplace(*pid);
    start = Clock::now();
  }
  out_pipe->write.reset();
  err_pipe->write.reset();

  Stream out{std::move(out_pipe->read), {}};
  Stream err{std::move(err_pipe->read), {}};
  auto timed_out = wait(*child, out, err, deadline_after(start, timeout));
  if (!timed_out) return util::make_error(timed_out.error());
  auto exit_code = child->reap();
  if (!exit_code) return util::make_error(exit_code.error());

  ProcessResult result;
  result.stdout = text::lossy_utf8(out.bytes);
  result.stderr = text::lossy_utf8(err.bytes);
  result.exit_code = *exit_code;
  result.timed_out = *timed_out;
  return result;
}

}  // namespace process
