#include "os/spawn.h"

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
#include <utility>

#include "os/interrupt.h"
#include "os/pipe.h"
#include "os/process_group.h"
#include "os/reaper.h"
#include "text.h"

extern char** environ;

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

// Where programs are looked for when there is no PATH: the system's default
// search path, as execvp uses it.
constexpr std::string_view DEFAULT_PATH = "/bin:/usr/bin";

// When the kernel offers no pidfd, the wait wakes at least this often to
// see whether the child has exited.
constexpr int FALLBACK_POLL_MS = 10;

size_t limit = CAPTURE_LIMIT;

util::Error failed(std::string_view words, std::string system_text) {
  return util::make_error(std::string(words) + system_text);
}

util::Error failed(std::string_view words, int errnum) {
  return failed(words, text::os_error(errnum));
}

bool has_nul(std::string_view value) { return value.find('\0') != std::string_view::npos; }

bool has_nul(const Command& command) {
  if (has_nul(command.program) || has_nul(command.cwd.native())) return true;
  for (const std::string& word : command.argv) {
    if (has_nul(word)) return true;
  }
  if (command.env == nullptr) return false;
  for (const auto& [name, value] : *command.env) {
    if (has_nul(name) || has_nul(value)) return true;
  }
  return false;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The PATH the child will search: its own environment's.
std::optional<std::string_view> search_path(const Command& command) {
  if (command.env == nullptr) {
    const char* path = getenv("PATH");
    if (path == nullptr) return std::nullopt;
    return std::string_view(path);
  }
  auto it = command.env->find("PATH");
  if (it == command.env->end()) return std::nullopt;
  return std::string_view(it->second);
}

// The spawned child until it is collected. Leaving scope early (an error)
// kills it, or its group, and reaps it, so nothing outlives the call.
class Child {
 public:
  // Called with SIGCHLD held back, so that the child is held before the
  // reaper (os/reaper.h) could collect it.
  Child(pid_t pid, bool own_group) : pid_(pid), own_group_(own_group), slot_(hold(pid)) {
    if (own_group_) interrupt::set_child_group(pid);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    kill_all();
    static_cast<void>(collect());
  }

  pid_t pid() const { return pid_; }
  bool own_group() const { return own_group_; }
  // Whether the reaper leaves the child to this record; only a lack of
  // memory keeps it from doing so.
  bool held() const { return slot_ >= 0; }

  // SIGKILL to the child, and to its whole group when it leads one.
  int kill_all() const { return kill(own_group_ ? -pid_ : pid_, SIGKILL); }

  // Whether the child has exited, without collecting it: until it is
  // reaped its pid keeps naming its process group, so the group can still
  // be killed safely.
  util::Expected<bool> exited() const {
    siginfo_t info{};
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return util::make_error(text::os_error(errno));
    }
    return info.si_pid == pid_;
  }

  // Waits for the child to end and reaps it: its exit status, or 1 when a
  // signal ended it.
  util::Expected<int32_t> collect() {
    if (own_group_) interrupt::clear_child_group();
    pid_t pid = std::exchange(pid_, 0);
    siginfo_t info{};
    int rc = 0;
    while ((rc = waitid(P_PID, pid, &info, WEXITED)) != 0 && errno == EINTR) {
    }
    int error = errno;
    release(std::exchange(slot_, -1));
    if (rc != 0) return util::make_error(text::os_error(error));
    return info.si_code == CLD_EXITED ? info.si_status : 1;
  }

 private:
  pid_t pid_;
  bool own_group_;
  int slot_;
};

