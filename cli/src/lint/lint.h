// The `lint` command: checks one document without running it and prints
// the report as text lines or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "lint/lint_scan.h"

struct LintArgs {
  std::string spec;
  uint64_t min_like_len = 10;
  bool json = false;
};

namespace lint {

// The usage text, without a final LF.
extern const std::string_view USAGE;

ParsedArgs<LintArgs> parse_args(const std::vector<std::string>& words);
int run(const LintArgs& args);

// The two printed forms of a report. Neither ends with an LF.
std::string render_text(const json::Value& report);
util::Expected<std::string> render_json(const json::Value& report);

}  // namespace lint
