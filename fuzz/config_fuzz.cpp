// Feeds a configuration file to the configuration reader: the text is parsed
// on its own (any bytes), then written as quorvalin.toml (or, when the input
// ends in a NUL, as pyproject.toml without that NUL) above a document, found
// by the registry's discovery and read through the section readers that
// hooks and contexts use, with the environment keys applied. Environment
// files are left out: a configuration may name any file, and reading one is
// the env target's part. Beside the sanitizers' checks:
// - an error is one of the two messages of the configuration, ends in LF,
//   and a parse error with a position has the gutter and caret layout, the
//   caret standing at the column counted in characters;
// - text that parses alone parses as the file too, unless it is no UTF-8;
// - every value renders as TOML text, and member keys ascend.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "context/context.h"
#include "fuzz_support.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;

// The number after `prefix` at the start of `text`, and the rest.
bool read_number(std::string_view& text, std::string_view prefix, size_t& number) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  number = 0;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + static_cast<size_t>(text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

void check_parse_error(std::string_view error) {
  check(!error.empty() && error.back() == '\n', "parse error not ended by LF");
  std::string_view rest = error;
  size_t line = 0;
  size_t column = 0;
  if (!read_number(rest, "TOML parse error at line ", line)) return;  // no position known
  check(read_number(rest, ", column ", column), "position without column");
  check(line >= 1 && column >= 1, "position not 1-based");
  std::string number = std::to_string(line);
  std::string gutter = std::string(number.size() + 1, ' ') + "|";
  std::vector<std::string_view> lines = text::split_at_lf(rest.substr(1));
  check(lines.size() >= 5, "parse error shorter than its layout");
  check(lines[0] == gutter, "gutter line");
  check(lines[1].starts_with(number + " | "), "source line");
  std::string_view source = lines[1].substr(number.size() + 3);
  if (text::is_valid_utf8(source)) {
    size_t characters = 0;
    for (size_t pos = 0; pos < source.size(); ++characters) text::decode_utf8(source, pos);
    // The reader counts a CR and the LF as columns of their line (the line
    // shown drops them), and the end of the text may stand after both.
    check(column <= characters + 3, "column beyond the end of the line");
  }
  std::string_view carets = lines[2];
  check(carets.starts_with(gutter + std::string(column, ' ') + "^"), "caret not at the column");
  check(carets.find_first_not_of('^', gutter.size() + column) == std::string_view::npos,
        "caret line holds more than carets");
}

void check_error(const std::string& error) {
  for (std::string_view prefix : {"failed to read config ", "failed to parse config "}) {
    if (!error.starts_with(prefix)) continue;
    if (prefix == std::string_view("failed to parse config ")) {
      size_t colon = error.find(": ");
      check(colon != std::string::npos, "parse error without reason");
      check_parse_error(std::string_view(error).substr(colon + 2));
    }
    return;
  }
  check(false, "unknown configuration error");
}

void walk(const context::TomlValue& value, int depth) {
  (void)value.toml_text();
  (void)value.as_string();
  (void)value.as_integer();
  if (depth > 64) return;
  std::string previous;
  bool first = true;
  for (const auto& [key, member] : value.members()) {
    check(first || previous < key, "member keys not ascending");
    previous = key;
    first = false;
    walk(member, depth + 1);
  }
  for (const context::TomlValue& element : value.elements()) walk(element, depth + 1);
}

void read_section(const ContextRegistry& registry, const context::TomlValue& section) {
  context::Tokens tokens{"/root", "/cwd", "/tmp"};
  context::EnvMap env{{"PATH", "/bin"}, {"HOME", "/home"}};
  ContextRegistry::apply_env(section, env, tokens);
  registry.apply_path(section, env, tokens);
  check(env.count("PATH") == 1, "PATH lost");
  (void)ContextRegistry::check_required_env("c", section, env);
  for (const char* key : {"setup", "teardown", "cwd", "env_files", "env_file"}) {
    for (const std::string& item : context::string_list(section.get(key))) {
      (void)context::resolve_path(registry.root, context::expand(item, env, tokens));
    }
  }
}

void read_registry(const ContextRegistry& registry) {
  const context::TomlValue& config = registry.config;
  walk(config, 0);
  read_section(registry, config);
  read_section(registry, context::section_config(config, "suite"));
  read_section(registry, context::section_config(config, "file"));
  for (const auto& [name, section] : context::section_config(config, "contexts").members()) {
    read_section(registry, section);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool pyproject = !text.empty() && text.back() == '\0';
  if (pyproject) text.remove_suffix(1);

  util::Expected<context::TomlValue> parsed = context::parse_toml_text(text, "t");
  if (!parsed) check_error(parsed.error());
  static const fs::path dir = fuzz::scratch_dir() / "project";
  static const bool made = fs::create_directories(dir / "docs");
  (void)made;
  fs::remove(dir / "quorvalin.toml");
  fs::remove(dir / "pyproject.toml");
  fuzz::write_scratch(pyproject ? "project/pyproject.toml" : "project/quorvalin.toml", text);

  util::Expected<ContextRegistry> registry = ContextRegistry::create(dir / "docs/doc.md");
  check(registry.ok() == text::is_valid_utf8(text) || !parsed.ok(),
        "valid text parsed alone but not as the file");
  if (!registry) {
    check_error(registry.error());
    return 0;
  }
  check(registry->config_kind == (pyproject ? "pyproject" : "quorvalin"), "wrong kind");
  read_registry(*registry);
  return 0;
}
