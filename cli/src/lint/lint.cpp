/*
 * Runs the lint command. parse_args turns the words into LintArgs or an exit status. run checks
 * that the spec is a regular file, lints its canonical path with the given minimum like-literal
 * length, and renders the report as text or pretty JSON. The result is written to stdout with a
 * final LF. The exit status is 0 for no findings, 1 for findings or any later error, and 2 for a
 * missing spec file.
 */
#include "lint/lint.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "output.h"
#include "text.h"

namespace lint {

const std::string_view USAGE =
    "quorvalin lint - Lint markdown spec assertions without executing them.\n"
    "\n"
    "Usage:\n"
    "    quorvalin lint [OPTIONS] SPEC\n"
    "\n"
    "Arguments:\n"
    "    SPEC                 Markdown spec file to inspect\n"
    "\n"
    "Options:\n"
    "    --min-like-len N     Flag quorvalin like literals shorter than this length (default: 10)\n"
    "    --json               Emit structured JSON instead of human-readable lines\n"
    "    -h, --help           Show this help";

namespace {

using output::print_line;

// stat follows links, so a link to a regular file passes.
bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Absolute with links, "." and ".." resolved; the path itself when that fails.
std::string canonical_or_same(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  free(resolved);
  return result;
}

}  // namespace

// Words are read left to right, so an earlier error wins over a later -h. A lone "-" counts as an
// unknown option, and an empty word is taken as the spec. --min-like-len consumes the next word,
// even one starting with "-".
ParsedArgs<LintArgs> parse_args(const std::vector<std::string>& words) {
  LintArgs args;
  bool have_spec = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      print_line(stdout, USAGE);
      return 0;
    }
    if (word == "--json") {
      args.json = true;
    } else if (word == "--min-like-len") {
      if (i + 1 == words.size()) return output::print_error("--min-like-len requires a value");
      std::optional<uint64_t> value = text::parse_unsigned(words[++i]);
      if (!value) return output::print_error("--min-like-len must be an integer");
      args.min_like_len = *value;
    } else if (!word.empty() && word[0] == '-') {
      return output::print_error("unknown option: " + text::lossy_utf8(word));
    } else if (have_spec) {
      return output::print_error("too many arguments");
    } else {
      args.spec = word;
      have_spec = true;
    }
  }
  if (!have_spec) return output::print_error("spec path required");
  return args;
}

std::string render_text(const json::Value& report) {
  std::string out = "spec=" + report["spec"].get<std::string>() + "\n";
  out += "findings=" + std::to_string(report["finding_count"].get<uint64_t>());
  for (const json::Value& f : report["findings"]) {
    out += "\nFAIL line " + std::to_string(f["line"].get<uint64_t>()) + " " + f["rule"].get<std::string>() +
           ": " + f["message"].get<std::string>();
  }
  return out;
}

util::Expected<std::string> render_json(const json::Value& report) {
  try {
    // json::pretty may throw; its message is returned as the error instead.
    return json::pretty(report);
  } catch (const std::exception& e) {
    return util::make_error(e.what());
  }
}

int run(const LintArgs& args) {
  // Feeding bash must fail with an error, not end the tool, when bash stops
  // reading early.
  signal(SIGPIPE, SIG_IGN);
  if (!is_regular_file(args.spec)) {
    print_line(stderr, "Error: spec file not found: " + text::lossy_utf8(args.spec));
    return 2;
  }
  // When canonical_or_same cannot resolve the path, lint_spec_file gets the path as given.
  util::Expected<json::Value> report = lint_spec_file(canonical_or_same(args.spec), args.min_like_len);
  if (!report) {
    print_line(stderr, "Error: " + report.error());
    return 1;
  }
  std::string out;
  if (args.json) {
    util::Expected<std::string> rendered = render_json(*report);
    if (!rendered) {
      print_line(stderr, "Error: failed to serialize lint result: " + rendered.error());
      return 1;
    }
    out = std::move(*rendered);
  } else {
    out = render_text(*report);
  }
  // A report that does not reach its reader must not pass for a clean one.
  out += '\n';
  // write_stdout returns an empty string on success and the error text otherwise.
  if (std::string error = output::write_stdout(out); !error.empty()) {
    print_line(stderr, "Error: failed to write lint result: " + error);
    return 1;
  }
  // Any finding makes the exit status 1, even when the report was printed.
  return (*report)["finding_count"].get<uint64_t>() > 0 ? 1 : 0;
}

}  // namespace lint
