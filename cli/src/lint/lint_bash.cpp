/*
 * Runs bash in parse-only mode over one shell block and returns whether it parsed, plus bash's
 * standard error. Only a missing bash or a failed start, write or wait becomes an error.
 */
#include "lint/lint_bash.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "os/spawn.h"

namespace lint {

util::Expected<SyntaxCheck> check_shell_syntax(std::string_view code) {
  const char* path = std::getenv("PATH");
  auto bash = process::find_program(
      "bash", path != nullptr ? std::optional<std::string_view>(path) : std::nullopt, {});
  if (!bash) return util::make_error("bash is required to lint shell code blocks");

  process::Command command;
  command.program = std::move(*bash);
  command.argv = {"bash", "-n"};
  command.input = code;
  command.words = {"failed to run bash -n: ", "failed to write shell block to bash -n: ",
                   "failed to wait for bash -n: "};
  auto run = process::run_command(command);
  if (!run) return util::make_error(run.error());
  // A nonzero exit is a parse failure reported in the result, not an error of the call.
  return SyntaxCheck{run->exit_code == 0, std::move(run->stderr)};
}

}  // namespace lint
