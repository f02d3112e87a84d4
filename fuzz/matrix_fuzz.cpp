// Feeds a design document to verify-matrix, read from a file as the command
// reads it and checked against a small repository that holds a file, a
// directory, a link leading out of it and a dangling one. Beside the
// sanitizers' checks:
// - the document is read exactly when it is UTF-8;
// - the report counts its references and failures, passes exactly without
//   failures, and every result has a known status, a line of the document
//   that holds its reference, and, when ok, a path inside the repository.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "json.h"
#include "matrix/verify_matrix.h"
#include "matrix/verify_matrix_paths.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;

const std::string& repository() {
  static const std::string root = [] {
    fs::path repo = fuzz::scratch_dir() / "repo";
    fs::create_directories(repo / "src");
    fs::create_directories(fuzz::scratch_dir() / "outside");
    fuzz::write_scratch("repo/README.md", "# r\n");
    fuzz::write_scratch("repo/src/main.rs", "");
    fuzz::write_scratch("outside/x.md", "");
    fs::create_directory_symlink("../outside", repo / "out");
    fs::create_symlink("../gone/y.md", repo / "dangling.md");
    return fs::canonical(repo).string();
  }();
  return root;
}

void check_report(const json::Value& report, const std::vector<std::string_view>& lines) {
  const json::Value& results = report["results"];
  check(report["references_checked"].get<uint64_t>() == results.size(), "reference count");
  uint64_t failures = 0;
  for (const json::Value& r : results) {
    std::string status = r["status"].get<std::string>();
    check(status == "ok" || status == "missing" || status == "invalid", "unknown status");
    if (status != "ok") ++failures;
    uint64_t line = r["line"].get<uint64_t>();
    check(line >= 1 && line <= lines.size(), "result outside the document");
    std::string reference = r["reference"].get<std::string>();
    check(!reference.empty() && lines[line - 1].find(reference) != std::string_view::npos,
          "reference not on its line");
    if (status == "ok") {
      check(verify_matrix::starts_with_components(r["resolved_path"].get<std::string>(), repository()),
            "ok path outside the repository");
    }
  }
  check(report["failure_count"].get<uint64_t>() == failures, "failure count");
  check((report["status"] == "pass") == (failures == 0), "status");
  check(json::pretty(report).size() > 0, "report does not render");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view document(reinterpret_cast<const char*>(data), size);
  const std::string& repo = repository();
  std::string path = fuzz::write_scratch("design.md", document).string();
  util::Expected<json::Value> report = verify_matrix::verify_matrix(path, repo);
  check(report.ok() == text::is_valid_utf8(document), "document read exactly when UTF-8");
  if (report) check_report(*report, text::lines(document));
  return 0;
}
