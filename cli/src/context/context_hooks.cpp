// Suite and file hooks, and the lifecycle of context instances: set up on
// first use, shared by every later use of the same key, torn down after the
// last planned use.
#include <vector>

#include "context/context.h"
#include "os/process.h"
#include "text.h"

namespace fs = std::filesystem;

namespace context {

namespace {

// Seconds used when neither the hook's own timeout key nor "timeout" gives a usable value.
constexpr uint64_t DEFAULT_HOOK_TIMEOUT = 120;

// A missing key, a non-integer or a negative number falls back to DEFAULT_HOOK_TIMEOUT; zero is
// kept as zero.
uint64_t seconds_or_default(const std::optional<TomlValue>& value) {
  std::optional<int64_t> seconds = value ? value->as_integer() : std::nullopt;
  return seconds && *seconds >= 0 ? static_cast<uint64_t>(*seconds) : DEFAULT_HOOK_TIMEOUT;
}

// "setup_timeout" or "teardown_timeout" when present (usable or not), else
// "timeout".
uint64_t hook_timeout(const TomlValue& section, std::string_view hook) {
  std::optional<TomlValue> own = section.get(std::string(hook) + "_timeout");
  // A present but unusable own key does not fall back to "timeout": setup_timeout = "x" with
  // timeout = 5 gives 120.
  return seconds_or_default(own ? own : section.get("timeout"));
}

std::string context_label(std::string_view name) { return "context " + text::quoted(name); }

// A row-specific instance gets "name@row", so "db" with row "r1" gives "db@r1"; without a row the
// key is the bare name.
std::string context_key(std::string_view name, std::optional<std::string_view> row_key) {
  std::string key(name);
  if (row_key) {
    key += '@';
    key += *row_key;
  }
  return key;
}

}  // namespace

// Runs the hook's commands in list order through bash in the scope's cwd and env, each expanded
// first; a command blank after expansion is skipped. The first run that returns an error, or exits
// non-zero, ends the loop. A non-zero exit reports its stdout and stderr after the message.
util::Status run_hook_commands(std::string_view label, std::string_view hook,
                               const TomlValue& section, const HookScope& scope) {
  uint64_t timeout = hook_timeout(section, hook);
  for (const std::string& command : string_list(section.get(hook))) {
    std::string script = expand(command, scope.env, scope.tokens);
    if (text::trim(script).empty()) continue;
    std::string prefix = std::string(label) + " " + std::string(hook) + " command failed";
    util::Expected<ProcessResult> result = process::run_bash(script, scope.cwd, scope.env, timeout);
    if (!result) return util::make_error(prefix + ": " + result.error());
    if (result->exit_code != 0) {
      return util::make_error(prefix + "\n" + result->stdout + result->stderr);
    }
  }
  return util::Ok{};
}

// On setup success the result is returned as it is. On failure, teardown runs in the same scope;
// the setup error comes back alone if teardown succeeds, else both errors are joined by a line
// saying teardown failed too.
util::Status run_setup_with_teardown_on_failure(std::string_view label, const TomlValue& section,
                                                const HookScope& scope) {
  util::Status setup = run_hook_commands(label, "setup", section, scope);
  if (setup) return setup;
  util::Status teardown = run_hook_commands(label, "teardown", section, scope);
  if (teardown) return setup;
  return util::make_error(setup.error() + "\n" + std::string(label) +
                          " teardown after setup failure failed\n" + teardown.error());
}

}  // namespace context

// The TempDir is moved into temp_dirs, so it lives as long as the registry; the caller gets a copy
// of its path.
util::Expected<fs::path> ContextRegistry::new_temp_dir() {
  util::Expected<TempDir> dir = TempDir::create();
  if (!dir) return util::make_error("failed to create tempdir: " + dir.error());
  temp_dirs.push_back(std::move(*dir));
  return fs::path(temp_dirs.back().path());
}

