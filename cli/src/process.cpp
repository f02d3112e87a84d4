/*
 * run_bash ignores all of its arguments and always returns the error "not implemented yet".
 */
#include "process.h"

namespace process {

util::Expected<ProcessResult> run_bash(const std::string&, const std::filesystem::path&,
                                       const std::map<std::string, std::string>&, uint64_t) {
  return util::make_error("not implemented yet");
}

}  // namespace process
