// Building child environments from the process environment and the
// configuration, and expanding configuration strings.
#include <unistd.h>

#include <cstring>

#include "context/context.h"
#include "text.h"

// POSIX leaves the declaration of environ to the program; each entry is a NUL-terminated
// "NAME=value" string and a null pointer ends the array.
extern char** environ;

namespace fs = std::filesystem;

namespace context {

namespace {

// Builds a new string from the pieces between matches, so text inserted from to is never searched
// again; start stays 0 only when nothing matched, and text is then left untouched.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Quotes around an env-file value: all double quotes at either end, then
// all apostrophes at either end.
std::string_view strip_quotes(std::string_view value) {
  // Double quotes are stripped before apostrophes, so "'both'" wrapped in double quotes ends as
  // both, while '"kept"' keeps its inner double quotes.
  for (char quote : {'"', '\''}) {
    size_t first = value.find_first_not_of(quote);
    // A value made only of this quote character becomes empty at once, without reaching the
    // apostrophe pass.
    if (first == std::string_view::npos) return {};
    // Keeps everything from the first to the last non-quote character, so ""x"" gives x and an
    // unbalanced "open gives open.
    value = value.substr(first, value.find_last_not_of(quote) - first + 1);
  }
  return value;
}

// KEY=VALUE lines; blank lines, "#" comments and lines without "=" skipped.
void apply_env_text(std::string_view content, EnvMap& env) {
  for (std::string_view raw : text::lines(content)) {
    std::string_view line = text::trim(raw);
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Only the first "=" splits, so EQ=a=b gives a=b, and the name is taken as written, so "export
    // E" is a name with a space in it.
    std::string name(text::trim(line.substr(0, eq)));
    // A later line or file overwrites an earlier one, and a trailing "# note" stays part of the
    // value.
    env[name] = std::string(strip_quotes(text::trim(line.substr(eq + 1))));
  }
}

}  // namespace

// The three paths become the text for {root}, {cwd} and {tmp}, each converted through
// text::lossy_utf8.
Tokens tokens(const fs::path& root, const fs::path& cwd, const fs::path& tmp) {
  return Tokens{text::lossy_utf8(root.native()), text::lossy_utf8(cwd.native()),
                text::lossy_utf8(tmp.native())};
}

// Tokens go first, then ${NAME} references in one left-to-right pass, so nothing inside a
// substituted value is expanded again: with LOOP="${A}{root}", "${LOOP}" stays "${A}{root}".
std::string expand(std::string_view input, const EnvMap& env, const Tokens& tokens) {
  std::string text(input);
  // Because tokens are replaced first, "${cwd}" becomes "$/c" before references are looked for.
  replace_all(text, "{root}", tokens.root);
  replace_all(text, "{cwd}", tokens.cwd);
  replace_all(text, "{tmp}", tokens.tmp);

  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t open = text.find("${", pos);
    if (open == std::string::npos) break;
    // The name is everything up to the next "}", spaces and ":-" included, so "${A:-x}" looks up
    // the key "A:-x" and "${}" looks up the empty name.
    size_t close = text.find('}', open + 2);
    if (close == std::string::npos) break;  // the rest stays as written
    out.append(text, pos, open - pos);
    auto found = env.find(text.substr(open + 2, close - open - 2));
    // An unknown name expands to nothing.
    if (found != env.end()) out += found->second;
    pos = close + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

EnvMap process_env() {
  // Entries are kept byte for byte, valid UTF-8 or not, so that children
  // see exactly what the tool was given.
  EnvMap env;
  // An entry without "=" is skipped, and the name ends at the first "=", so "X=a=b" gives the
  // value "a=b"; emplace keeps the first of two entries with the same name.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    env.emplace(std::string(*entry, static_cast<size_t>(eq - *entry)), std::string(eq + 1));
  }
  return env;
}

}  // namespace context

