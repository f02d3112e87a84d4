// Feeds a document to the lint scan (with `bash -n` stood in for, see
// lint_bash_stub.cpp): the first byte is the shortest `like` literal
// allowed, the rest the document, read from a file as the command reads it.
// Beside the sanitizers' checks:
// - the document is read exactly when it is UTF-8;
// - the report counts its findings, passes exactly without any, and every
//   finding names a known rule and a line of the document, the line rules
//   in ascending line order before the blocks' findings;
// - both printed forms render, the JSON one as the report itself;
// - blocks ascend, and each one's code lines lie inside the document.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "json.h"
#include "lint/lint.h"
#include "lint/lint_scan.h"
#include "text.h"

namespace {

using fuzz::check;

void check_report(const json::Value& report, uint64_t line_count) {
  const json::Value& findings = report["findings"];
  check(report["finding_count"].get<uint64_t>() == findings.size(), "finding count");
  check((report["status"] == "pass") == findings.empty(), "status");
  uint64_t previous = 0;
  bool in_blocks = false;
  for (const json::Value& f : findings) {
    std::string rule = f["rule"].get<std::string>();
    uint64_t line = f["line"].get<uint64_t>();
    check(rule == "invalid-quorvalin-mode" || rule == "short-like-pattern" ||
              rule == "invalid-shell-syntax",
          "unknown rule");
    check(line >= 1 && line <= line_count, "finding outside the document");
    if (rule == "invalid-shell-syntax") in_blocks = true;
    else check(!in_blocks && line >= previous, "line findings out of order");
    if (!in_blocks) previous = line;
  }
  util::Expected<std::string> rendered = lint::render_json(report);
  check(rendered.ok(), "report does not render as JSON");
  util::Expected<json::Value> again = json::parse(*rendered);
  check(again.ok() && json::equal(*again, report), "JSON report does not read back");
  (void)lint::render_text(report);
}

void check_blocks(const std::vector<std::string_view>& lines) {
  uint64_t previous_end = 0;
  for (const lint::ShellBlock& block : lint::scan_blocks(lines)) {
    uint64_t code_lines = static_cast<uint64_t>(std::count(block.code.begin(), block.code.end(), '\n'));
    check(block.line >= 2 && block.line > previous_end, "blocks overlap or out of order");
    check(block.line + code_lines <= lines.size(), "block beyond the document");
    previous_end = block.line + code_lines;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint64_t min_like_len = data[0] % 32;
  std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string path = fuzz::write_scratch("spec.md", document).string();

  util::Expected<json::Value> report = lint::lint_spec_file(path, min_like_len);
  check(report.ok() == text::is_valid_utf8(document), "document read exactly when UTF-8");
  if (!report) return 0;
  std::vector<std::string_view> lines = text::lines(document);
  check_report(*report, lines.size());
  check_blocks(lines);
  return 0;
}