// The temp directory is made before the scope is built, so it stays in temp_dirs even when
// building the scope fails.
util::Expected<HookScope> ContextRegistry::hook_scope(const context::TomlValue& section,
                                                      const fs::path& cwd) {
  util::Expected<fs::path> tmp = new_temp_dir();
  if (!tmp) return util::make_error(tmp.error());
  return build_scope(section, cwd, *tmp);
}

namespace {

// The shared steps of the suite and file setups: a scope, the setup
// commands, and the scope kept only when they succeeded.
util::Status run_level_setup(ContextRegistry& registry, std::string_view label,
                             const fs::path& cwd, std::optional<HookScope>& kept) {
  // label is also the configuration key, "suite" or "file".
  context::TomlValue section = context::section_config(registry.config, label);
  util::Expected<HookScope> scope = registry.hook_scope(section, cwd);
  if (!scope) return util::make_error(scope.error());
  // On setup failure kept is not assigned, so a later teardown of this level runs nothing unless
  // an earlier setup left a scope there.
  util::Status setup = context::run_setup_with_teardown_on_failure(label, section, *scope);
  if (!setup) return setup;
  kept = std::move(*scope);
  return util::Ok{};
}

util::Status run_level_teardown(const ContextRegistry& registry, std::string_view label,
                                std::optional<HookScope>& kept) {
  // kept is cleared before teardown runs, so a level is torn down at most once even when its
  // teardown fails.
  std::optional<HookScope> scope = std::exchange(kept, std::nullopt);
  if (!scope) return util::Ok{};
  context::TomlValue section = context::section_config(registry.config, label);
  return context::run_hook_commands(label, "teardown", section, *scope);
}

}  // namespace

// Suite hooks resolve their cwd against the root; file hooks use the given directory.
util::Status ContextRegistry::run_suite_setup() {
  return run_level_setup(*this, "suite", root, suite_scope);
}

util::Status ContextRegistry::run_file_setup(const fs::path& dir) {
  return run_level_setup(*this, "file", dir, file_scope);
}

util::Status ContextRegistry::run_suite_teardown() {
  return run_level_teardown(*this, "suite", suite_scope);
}

util::Status ContextRegistry::run_file_teardown() {
  return run_level_teardown(*this, "file", file_scope);
}

// Counts planned uses per key so finish_case can tell which use is the last; a blank name counts
// for nothing.
void ContextRegistry::register_context_use(std::string_view name,
                                           std::optional<std::string_view> row_key) {
  std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return;
  ++use_counts[context::context_key(trimmed, row_key)];
}

util::Expected<ContextSettings> ContextRegistry::resolve_scoped(
    std::optional<std::string_view> name, const fs::path& cwd,
    std::optional<std::string_view> row_key) {
  std::string_view trimmed = name ? text::trim(*name) : std::string_view();
  // Without a name: the process environment plus the top-level path, with cwd standing for both
  // {cwd} and {tmp}; no temp dir is made and nothing is recorded.
  if (trimmed.empty()) {
    ContextSettings settings{cwd, context::process_env()};
    apply_path(config, settings.env, context::tokens(root, cwd, cwd));
    return settings;
  }

  std::string key = context::context_key(trimmed, row_key);
  // A live instance with this key is reused without running setup again, and the key is marked as
  // used by the current case.
  if (auto live = active.find(key); live != active.end()) {
    case_keys.insert(key);
    return ContextSettings{live->second.cwd, live->second.env};
  }

  std::optional<context::TomlValue> contexts = config.get("contexts");
  std::optional<context::TomlValue> section = contexts ? contexts->get(trimmed) : std::nullopt;
  // The error names the configuration kind, or "config" when there is none.
  if (!section) {
    return util::make_error("No quorvalin context named " + text::quoted(trimmed) + " in " +
                            config_kind.value_or("config"));
  }

  // The temp directory stays in temp_dirs even if a later step fails.
  util::Expected<fs::path> tmp = new_temp_dir();
  if (!tmp) return util::make_error(tmp.error());
  util::Expected<HookScope> scope = build_scope(*section, cwd, *tmp);
  if (!scope) return util::make_error(scope.error());
  // Required variables are checked against the full scope env, after the env files and tables of
  // both levels.
  util::Status required = check_required_env(trimmed, *section, scope->env);
  if (!required) return util::make_error(required.error());
  // groups is owned through an OwnerScope only while setup runs, then moved into the stored
  // instance, and run_context_teardown owns it again for teardown.
  process::GroupOwner groups;
  util::Status setup = util::Ok{};
  {
    process::OwnerScope owned(groups);
    setup = run_setup(trimmed, *section, scope->cwd, scope->env, scope->tokens);
  }
  // A failed setup stores nothing, so the next use of the same key runs setup again.
  if (!setup) return util::make_error(setup.error());

  // settings copies cwd and env before they are moved into active.
  ContextSettings settings{scope->cwd, scope->env};
  active.insert_or_assign(key, ContextScope{std::string(trimmed), std::move(scope->cwd),
                                            std::move(scope->env), std::move(scope->tokens),
                                            std::move(groups)});
  case_keys.insert(std::move(key));
  return settings;
}

