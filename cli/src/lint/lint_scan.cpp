/*
 * Lints one Markdown spec. read_document loads the file and requires UTF-8, check_line applies the
 * two pipe rules to every line, and scan_blocks collects the closed backtick fences whose
 * shell-language bodies go to check_shell_syntax. All line findings come first in line order, then
 * syntax findings in block order, each built by finding. The three patterns compile on first use
 * into function-local statics shared by every call. A read failure, or a block that cannot reach
 * bash, ends the scan with an error instead of a report.
 */
#include "lint/lint_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <re2/re2.h>

#include "lint/lint_bash.h"
#include "text.h"

namespace lint {
namespace {

// Compiled on first use and kept for the rest of the process.
const re2::RE2& compile_or_stop(std::string_view pattern) {
  auto* re = new re2::RE2(re2::StringPiece(pattern.data(), pattern.size()), re2::RE2::Quiet);
  if (!re->ok()) {
    std::fputs("valid regex\n", stderr);
    std::abort();
  }
  return *re;
}

const re2::RE2& quorvalin_json_re() {
  // The static reference is initialised once, even with several threads, so each pattern compiles
  // on the first call only.
  static const re2::RE2& re = compile_or_stop(QUORVALIN_JSON_RE);
  return re;
}

const re2::RE2& fence_re() {
  static const re2::RE2& re = compile_or_stop(FENCE_RE);
  return re;
}

const re2::RE2& short_like_re() {
  static const re2::RE2& re = compile_or_stop(SHORT_LIKE_RE);
  return re;
}

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10, so a
// two-byte character adds 1, not 2.
uint64_t count_chars(std::string_view utf8) {
  uint64_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

json::Value finding(uint64_t line, std::string_view rule, std::string message, std::string_view text) {
  json::Value f = json::Value::object();
  f["line"] = line;
  f["message"] = std::move(message);
  f["rule"] = std::string(rule);
  f["text"] = std::string(text);
  return f;
}

util::Expected<std::string> read_document(const std::string& path) {
  auto failure = [&](std::string reason) {
    return util::make_error("failed to read spec file " + text::lossy_utf8(path) + ": " + reason);
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(text::os_error(errno));
  std::string content;
  struct stat st;
  // The size is only a reservation hint; the loop reads until end of file, so a reported size of 0
  // still reads in full.
  if (fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      close(fd);
      return failure(text::os_error(saved));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Checked on the whole content after reading, so later steps such as count_chars and decode_utf8
  // see only valid UTF-8.
  if (!text::is_valid_utf8(content)) return failure(std::string(text::INVALID_UTF8));
  return content;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The info string trimmed, cut before its first white space, lower-cased.
std::string fence_language(std::string_view info) {
  std::string_view rest = text::trim(info);
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t next = pos;
    // decode_utf8 moves next past one code point, so the cut falls at the first Unicode white
    // space of any width. A comma is not white space, so "sh,ignore" stays whole and is not a
    // shell language.
    if (text::is_white_space(text::decode_utf8(rest, next))) break;
    pos = next;
  }
  return text::to_lower(rest.substr(0, pos));
}

json::Value syntax_finding(const ShellBlock& block, const std::string& errors) {
  // Bash's standard error is raw bytes, so it is made valid UTF-8 before trimming; an empty result
  // falls back to a fixed message.
  std::string message(text::trim(text::lossy_utf8(errors)));
  if (message.empty()) message = "bash -n failed";
  std::string_view code = block.code;
  // The finding points at the first code line and quotes it; for a one-line block find gives npos,
  // and substr then keeps the whole code.
  return finding(block.line, "invalid-shell-syntax", std::move(message), code.substr(0, code.find('\n')));
}

}  // namespace

void check_line(std::string_view line, uint64_t number, uint64_t min_like_len, json::Value& findings) {
  // Both patterns start with a pipe; most lines have none.
  if (line.find('|') == std::string_view::npos) return;
  // PartialMatch only answers whether a match exists, so a line with two `quorvalin json` pipes
  // gives one finding.
  if (re2::RE2::PartialMatch(piece(line), quorvalin_json_re())) {
    findings.push_back(
        finding(number, "invalid-quorvalin-mode", "uses unsupported `quorvalin json` syntax", text::trim(line)));
  }
  re2::StringPiece groups[4];
  const re2::RE2& like = short_like_re();
  // Only the leftmost match is measured, so a short literal after a long one on the same line is
  // not reported. Group 0 is the whole match and group 1 the literal with its quotes.
  if (!like.Match(piece(line), 0, line.size(), re2::RE2::UNANCHORED, groups, 4)) return;
  // An unmatched group has null data while an empty matched one does not, so an empty
  // double-quoted literal still picks group 2.
  re2::StringPiece literal = groups[2].data() ? groups[2] : groups[3];
  std::string_view value(literal.data(), literal.size());
  uint64_t length = count_chars(value);
  // With min_like_len 0 no length is below it and the rule never fires; a literal of exactly
  // min_like_len characters passes.
  if (length >= min_like_len) return;
  std::string message = "uses short `quorvalin like` literal \"" + std::string(value) + "\" (" +
                        std::to_string(length) + " chars)";
  findings.push_back(finding(number, "short-like-pattern", std::move(message), text::trim(line)));
}

std::vector<ShellBlock> scan_blocks(const std::vector<std::string_view>& lines) {
  std::vector<ShellBlock> blocks;
  bool inside = false;
  ShellBlock open;
  std::vector<std::string_view> body;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!inside) {
      re2::StringPiece info;
      // FullMatch with the anchored pattern means only a line beginning with three backticks opens
      // a block; any further backticks land in the info string.
      if (!re2::RE2::FullMatch(piece(line), fence_re(), &info)) continue;
      open.language = fence_language(std::string_view(info.data(), info.size()));
      open.line = i + 2;
      body.clear();
      inside = true;
    } else if (text::trim(line) == "```") {
      open.code = join_lines(body);
      blocks.push_back(std::move(open));
      open = ShellBlock{};
      inside = false;
    } else {
      body.push_back(line);
    }
  }
  return blocks;
}

bool is_shell_language(std::string_view language) {
  return language == "sh" || language == "zsh" || language == "bash" || language == "shell";
}

util::Expected<json::Value> lint_spec_file(const std::string& path, uint64_t min_like_len) {
  util::Expected<std::string> document = read_document(path);
  if (!document) return util::make_error(document.error());
  std::vector<std::string_view> lines = text::lines(*document);

  json::Value findings = json::Value::array();
  for (size_t i = 0; i < lines.size(); ++i) check_line(lines[i], i + 1, min_like_len, findings);

  for (const ShellBlock& block : scan_blocks(lines)) {
    if (!is_shell_language(block.language)) continue;
    util::Expected<SyntaxCheck> check = check_shell_syntax(block.code);
    // A block that cannot be handed to bash ends the scan with an error, and the findings gathered
    // so far are dropped.
    if (!check) return util::make_error(check.error());
    if (!check->ok) findings.push_back(syntax_finding(block, check->errors));
  }

  json::Value report = json::Value::object();
  report["finding_count"] = static_cast<uint64_t>(findings.size());
  report["status"] = findings.empty() ? "pass" : "fail";
  report["findings"] = std::move(findings);
  report["spec"] = text::lossy_utf8(path);
  return report;
}

}  // namespace lint