// Reads env_files, and env_file only when env_files is absent, so an env_files of the wrong type
// still hides env_file. Each item is expanded with the variables gathered so far, so an item can
// name a variable an earlier file set. The first file that exists but cannot be read stops the
// loop with its path.
util::Status ContextRegistry::apply_env_files(const fs::path& root,
                                              const context::TomlValue& section,
                                              context::EnvMap& env,
                                              const context::Tokens& tokens) {
  std::optional<context::TomlValue> files = section.get("env_files");
  if (!files) files = section.get("env_file");
  for (const std::string& item : context::string_list(files)) {
    fs::path path = context::resolve_path(root, context::expand(item, env, tokens));
    std::error_code error;
    // A path that does not exist, or whose existence check fails, is skipped silently.
    if (!fs::exists(path, error)) continue;
    util::Expected<std::string> content = context::read_text_file(path);
    if (!content) {
      return util::make_error("failed to read env file " + text::lossy_utf8(path.native()) +
                              ": " + content.error());
    }
    context::apply_env_text(*content, env);
  }
  return util::Ok{};
}

// Values are expanded against env as already updated, so with members in key order B = "${A}-b"
// sees A; non-strings are written as toml_text, e.g. N = 5 gives "5".
void ContextRegistry::apply_env(const context::TomlValue& section, context::EnvMap& env,
                                const context::Tokens& tokens) {
  std::optional<context::TomlValue> table = section.get("env");
  if (!table) return;
  for (const auto& [name, value] : table->members()) {
    std::optional<std::string> text = value.as_string();
    env[name] = context::expand(text ? *text : value.toml_text(), env, tokens);
  }
}

// Prepends the resolved entries in list order, each followed by ":", so "bin" with no prior PATH
// gives "<root>/bin:"; an empty list leaves PATH absent.
void ContextRegistry::apply_path(const context::TomlValue& section, context::EnvMap& env,
                                 const context::Tokens& tokens) const {
  std::string joined;
  for (const std::string& entry : context::string_list(section.get("path"))) {
    fs::path dir = context::resolve_path(root, context::expand(entry, env, tokens));
    joined += text::lossy_utf8(dir.native());
    joined += ':';
  }
  if (joined.empty()) return;
  std::string& path = env["PATH"];
  path = joined + path;
}

// Collects every required name that is absent or empty, in list order with duplicates repeated and
// names not expanded, and fails with them joined by ", ".
util::Status ContextRegistry::check_required_env(std::string_view name,
                                                 const context::TomlValue& section,
                                                 const context::EnvMap& env) {
  std::string missing;
  bool any = false;
  for (const std::string& required : context::string_list(section.get("required_env"))) {
    auto found = env.find(required);
    if (found != env.end() && !found->second.empty()) continue;
    if (any) missing += ", ";
    missing += required;
    any = true;
  }
  if (!any) return util::Ok{};
  return util::make_error("context " + text::quoted(name) +
                          " requires environment values: " + missing);
}

util::Expected<HookScope> ContextRegistry::build_scope(const context::TomlValue& section,
                                                       const fs::path& cwd_token,
                                                       const fs::path& tmp) const {
  // Starts from the process environment, with tokens whose {cwd} is cwd_token rather than the
  // resolved working directory.
  HookScope scope{{}, context::process_env(), context::tokens(root, cwd_token, tmp)};
  // The working directory sees the process environment alone.
  std::optional<context::TomlValue> cwd = section.get("cwd");
  std::optional<std::string> cwd_text = cwd ? cwd->as_string() : std::nullopt;
  // With no string cwd the root is joined with ".", giving "<root>/.".
  scope.cwd = context::resolve_path(
      root, context::expand(cwd_text ? *cwd_text : ".", scope.env, scope.tokens));
  // The top level is applied before the section, so section variables overwrite top-level ones and
  // section path entries end up in front; within a level files come before the env table, so the
  // table wins.
  for (const context::TomlValue* level : {&config, &section}) {
    util::Status files = apply_env_files(root, *level, scope.env, scope.tokens);
    if (!files) return util::make_error(files.error());
    apply_env(*level, scope.env, scope.tokens);
    apply_path(*level, scope.env, scope.tokens);
  }
  return scope;
}