util::Status ContextRegistry::run_setup(std::string_view name, const context::TomlValue& section,
                                        const fs::path& cwd, const context::EnvMap& env,
                                        const context::Tokens& tokens) {
  HookScope scope{cwd, env, tokens};
  return context::run_setup_with_teardown_on_failure(context::context_label(name), section, scope);
}

// Each key the case used spends one planned use; with none left, or a key never registered, the
// instance is torn down. A key registered twice survives the first finish_case and goes at the
// second. Teardowns go on after a failure, and the first error is returned.
util::Status ContextRegistry::finish_case() {
  // case_keys is emptied first, so the next case starts with no keys even if a teardown here
  // fails.
  std::set<std::string> keys = std::exchange(case_keys, {});
  util::Status first = util::Ok{};
  for (const std::string& key : keys) {
    auto count = use_counts.find(key);
    uint64_t left = count == use_counts.end() ? 1 : count->second;
    left = left > 0 ? left - 1 : 0;
    if (left > 0) {
      // Only a registered key can have uses left, so count is a valid entry here.
      count->second = left;
      continue;
    }
    if (count != use_counts.end()) use_counts.erase(count);
    util::Status teardown = run_context_teardown(key);
    if (!teardown && first) first = teardown;
  }
  return first;
}

// Tears down every live instance whatever uses remain; keys are copied first because
// run_context_teardown erases from active.
util::Status ContextRegistry::finish_all_contexts() {
  use_counts.clear();
  case_keys.clear();
  std::vector<std::string> keys;
  for (const auto& [key, scope] : active) keys.push_back(key);  // ascending byte order
  util::Status first = util::Ok{};
  for (const std::string& key : keys) {
    util::Status teardown = run_context_teardown(key);
    if (!teardown && first) first = teardown;
  }
  return first;
}

// The instance leaves active before teardown runs, so it is never torn down twice even when
// teardown fails; if contexts has no section of its name, the empty table gives no teardown
// commands.
util::Status ContextRegistry::run_context_teardown(const std::string& key) {
  auto live = active.find(key);
  if (live == active.end()) return util::Ok{};
  ContextScope instance = std::move(live->second);
  active.erase(live);
  std::optional<context::TomlValue> contexts = config.get("contexts");
  std::optional<context::TomlValue> section =
      contexts ? contexts->get(instance.name) : std::nullopt;
  HookScope scope{std::move(instance.cwd), std::move(instance.env), std::move(instance.tokens)};
  // The instance goes at the end of this call, and with it what its setup
  // and teardown left running.
  process::OwnerScope owned(instance.groups);
  return context::run_hook_commands(context::context_label(instance.name), "teardown",
                                    section ? *section : context::TomlValue::empty_table(), scope);
}
