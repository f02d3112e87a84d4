#include "lint/lint_bash.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "text.h"

extern char** environ;

namespace lint {
namespace {

constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The first executable "bash" along PATH; an empty entry is the working
// directory, as for execvp.
std::optional<std::string> find_bash() {
  const char* env = std::getenv("PATH");
  std::string_view search = env ? std::string_view(env) : kDefaultSearchPath;
  size_t start = 0;
  while (true) {
    size_t end = search.find(':', start);
    std::string_view dir = search.substr(start, end == std::string_view::npos ? end : end - start);
    std::string candidate = dir.empty() ? "bash" : std::string(dir) + "/bash";
    if (is_executable_file(candidate)) return dir.empty() ? "./bash" : candidate;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A close-on-exec pipe whose two ends are above the standard descriptors, so
// that wiring them to the child's 0, 1 and 2 can never clobber one another.
// Returns 0 or the errno of the failure.
int make_pipe(int fds[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return errno;
  int error = 0;
  for (int i = 0; i < 2; ++i) {
    fds[i] = raw[i] > 2 ? raw[i] : fcntl(raw[i], F_DUPFD_CLOEXEC, 3);
    if (fds[i] < 0 && error == 0) error = errno;
    if (fds[i] != raw[i]) close(raw[i]);
  }
  if (error == 0) return 0;
  close_fd(fds[0]);
  close_fd(fds[1]);
  return error;
}

// The running child and our ends of its three pipes.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;

  void close_pipes() {
    close_fd(in);
    close_fd(out);
    close_fd(err);
  }
};

util::Status spawn_bash(const std::string& bash, Child& child) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  int error = make_pipe(in);
  if (error == 0) error = make_pipe(out);
  if (error == 0) error = make_pipe(err);
  if (error != 0) {
    for (int* p : {in, out, err}) close_fd(p[0]), close_fd(p[1]);
    return util::make_error("failed to run bash -n: " + text::os_error(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // We ignore SIGPIPE; bash gets the default disposition back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  char arg0[] = "bash";
  char arg1[] = "-n";
  char* argv[] = {arg0, arg1, nullptr};
  int rc = posix_spawn(&child.pid, bash.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  child.in = in[1];
  child.out = out[0];
  child.err = err[0];
  if (rc != 0) {
    child.pid = -1;
    child.close_pipes();
    return util::make_error("failed to run bash -n: " + text::os_error(rc));
  }
  // Writes must never block: the loop below also has to drain the outputs.
  fcntl(child.in, F_SETFL, fcntl(child.in, F_GETFL) | O_NONBLOCK);
  return util::Ok{};
}

// Reads what is there; false on a read error. End of file closes `fd`.
bool drain(int& fd, std::string* sink) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0 && sink) sink->append(buffer, static_cast<size_t>(n));
  if (n == 0) close_fd(fd);
  return n >= 0 || errno == EINTR || errno == EAGAIN;
}

util::Expected<int> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return util::make_error("failed to wait for bash -n: " + text::os_error(errno));
  }
  return status;
}

// Feeds `code` and collects standard error until both outputs have ended.
util::Status exchange(Child& child, std::string_view code, std::string& errors) {
  size_t written = 0;
  if (code.empty()) close_fd(child.in);
  while (child.in >= 0 || child.out >= 0 || child.err >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    if (child.in >= 0) fds[count++] = {child.in, POLLOUT, 0};
    if (child.out >= 0) fds[count++] = {child.out, POLLIN, 0};
    if (child.err >= 0) fds[count++] = {child.err, POLLIN, 0};
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return util::make_error("failed to wait for bash -n: " + text::os_error(errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.in) {
        ssize_t n = write(child.in, code.data() + written, code.size() - written);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
          return util::make_error("failed to write shell block to bash -n: " + text::os_error(errno));
        if (n > 0) written += static_cast<size_t>(n);
        if (written == code.size()) close_fd(child.in);
      } else {
        int& fd = fds[i].fd == child.out ? child.out : child.err;
        if (!drain(fd, &fd == &child.err ? &errors : nullptr))
          return util::make_error("failed to wait for bash -n: " + text::os_error(errno));
      }
    }
  }
  return util::Ok{};
}

}  // namespace

util::Expected<SyntaxCheck> check_shell_syntax(std::string_view code) {
  // A write to a pipe whose reader has gone must fail, not end the tool.
  signal(SIGPIPE, SIG_IGN);
  std::optional<std::string> bash = find_bash();
  if (!bash) return util::make_error("bash is required to lint shell code blocks");
  Child child;
  if (auto started = spawn_bash(*bash, child); !started) return util::make_error(started.error());

  SyntaxCheck check;
  util::Status fed = exchange(child, code, check.errors);
  // Closing our ends lets bash finish by itself; it is reaped either way.
  child.close_pipes();
  util::Expected<int> status = wait_for(child.pid);
  if (!fed) return util::make_error(fed.error());
  if (!status) return util::make_error(status.error());
  check.ok = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return check;
}

}  // namespace lint
