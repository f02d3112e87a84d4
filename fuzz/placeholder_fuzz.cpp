// Feeds a text to the placeholder scan, and a path from the same input to
// the JSON path walk. The text is split at its first NUL: the part before it
// is scanned, the part after it parsed as JSON and walked with the pieces of
// the first part. Beside the sanitizers' checks:
// - a text without "{{" comes back unchanged;
// - each inner text handed to the resolver is trimmed and holds no "}}";
// - with every placeholder resolved to the empty text, the result is never
//   longer than the text, and resolving each to "{{x}}" leaves the result's
//   own placeholders unscanned (the scan never looks at what it inserted);
// - a failing resolver ends the scan with its message;
// - a walk that succeeds ends on a value inside the document.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "json.h"
#include "runner/placeholders.h"
#include "text.h"

namespace {

using fuzz::check;

bool inside(const json::Value& root, const json::Value* value) {
  if (&root == value) return true;
  if (root.is_object() || root.is_array()) {
    for (const json::Value& child : root) {
      if (inside(child, value)) return true;
    }
  }
  return false;
}

void check_scan(std::string_view text) {
  size_t calls = 0;
  auto to_empty = [&](std::string_view inner) -> util::Expected<std::string> {
    ++calls;
    check(inner.find("}}") == std::string_view::npos, "inner text holds the closing braces");
    check(text::trim(inner) == inner, "inner text not trimmed");
    return std::string();
  };
  util::Expected<std::string> emptied = placeholder::substitute(text, to_empty);
  check(emptied.ok(), "a resolver that never fails made the scan fail");
  check(emptied->size() <= text.size(), "removing placeholders made the text longer");
  if (text.find("{{") == std::string_view::npos) {
    check(*emptied == text, "a text without placeholders changed");
    check(calls == 0, "resolver called without a placeholder");
  }

  size_t inserted = 0;
  auto to_braces = [&](std::string_view) -> util::Expected<std::string> {
    ++inserted;
    return std::string("{{x}}");
  };
  util::Expected<std::string> braced = placeholder::substitute(text, to_braces);
  check(braced.ok() && inserted == calls, "the scan saw another number of placeholders");

  if (calls > 0) {
    auto failing = [](std::string_view) -> util::Expected<std::string> {
      return util::make_error("no");
    };
    util::Expected<std::string> failed = placeholder::substitute(text, failing);
    check(!failed.ok() && failed.error() == "no", "a failing resolution was lost");
  }
}

void check_walk(std::string_view path, std::string_view document) {
  util::Expected<json::Value> root = json::parse(document);
  if (!root) return;
  std::vector<std::string_view> steps = placeholder::split_path(path);
  check(!steps.empty(), "a path without pieces");
  util::Expected<const json::Value*> reached = placeholder::walk(*root, steps);
  if (reached) check(inside(*root, *reached), "the walk left the document");
  else check(!reached.error().empty(), "a walk failed without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto [text, rest] = fuzz::split_at_nul(input);
  check_scan(text);
  if (text.size() != input.size() && text.size() < 256) check_walk(text, rest);
  return 0;
}
