#include "os/process.h"

#include <utility>

#include "os/spawn.h"
#include "text.h"

namespace process {
namespace {

// The bytes as text: moved as they are when valid UTF-8 (no copy of a
// large output), else with each invalid sequence replaced.
std::string decoded(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::lossy_utf8(bytes);
}

// "1 GiB" for the real limit; a test's smaller limit in bytes.
std::string limit_text(size_t limit) {
  if (limit == CAPTURE_LIMIT) return "1 GiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

util::Expected<ProcessResult> run_bash(const std::string& script,
                                       const std::filesystem::path& cwd,
                                       const std::map<std::string, std::string>& env,
                                       uint64_t timeout) {
  Command command;
  command.program = "bash";
  command.argv = {"bash", "-c", "set -e\n" + script};
  command.cwd = cwd;
  command.env = &env;
  command.timeout = timeout;
  command.own_group = true;
  auto result = run_command(command);
  if (!result) return result;
  result->stdout = decoded(std::move(result->stdout));
  result->stderr = decoded(std::move(result->stderr));
  return result;
}

std::string overflow_message(const ProcessResult& result) {
  if (result.overflowed.empty()) return "";
  return std::string(result.overflowed) + " exceeded the capture limit of " +
         limit_text(capture_limit());
}

}  // namespace process