// SIGPIPE ignored for the guard's lifetime, the old disposition restored
// after; inactive when not `wanted`.
class SigpipeIgnored {
 public:
  explicit SigpipeIgnored(bool wanted) : active_(wanted) {
    if (!active_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    active_ = sigaction(SIGPIPE, &ignore, &saved_) == 0;
  }
  ~SigpipeIgnored() {
    if (active_) sigaction(SIGPIPE, &saved_, nullptr);
  }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  bool active_;
  struct sigaction saved_ {};
};

// The child's ends of its standard streams; `in` is -1 for the null device.
struct ChildEnds {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Spawns the program, in a process group of its own when asked, with the
// signal mask cleared and SIGPIPE back to its default. Returns the pid or
// the errno of the failure.
util::Expected<pid_t> start(const std::string& program, const Command& command, ChildEnds ends) {
  std::vector<char*> argv;
  argv.reserve(command.argv.size() + 1);
  for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (command.env != nullptr) {
    entries.reserve(command.env->size());
    for (const auto& [name, value] : *command.env) entries.push_back(name + "=" + value);
    envp.reserve(entries.size() + 1);
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());
  if (ends.in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, ends.in, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, ends.out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends.err, STDERR_FILENO);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (command.own_group) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = 0;
  char** env = command.env != nullptr ? envp.data() : environ;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return util::make_error(text::os_error(rc));
  return pid;
}

// One output stream of the child: our end of its pipe and the bytes read.
struct Output {
  Fd fd;
  std::string bytes;
};

// The child's standard input: our end of its pipe, what is left to write
// and the errno of a failed write (0: none).
struct Input {
  Fd fd;
  std::string_view left;
  int error = 0;
};

// Reads what the pipe holds now; at end of file the descriptor is closed.
// Bytes past the capture limit are dropped. Returns whether the limit was
// reached, or the errno of a failed read.
util::Expected<bool> drain(Output& stream) {
  char buffer[65536];
  bool full = false;
  while (stream.fd.valid()) {
    ssize_t n = read(stream.fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      size_t room = limit - std::min(limit, stream.bytes.size());
      if (static_cast<size_t>(n) > room) full = true;
      stream.bytes.append(buffer, std::min(room, static_cast<size_t>(n)));
    } else if (n == 0) {
      stream.fd.reset();
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN) {
      break;
    } else {
      return util::make_error(text::os_error(errno));
    }
  }
  return full;
}

// Writes what the pipe takes now; once all is written, or a write has
// failed, the descriptor is closed.
void feed(Input& input) {
  while (input.fd.valid()) {
    if (input.left.empty()) {
      input.fd.reset();
      return;
    }
    ssize_t n = write(input.fd.get(), input.left.data(), input.left.size());
    if (n >= 0) {
      input.left.remove_prefix(static_cast<size_t>(n));
    } else if (errno == EAGAIN) {
      return;
    } else if (errno != EINTR) {
      input.error = errno;
      input.fd.reset();
    }
  }
}

// The deadline `timeout` seconds after `start`; none when there is no
// timeout or it lies beyond what the clock can represent.
std::optional<Clock::time_point> deadline_after(Clock::time_point start,
                                                std::optional<uint64_t> timeout) {
  using std::chrono::seconds;
  if (!timeout) return std::nullopt;
  auto headroom = Clock::time_point::max() - start;
  if (*timeout >= static_cast<uint64_t>(std::chrono::duration_cast<seconds>(headroom).count())) {
    return std::nullopt;
  }
  return start + seconds(static_cast<seconds::rep>(*timeout));
}

// How long one poll may sleep: until the deadline (rounded up to whole
// milliseconds, so it never wakes early and spins), and at most
// FALLBACK_POLL_MS while the child's exit cannot be polled for directly.
int poll_timeout(std::optional<Clock::time_point> deadline, Clock::time_point now, bool capped) {
  long long ms = LLONG_MAX;
  if (deadline) ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  if (capped) ms = std::min<long long>(ms, FALLBACK_POLL_MS);
  if (ms >= INT_MAX) return -1;
  return static_cast<int>(ms);
}

// How the wait ended, besides the child's own exit.
struct Ending {
  bool timed_out = false;
  std::string_view overflowed;
};

// The child's pipes during the wait.
struct Streams {
  Input in;
  Output out;
  Output err;

  bool open() const { return in.fd.valid() || out.fd.valid() || err.fd.valid(); }

  // Reads both outputs; an output at the capture limit is named in `ending`.
  util::Status drain_outputs(Ending& ending) {
    for (auto [stream, name] : {std::pair{&out, "stdout"}, std::pair{&err, "stderr"}}) {
      auto full = drain(*stream);
      if (!full) return util::make_error(full.error());
      if (*full && ending.overflowed.empty()) ending.overflowed = name;
    }
    return util::Ok{};
  }
};

// Waits for the child and its output, feeding its input meanwhile.
//
// The child may exit while processes it started still hold the pipes;
// their output is read until the pipes close or the deadline passes. At the
// deadline, once a stream has reached the capture limit, or once the child
// has died of an interrupt (recorded meanwhile, or before the start when
// `stopped`), the child (its group) is killed, exited or not, and what the
// pipes hold by then is the output.
util::Expected<Ending> wait(Child& child, Streams& streams,
                            std::optional<Clock::time_point> deadline, bool stopped) {
  Fd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, child.pid(), 0)));
  bool exited = false;
  Ending ending;
  const int pending_at_start = interrupt::pending();
  for (;;) {
    if (!exited) {
      auto check = child.exited();
      if (!check) return util::make_error(check.error());
      exited = *check;
    }
    if (exited && !streams.open()) return ending;
    Clock::time_point now = Clock::now();
    bool late = deadline && now >= *deadline;
    // An interrupt recorded during this run has killed the child's group;
    // processes that escaped it must not hold the run up until the deadline.
    bool interrupted = exited && child.own_group() &&
                       (stopped || interrupt::pending() != pending_at_start);
    if (late || interrupted || !ending.overflowed.empty()) {
      if (child.kill_all() != 0 && !exited) return util::make_error(text::os_error(errno));
      if (auto read = streams.drain_outputs(ending); !read) return util::make_error(read.error());
      ending.timed_out = ending.overflowed.empty() && !exited;
      return ending;
    }
    pollfd fds[4];
    nfds_t count = 0;
    if (streams.in.fd.valid()) fds[count++] = {streams.in.fd.get(), POLLOUT, 0};
    for (Output* stream : {&streams.out, &streams.err}) {
      if (stream->fd.valid()) fds[count++] = {stream->fd.get(), POLLIN, 0};
    }
    if (!exited && exit_fd.valid()) fds[count++] = {exit_fd.get(), POLLIN, 0};
    int timeout_ms = poll_timeout(deadline, now, !exited && !exit_fd.valid());
    if (poll(fds, count, timeout_ms) < 0 && errno != EINTR) {
      return util::make_error(text::os_error(errno));
    }
    feed(streams.in);
    if (auto read = streams.drain_outputs(ending); !read) return util::make_error(read.error());
  }
}

