// Feeds an environment file and a configuration string to the environment
// building: the text before the first NUL is written as the file that the
// configuration's "env_files" names, the text after it is expanded with the
// resulting environment. Beside the sanitizers' checks:
// - the file is read exactly when it is UTF-8, and then every variable it
//   sets has a name and a value taken from its text;
// - text without "{" expands to itself, "${NAME}" to NAME's value (unless
//   the name holds a brace or is a token's), and the tokens to their values.
#include <cstdint>
#include <string>
#include <string_view>

#include "context/context.h"
#include "fuzz_support.h"
#include "text.h"

namespace {

using fuzz::check;

const context::TomlValue& config() {
  static const context::TomlValue value = *context::parse_toml_text("env_files = [\"a.env\"]\n", "t");
  return value;
}

void check_expansion(std::string_view text, const context::EnvMap& env,
                     const context::Tokens& tokens) {
  std::string expanded = context::expand(text, env, tokens);
  if (text.find('{') == std::string_view::npos) check(expanded == text, "plain text changed");
  check(context::expand("{root}{cwd}{tmp}", env, tokens) == tokens.root + tokens.cwd + tokens.tmp,
        "tokens");
  size_t checked = 0;
  for (const auto& [name, value] : env) {
    // Tokens go first: "${cwd}" is "$" and the {cwd} token.
    if (name.find_first_of("{}") != std::string::npos) continue;
    if (name == "root" || name == "cwd" || name == "tmp") continue;
    check(context::expand("${" + name + "}", env, tokens) == value, "reference to a variable");
    if (++checked == 16) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto [file, text] = fuzz::split_at_nul(input);
  fuzz::write_scratch("a.env", file);

  const context::EnvMap before{{"HOME", "/home"}, {"PATH", "/bin"}};
  context::EnvMap env = before;
  context::Tokens tokens{"/r", "/c", "/t"};
  util::Status status = ContextRegistry::apply_env_files(fuzz::scratch_dir(), config(), env, tokens);
  check(status.ok() == text::is_valid_utf8(file), "file read exactly when UTF-8");
  if (status.ok()) {
    for (const auto& [name, value] : env) {
      auto old = before.find(name);
      if (old != before.end() && old->second == value) continue;
      check(file.find(name) != std::string_view::npos, "name not from the file");
      check(file.find(value) != std::string_view::npos, "value not from the file");
    }
  } else {
    check(status.error().starts_with("failed to read env file "), "env file error text");
  }
  check_expansion(text, env, tokens);
  return 0;
}
