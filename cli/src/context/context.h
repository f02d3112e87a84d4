// The configuration of the `test` command and what it sets up: discovery of
// quorvalin.toml or pyproject.toml, the environments that child processes
// get, the suite and file hooks, and the named contexts that blocks ask for.
//
// The TOML tree stays inside context_config.cpp (toml++ is slow to compile);
// everything else sees it through the small read-only `TomlValue` handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected.h"
#include "os/process_group.h"
#include "os/temp_dir.h"

namespace context {

// The complete environment of a child process: name to value.
using EnvMap = std::map<std::string, std::string>;

// One value of a parsed TOML document. Copies share the immutable document,
// so handing sections around costs nothing. Lookups on a value of the wrong
// kind find nothing, which is how a misplaced or mistyped key reads.
class TomlValue {
 public:
  static TomlValue empty_table();

  bool is_table() const;
  // The member `key` of a table; nothing for a missing key or a non-table.
  std::optional<TomlValue> get(std::string_view key) const;
  // Members of a table in ascending byte order of their keys.
  std::vector<std::pair<std::string, TomlValue>> members() const;
  // Elements of an array; empty for anything else.
  std::vector<TomlValue> elements() const;
  std::optional<std::string> as_string() const;
  std::optional<int64_t> as_integer() const;
  // The value written as TOML text by the TOML reader (5, true, 1.5, ...).
  std::string toml_text() const;

  // The toml++ document and one node inside it; only the TOML reader's own
  // file knows it, so only it can make values.
  struct Node;
  explicit TomlValue(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

 private:
  std::shared_ptr<const Node> node_;
};

// Reads the whole file as UTF-8 text: the os error text, or
// text::INVALID_UTF8 for content that is not UTF-8.
util::Expected<std::string> read_text_file(const std::filesystem::path& path);

// Parses TOML text; `name` is the path shown in the messages.
util::Expected<TomlValue> parse_toml_text(std::string_view text, std::string_view name);

// Reads and parses the file: "failed to read config {}: {}" or
// "failed to parse config {}: {}".
util::Expected<TomlValue> parse_toml(const std::filesystem::path& path);

// The value of the top-level key `name`, or an empty table when the key is
// absent or `config` is not a table.
TomlValue section_config(const TomlValue& config, std::string_view name);

// A string as one item, the string elements of an array in order, else none.
std::vector<std::string> string_list(const std::optional<TomlValue>& value);

// `text` unchanged when absolute, else joined to `root` ("." gives "root/.").
std::filesystem::path resolve_path(const std::filesystem::path& root, std::string_view text);

// The values of the tokens "{root}", "{cwd}" and "{tmp}".
struct Tokens {
  std::string root;
  std::string cwd;
  std::string tmp;
};

// Paths as text, invalid UTF-8 replaced by U+FFFD.
Tokens tokens(const std::filesystem::path& root, const std::filesystem::path& cwd,
              const std::filesystem::path& tmp);

// Replaces the tokens, then every "${NAME}" by NAME's value in `env` (nothing
// when unset), left to right; inserted text is not scanned again.
std::string expand(std::string_view text, const EnvMap& env, const Tokens& tokens);

// A copy of the tool's own process environment.
EnvMap process_env();

}  // namespace context

// What the commands of one hook run with.
struct HookScope {
  std::filesystem::path cwd;
  context::EnvMap env;
  context::Tokens tokens;
};

// One live context instance; its directory and environment also serve the
// blocks that run in it.
struct ContextScope {
  std::string name;
  std::filesystem::path cwd;
  context::EnvMap env;
  context::Tokens tokens;
  // The process groups its setup left running (a server, say), killed once
  // its teardown has run.
  process::GroupOwner groups;
};

// Where and with what complete environment a block runs.
struct ContextSettings {
  std::filesystem::path cwd;
  context::EnvMap env;

  ContextSettings clone() const { return *this; }
};

namespace context {

// Runs the section's commands of `hook` ("setup" or "teardown") one by one
// through bash in the scope; the first failing command ends the hook.
util::Status run_hook_commands(std::string_view label, std::string_view hook,
                               const TomlValue& section, const HookScope& scope);

// The setup commands, and when they fail the teardown commands at once.
util::Status run_setup_with_teardown_on_failure(std::string_view label, const TomlValue& section,
                                                const HookScope& scope);

}  // namespace context

// The configuration of one document (or one suite) and the hooks and context
// instances set up from it. Owns every temporary directory it creates; they
// are removed with their contents when the registry is released.
class ContextRegistry {
 public:
  // Finds the configuration for the document at `path` (relative or
  // absolute, as the driver holds it). Runs nothing, creates nothing.
  static util::Expected<ContextRegistry> create(const std::filesystem::path& path);

  ContextRegistry(ContextRegistry&&) = default;
  ContextRegistry& operator=(ContextRegistry&&) = default;
  ~ContextRegistry();

  // Hooks.
  util::Expected<HookScope> hook_scope(const context::TomlValue& section,
                                       const std::filesystem::path& cwd);
  util::Status run_suite_setup();
  util::Status run_file_setup(const std::filesystem::path& dir);
  util::Status run_suite_teardown();
  util::Status run_file_teardown();

  // Contexts.
  void register_context_use(std::string_view name, std::optional<std::string_view> row_key);
  util::Expected<ContextSettings> resolve_scoped(std::optional<std::string_view> name,
                                                 const std::filesystem::path& cwd,
                                                 std::optional<std::string_view> row_key);
  util::Status run_setup(std::string_view name, const context::TomlValue& section,
                         const std::filesystem::path& cwd, const context::EnvMap& env,
                         const context::Tokens& tokens);
  util::Status finish_case();
  util::Status finish_all_contexts();
  util::Status run_context_teardown(const std::string& key);

  // Environment building.
  static util::Status apply_env_files(const std::filesystem::path& root,
                                      const context::TomlValue& section, context::EnvMap& env,
                                      const context::Tokens& tokens);
  static void apply_env(const context::TomlValue& section, context::EnvMap& env,
                        const context::Tokens& tokens);
  void apply_path(const context::TomlValue& section, context::EnvMap& env,
                  const context::Tokens& tokens) const;
  static util::Status check_required_env(std::string_view name, const context::TomlValue& section,
                                         const context::EnvMap& env);

  std::filesystem::path root;
  context::TomlValue config;
  std::map<std::string, ContextScope> active;
  std::map<std::string, uint64_t> use_counts;
  std::set<std::string> case_keys;
  std::optional<HookScope> suite_scope;
  std::optional<HookScope> file_scope;
  std::vector<TempDir> temp_dirs;
  std::optional<std::string> config_kind;

 private:
  ContextRegistry(std::filesystem::path root, context::TomlValue config,
                  std::optional<std::string> config_kind);

  // A scope's directory and environment in the order hooks and contexts
  // share: "cwd" against the process environment, then the top level's
  // env files, env and path, then the section's.
  util::Expected<HookScope> build_scope(const context::TomlValue& section,
                                        const std::filesystem::path& cwd_token,
                                        const std::filesystem::path& tmp) const;
  // A new temporary directory kept by the registry.
  util::Expected<std::filesystem::path> new_temp_dir();
};
