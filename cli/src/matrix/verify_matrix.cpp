// The verify-matrix command line: options, the checks of the two paths and
// the report in its two written forms.
#include "matrix/verify_matrix.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "output.h"
#include "text.h"
#include "matrix/verify_matrix_paths.h"

namespace verify_matrix {
namespace {

constexpr std::string_view kUsage =
    "quorvalin verify-matrix - Verify proof-matrix file references resolve inside a repo.\n"
    "\n"
    "Usage:\n"
    "    quorvalin verify-matrix [OPTIONS] DESIGN --repo-root ROOT\n"
    "\n"
    "Arguments:\n"
    "    DESIGN               Markdown design file to inspect\n"
    "\n"
    "Options:\n"
    "    --repo-root ROOT     Repo root used to resolve backticked file references\n"
    "    --json               Emit structured JSON instead of human-readable lines\n"
    "    -h, --help           Show this help";

using output::print_error;
using output::print_line;

// stat follows symbolic links, so a link to a regular file counts as one; a missing path or a
// failed stat gives false.
bool is_kind(const std::string& path, mode_t kind) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// When canonical_path gives no result, the written path is used unchanged.
std::string canonical_or_as_written(const std::string& path) {
  return canonical_path(path).value_or(path);
}

// Only ASCII a to z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string to_upper_ascii(std::string value) {
  for (char& c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return value;
}

// One "STATUS line N: reference -> resolved" line per result.
std::string render_lines(const json::Value& report) {
  std::string out;
  for (const json::Value& result : report["results"]) {
    out += to_upper_ascii(result["status"].get<std::string>()) + " line " +
           std::to_string(result["line"].get<size_t>()) + ": " +
           result["reference"].get<std::string>() + " -> " +
           result["resolved_path"].get<std::string>() + "\n";
  }
  return out;
}

}  // namespace

// Options and the single positional word may come in any order; help returns 0 as soon as it is
// reached, ignoring later words. The empty word counts as the design path, since only a nonempty
// word starting with '-' is an option.
ParsedArgs<VerifyMatrixArgs> parse_args(const std::vector<std::string>& words) {
  VerifyMatrixArgs args;
  bool have_design = false;
  bool have_root = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      print_line(stdout, kUsage);
      return 0;
    }
    if (word == "--json") {
      args.json = true;
    } else if (word == "--repo-root") {
      // The word after --repo-root is taken as its value even when it starts with '-', and a
      // repeated --repo-root keeps the last value.
      if (i + 1 == words.size()) return print_error("--repo-root requires a value");
      args.repo_root = words[++i];
      have_root = true;
    } else if (!word.empty() && word[0] == '-') {
      return print_error("unknown option: " + text::lossy_utf8(word));
    } else if (have_design) {
      return print_error("too many arguments");
    } else {
      args.design = word;
      have_design = true;
    }
  }
  if (!have_design) return print_error("design path required");
  if (!have_root) return print_error("--repo-root is required");
  return args;
}

int run(const VerifyMatrixArgs& args) {
  // Both checks use the paths as written, so the messages name them that way.
  if (!is_kind(args.design, S_IFREG)) {
    return print_error("design file not found: " + text::lossy_utf8(args.design));
  }
  if (!is_kind(args.repo_root, S_IFDIR)) {
    return print_error("repo root not found: " + text::lossy_utf8(args.repo_root));
  }
  // Canonical forms are passed when they exist, so verify_matrix sees resolved paths.
  util::Expected<json::Value> report =
      verify_matrix(canonical_or_as_written(args.design), canonical_or_as_written(args.repo_root));
  if (!report) return print_error(report.error());

  std::string content;
  if (args.json) {
    try {
      // Serialising can throw; that becomes a message and status 1.
      content = json::pretty(*report) + "\n";
    } catch (const std::exception& e) {
      print_line(stderr,
                 std::string("Error: failed to serialize verify-matrix result: ") + e.what());
      return 1;
    }
  } else {
    content = render_lines(*report);
  }
  if (std::string error = output::write_stdout(content); !error.empty()) {
    print_line(stderr, "Error: failed to write verify-matrix result: " + error);
    return 1;
  }
  // The report is printed in full first; any counted failure then makes the status 1.
  return (*report)["failure_count"].get<size_t>() > 0 ? 1 : 0;
}

}  // namespace verify_matrix