// The pipes of the three standard streams; no input pipe when the input is
// the null device. Our ends do not block.
util::Expected<Streams> open_streams(const Command& command, ChildEnds& ends,
                                     std::vector<Fd>& child_ends) {
  Streams streams;
  for (Output* stream : {&streams.out, &streams.err}) {
    auto pipe = make_pipe();
    if (!pipe) return util::make_error(pipe.error());
    if (auto set = set_nonblocking(pipe->read.get()); !set) return util::make_error(set.error());
    (stream == &streams.out ? ends.out : ends.err) = pipe->write.get();
    child_ends.push_back(std::move(pipe->write));
    stream->fd = std::move(pipe->read);
  }
  if (command.input) {
    auto pipe = make_pipe();
    if (!pipe) return util::make_error(pipe.error());
    if (auto set = set_nonblocking(pipe->write.get()); !set) return util::make_error(set.error());
    ends.in = pipe->read.get();
    child_ends.push_back(std::move(pipe->read));
    streams.in.fd = std::move(pipe->write);
    streams.in.left = *command.input;
  }
  return streams;
}

}  // namespace

util::Expected<std::string> find_program(std::string_view name,
                                         std::optional<std::string_view> search,
                                         const std::filesystem::path& cwd) {
  std::string_view rest = search.value_or(DEFAULT_PATH);
  int error = ENOENT;
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    std::filesystem::path dir = entry.empty() ? std::filesystem::path(".") : entry;
    if (dir.is_relative()) dir = cwd / dir;
    std::string candidate = (dir / name).string();
    if (is_executable_file(candidate)) {
      if (candidate.front() == '/') return candidate;
      std::error_code ec;
      std::filesystem::path absolute = std::filesystem::absolute(candidate, ec);
      if (ec) return util::make_error(text::os_error(ec.value()));
      return absolute.string();
    }
    if (errno == EACCES) error = EACCES;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return util::make_error(text::os_error(error));
}

namespace {

// The program as given when it names a path, else looked up.
util::Expected<std::string> resolve(const Command& command) {
  if (command.program.find('/') != std::string::npos) return command.program;
  return find_program(command.program, search_path(command), command.cwd);
}

}  // namespace

util::Expected<ProcessResult> run_command(const Command& command) {
  if (has_nul(command)) return util::make_error("nul byte found in provided data");
  const FailureWords& words = command.words;
  auto program = resolve(command);
  if (!program) return failed(words.start, program.error());
  ChildEnds ends;
  std::vector<Fd> child_ends;
  auto streams = open_streams(command, ends, child_ends);
  if (!streams) return failed(words.start, streams.error());
  SigpipeIgnored sigpipe(command.input.has_value());

  std::optional<Child> child;
  Clock::time_point started;
  bool stopped = false;
  {
    // An interrupt that arrives while the child starts waits until its
    // group is recorded, so the handler can kill it.
    interrupt::Blocked blocked;
    auto pid = start(*program, command, ends);
    if (!pid) return failed(words.start, pid.error());
    child.emplace(*pid, command.own_group);
    if (!child->held()) {
      child.reset();
      return failed(words.start, ENOMEM);
    }
    started = Clock::now();
    // An interrupt recorded before the start found no child to kill: this
    // one is killed at once, unless a teardown runs it.
    stopped = command.own_group && interrupt::stops_new_child();
    if (stopped) child->kill_all();
  }
  child_ends.clear();

  auto ending = wait(*child, *streams, deadline_after(started, command.timeout), stopped);
  if (!ending) return failed(words.wait, ending.error());
  pid_t pgid = child->pid();
  auto exit_code = child->collect();
  if (!exit_code) return failed(words.wait, exit_code.error());
  // What a killed run left is dying; the jobs of a run that ended by
  // itself go on, owned by the current group owner.
  if (command.own_group && !ending->timed_out && ending->overflowed.empty()) {
    adopt_survivors(pgid);
  }
  if (streams->in.error != 0) return failed(words.input, streams->in.error);
  return ProcessResult{std::move(streams->out.bytes), std::move(streams->err.bytes), *exit_code,
                       ending->timed_out, ending->overflowed};
}

size_t capture_limit() { return limit; }

void set_capture_limit_for_testing(size_t bytes) { limit = bytes; }

}  // namespace process
