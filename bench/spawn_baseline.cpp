// The floor under the test runner's cost per case: runs each line of a file
// as `bash -c` with "set -e" first, one after another, with standard input
// from /dev/null and both outputs read to their end, and waits for each.
// No parsing, no comparison, no directories: what any runner must pay.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Reads both pipes until each reaches end of file.
void drain(int out, int err) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      if (read(fd.fd, buffer, sizeof buffer) <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --open;
      }
    }
  }
}

bool run(const std::string& script) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::string program = "set -e\n" + script;
  char arg0[] = "bash";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, program.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "bash", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (rc != 0) return false;
  drain(out[0], err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spawn_baseline SCRIPTS\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string line;
  int failed = 0;
  while (std::getline(in, line)) failed += run(line) ? 0 : 1;
  return failed == 0 ? 0 : 1;
}
