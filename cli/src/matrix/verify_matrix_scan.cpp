// The scan of verify-matrix: finds code spans in the cells of table rows,
// keeps those that look like repository paths and classifies each against
// the repository root.
#include <errno.h>
#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text.h"
#include "matrix/verify_matrix.h"
#include "matrix/verify_matrix_paths.h"

namespace verify_matrix {
namespace {

struct Reference {
  std::string text;
  size_t line;
};

// Compiles a constant pattern for the life of the process (never freed). A
// constant that does not compile is a defect of this program: stop.
const RE2& compile_once(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto* re = new RE2(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) {
    std::fputs("valid regex\n", stderr);
    std::abort();
  }
  return *re;
}

const RE2& table_row_re() {
  static const RE2& re = compile_once(TABLE_ROW_RE);
  return re;
}

const RE2& code_re() {
  static const RE2& re = compile_once(CODE_RE);
  return re;
}

util::Expected<std::string> read_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::make_error(text::os_error(errno));
  std::string content;
  std::array<char, 65536> buffer;
  while (true) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return util::make_error(text::os_error(err));
    }
    if (n == 0) break;
    content.append(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  if (!text::is_valid_utf8(content)) return util::make_error(std::string(text::INVALID_UTF8));
  return content;
}

// The last code point of a valid UTF-8 text.
char32_t last_code_point(std::string_view value) {
  size_t start = value.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(value[start]) & 0xC0) == 0x80) --start;
  return text::decode_utf8(value, start);
}

// "expected-missing" standing alone (as a word) right before the span, with
// only white space between them.
bool marked_expected_missing(std::string_view before_span) {
  static constexpr std::string_view kMarker = "expected-missing";
  std::string_view head = text::trim_end(before_span);
  if (!head.ends_with(kMarker)) return false;
  head.remove_suffix(kMarker.size());
  return head.empty() || text::is_white_space(last_code_point(head));
}

bool has_white_space(std::string_view value) {
  for (size_t pos = 0; pos < value.size();) {
    if (text::is_white_space(text::decode_utf8(value, pos))) return true;
  }
  return false;
}

bool is_known_file_name(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "uv.lock",    "Makefile",   "CLAUDE.md",    "README.md",
      "Cargo.lock", "Cargo.toml", "rustfmt.toml", "pyproject.toml"};
  for (std::string_view known : kNames) {
    if (name == known) return true;
  }
  return false;
}

bool has_repo_prefix(std::string_view value) {
  static constexpr std::array<std::string_view, 10> kPrefixes = {
      ".plenk/",  "bench/", "crates/", "docs/", "lib/",
      "scripts/", "spec/",  "src/",    "test/", "tests/"};
  for (std::string_view prefix : kPrefixes) {
    if (value.starts_with(prefix)) return true;
  }
  return false;
}

// Whether a trimmed span text names a repository path worth checking:
// commands, URLs, variables and home-relative paths are left out.
bool accepts(std::string_view t) {
  static constexpr std::array<std::string_view, 8> kShellTexts = {"://", "${", "&&", "||",
                                                                  ";",   "|",  ">",  "<"};
  if (t.empty() || has_white_space(t)) return false;
  for (std::string_view shell : kShellTexts) {
    if (t.find(shell) != std::string_view::npos) return false;
  }
  if (t[0] == '$' || t[0] == '~') return false;
  if (is_known_file_name(t)) return true;
  if (t[0] == '/') {
    if (path_has_repo_extension(t)) return true;
    std::optional<std::string_view> name = final_name(t);
    return name && is_known_file_name(*name);
  }
  return has_repo_prefix(t) || path_has_repo_extension(t);
}

void scan_cell(std::string_view cell, size_t line, std::vector<Reference>& out) {
  const RE2& re = code_re();
  re2::StringPiece groups[2];
  size_t pos = 0;
  while (pos < cell.size() && re.Match(cell, pos, cell.size(), RE2::UNANCHORED, groups, 2)) {
    size_t start = static_cast<size_t>(groups[0].data() - cell.data());
    pos = start + groups[0].size();
    if (marked_expected_missing(cell.substr(0, start))) continue;
    std::string_view t = text::trim(std::string_view(groups[1].data(), groups[1].size()));
    if (accepts(t)) out.push_back({std::string(t), line});
  }
}

std::vector<Reference> scan(std::string_view document) {
  std::vector<Reference> out;
  size_t line_number = 0;
  for (std::string_view line : text::lines(document)) {
    ++line_number;
    // Cheap pre-test: most lines of a document are not rows.
    if (line.empty() || line[0] != '|') continue;
    re2::StringPiece inner;
    if (!RE2::PartialMatch(line, table_row_re(), &inner)) continue;
    std::string_view cells(inner.data(), inner.size());
    size_t start = 0;
    while (true) {
      size_t bar = cells.find('|', start);
      scan_cell(cells.substr(start, bar == std::string_view::npos ? bar : bar - start), line_number,
                out);
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat info;
  return path.find('\0') == std::string::npos && stat(path.c_str(), &info) == 0;
}

struct Outcome {
  std::string resolved;
  std::string_view status;
};

// The most links followed one after another, as the kernel allows.
constexpr int kMaxLinkHops = 40;

// A relative reference to an entry that does not exist may still lead out of
// the root, through a link whose target is missing: the path it leads to
// when that lies outside the root.
std::optional<std::string> escape_through_dangling_link(const std::string& resolved,
                                                        const std::string& repo_root) {
  size_t skip = components(repo_root).size();
  std::string current = resolved;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::optional<std::string> followed = follow_dangling_link(current, skip);
    if (!followed) return std::nullopt;
    if (!starts_with_components(*followed, repo_root)) return followed;
    current = std::move(*followed);
  }
  return std::nullopt;
}

Outcome judge(const std::string& reference, const std::string& repo_root) {
  // An absolute reference is never portable across checkouts.
  if (reference[0] == '/') return {resolve_path(reference), "invalid"};
  std::string resolved = resolve_path(join_path(repo_root, reference));
  if (!starts_with_components(resolved, repo_root)) return {resolved, "invalid"};
  if (exists(resolved)) return {resolved, "ok"};
  if (auto outside = escape_through_dangling_link(resolved, repo_root)) {
    return {*outside, "invalid"};
  }
  return {resolved, "missing"};
}

json::Value result_object(const Reference& reference, const Outcome& outcome) {
  json::Value result = json::Value::object();
  result["line"] = reference.line;
  result["reference"] = reference.text;
  result["resolved_path"] = text::lossy_utf8(outcome.resolved);
  result["status"] = outcome.status;
  return result;
}

}  // namespace

util::Expected<json::Value> verify_matrix(const std::string& design, const std::string& repo_root) {
  util::Expected<std::string> document = read_file(design);
  if (!document) {
    return util::make_error("failed to read design file " + text::lossy_utf8(design) + ": " +
                            document.error());
  }
  json::Value results = json::Value::array();
  size_t failures = 0;
  for (const Reference& reference : scan(*document)) {
    Outcome outcome = judge(reference.text, repo_root);
    if (outcome.status != "ok") ++failures;
    results.push_back(result_object(reference, outcome));
  }
  json::Value report = json::Value::object();
  report["design"] = text::lossy_utf8(design);
  report["failure_count"] = failures;
  report["references_checked"] = results.size();
  report["repo_root"] = text::lossy_utf8(repo_root);
  report["results"] = std::move(results);
  report["status"] = failures == 0 ? "pass" : "fail";
  return report;
}

}  // namespace verify_matrix
