/*
 * Tests the expansion of {root}, {cwd}, {tmp} and ${NAME}, env-file parsing, the env table, path
 * prepending and required variables. They also cover how hook scopes and scoped settings layer the
 * process environment, the top level and a section. Most tests write a quorvalin.toml into a
 * Sandbox, build a registry for "doc.md", and call the static helpers with the registry's root and
 * configuration, with every token set to the sandbox path. Tests that read the process environment
 * change it through ScopedEnv, which puts the old values back when the test ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "context/context.h"
#include "context/context_test_support.h"

namespace {

namespace fs = std::filesystem;
using context::EnvMap;
using context_test::Sandbox;

struct ExpandCase {
  std::string text;
  std::string expected;
};

class Expand : public testing::TestWithParam<ExpandCase> {};

// The keys "A:-x" and "" show that the whole text between the braces is the key, and LOOP holds a
// reference and a token that must come out unexpanded.
TEST_P(Expand, ReplacesTokensThenReferences) {
  EnvMap env{{"A", "1"}, {"A:-x", "odd"}, {"", "empty-name"}, {"LOOP", "${A}{root}"}};
  context::Tokens tokens{"/r", "/c", "/t"};
  EXPECT_EQ(context::expand(GetParam().text, env, tokens), GetParam().expected);
}

// Also covered: a "${" with no closing brace leaves the rest as written; "$A", "$$" and a
// backslash before "${" are not special, so "\${A}" gives "\1"; "${ A}" looks up " A" and expands
// to nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Expand,
                         testing::ValuesIn(std::vector<ExpandCase>{
                             {"{root}/{cwd}/{tmp}/{root}", "/r//c//t//r"},
                             {"${cwd}", "$/c"},
                             {"x${A}y${A}", "x1y1"},
                             {"${NOPE}", ""},
                             {"a${B", "a${B"},
                             {"${A}${B", "1${B"},
                             {"${}", "empty-name"},
                             {"${A:-x}", "odd"},
                             {"$A $$ \\${A} {other}", "$A $$ \\1 {other}"},
                             {"${LOOP}", "${A}{root}"},
                             {"${ A}", ""},
                         }));

// A registry for a document in the sandbox with this quorvalin.toml.
ContextRegistry registry_with(const Sandbox& sandbox, const std::string& toml) {
  // Writes the configuration at the sandbox's top; create gets the relative "doc.md", resolved
  // against the current working directory.
  sandbox.write("quorvalin.toml", toml);
  util::Expected<ContextRegistry> registry = ContextRegistry::create("doc.md");
  if (!registry) ADD_FAILURE() << registry.error();
  return std::move(*registry);
}

// All three tokens point at the sandbox, so {root}, {cwd} and {tmp} expand alike.
context::Tokens tokens_in(const Sandbox& sandbox) {
  return context::tokens(sandbox.path(), sandbox.path(), sandbox.path());
}

// Expected: spaces trimmed around names and values, both kinds of quotes stripped from the ends,
// no inline comments, "export" kept in the name, a missing file skipped, and two.env, reached
// through {root}, overriding LATER.
TEST(EnvFiles, ParsesLinesAndStripsQuotes) {
  Sandbox sandbox;
  sandbox.write("one.env",
                "# comment\n"
                "  # indented comment\n"
                "\n"
                "PLAIN = value  \n"
                "DQ=\"'both'\"\n"
                "SQ='\"kept\"'\n"
                "UNBALANCED=\"open\n"
                "MANY=\"\"x\"\"\n"
                "NOTE=1 # note\n"
                "export E=1\n"
                "no equals sign\n"
                "EQ=a=b\r\n"
                "LATER=one\n");
  sandbox.write("two.env", "LATER=two\n");
  ContextRegistry registry = registry_with(sandbox, "env_files = [\"one.env\", \"missing.env\", \"{root}/two.env\"]\n");
  EnvMap env;
  util::Status status =
      ContextRegistry::apply_env_files(registry.root, registry.config, env, tokens_in(sandbox));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(env, (EnvMap{{"PLAIN", "value"},
                         {"DQ", "both"},
                         {"SQ", "\"kept\""},
                         {"UNBALANCED", "open"},
                         {"MANY", "x"},
                         {"NOTE", "1 # note"},
                         {"export E", "1"},
                         {"EQ", "a=b"},
                         {"LATER", "two"}}));
}

// The second item "${NEXT}" is expanded only after first.env has set NEXT, so it names second.env.
TEST(EnvFiles, ItemsSeeVariablesOfEarlierFiles) {
  Sandbox sandbox;
  sandbox.write("first.env", "NEXT=second.env\n");
  sandbox.write("second.env", "GOT=yes\n");
  ContextRegistry registry = registry_with(sandbox, "env_file = [\"first.env\", \"${NEXT}\"]\n");
  EnvMap env;
  ASSERT_TRUE(ContextRegistry::apply_env_files(registry.root, registry.config, env, tokens_in(sandbox)).ok());
  EXPECT_EQ(env["GOT"], "yes");
}

// env_files = 3 is present, so env_file is never consulted, and the integer yields no items.
TEST(EnvFiles, EnvFilesOfTheWrongTypeHidesEnvFile) {
  Sandbox sandbox;
  sandbox.write("a.env", "A=1\n");
  ContextRegistry registry = registry_with(sandbox, "env_files = 3\nenv_file = \"a.env\"\n");
  EnvMap env;
  ASSERT_TRUE(ContextRegistry::apply_env_files(registry.root, registry.config, env, tokens_in(sandbox)).ok());
  EXPECT_TRUE(env.empty());
}

// Both a directory and a file that is not valid UTF-8 stop the loop at bad.env, so after.env is
// never applied; the message carries the full resolved path.
TEST(EnvFiles, UnreadableFileStopsWithItsPath) {
  struct Case {
    std::string setup;  // "dir" or file content
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{"dir", "Is a directory (os error 21)"},
                                         {"A=\xc3\n", "stream did not contain valid UTF-8"}}) {
    Sandbox sandbox;
    if (c.setup == "dir") {
      fs::create_directory(sandbox.path() / "bad.env");
    } else {
      sandbox.write("bad.env", c.setup);
    }
    sandbox.write("after.env", "AFTER=1\n");
    ContextRegistry registry = registry_with(sandbox, "env_files = [\"bad.env\", \"after.env\"]\n");
    EnvMap env;
    util::Status status =
        ContextRegistry::apply_env_files(registry.root, registry.config, env, tokens_in(sandbox));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "failed to read env file " + sandbox.path().string() + "/bad.env: " + c.reason);
    EXPECT_EQ(env.count("AFTER"), 0u);
  }
}

// Members come in key order, not file order: B sees A already set and gives "a-b", while C is
// applied before D exists and so expands to empty.
TEST(EnvTable, MembersApplyInKeyOrderAndNonStringsAsTomlText) {
  Sandbox sandbox;
  ContextRegistry registry = registry_with(
      sandbox, "[env]\nB = \"${A}-b\"\nA = \"a\"\nC = \"${D}\"\nD = \"d\"\nN = 5\nT = true\nR = \"{root}\"\n");
  EnvMap env;
  ContextRegistry::apply_env(registry.config, env, tokens_in(sandbox));
  EXPECT_EQ(env, (EnvMap{{"A", "a"}, {"B", "a-b"}, {"C", ""}, {"D", "d"}, {"N", "5"}, {"T", "true"},
                         {"R", sandbox.path().string()}}));
}

// An env that is a string rather than a table adds nothing and leaves existing entries as they
// were.
TEST(EnvTable, NotATableIsIgnored) {
  Sandbox sandbox;
  ContextRegistry registry = registry_with(sandbox, "env = \"A=1\"\n");
  EnvMap env{{"KEEP", "1"}};
  ContextRegistry::apply_env(registry.config, env, tokens_in(sandbox));
  EXPECT_EQ(env, (EnvMap{{"KEEP", "1"}}));
}

// Three cases: an existing PATH gets the entries in front, a missing PATH is created with a
// trailing ":", and a section without path leaves PATH absent.
TEST(ApplyPath, PrependsResolvedEntriesInListOrder) {
  Sandbox sandbox;
  ContextRegistry registry = registry_with(sandbox, "path = [\"bin\", \"/opt/x/bin\"]\n");
  std::string root = sandbox.path().string();

  EnvMap with{{"PATH", "/usr/bin"}};
  registry.apply_path(registry.config, with, tokens_in(sandbox));
  EXPECT_EQ(with["PATH"], root + "/bin:/opt/x/bin:/usr/bin");

  EnvMap without;
  registry.apply_path(registry.config, without, tokens_in(sandbox));
  EXPECT_EQ(without["PATH"], root + "/bin:/opt/x/bin:");

  EnvMap untouched;
  registry.apply_path(context::TomlValue::empty_table(), untouched, tokens_in(sandbox));
  EXPECT_EQ(untouched.count("PATH"), 0u);
}

// Duplicates are reported twice and entries are not expanded, so "${SET}" counts as a missing
// name; the context name appears quoted with its inner quotes escaped.
TEST(RequiredEnv, ReportsMissingAndEmptyNamesInListOrder) {
  util::Expected<context::TomlValue> section =
      context::parse_toml_text("required_env = [\"B\", \"SET\", \"EMPTY\", \"B\", \"${SET}\"]\n", "t");
  ASSERT_TRUE(section.ok());
  EnvMap env{{"SET", "1"}, {"EMPTY", ""}};
  util::Status status = ContextRegistry::check_required_env("db \"x\"", *section, env);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(),
            "context \"db \\\"x\\\"\" requires environment values: B, EMPTY, B, ${SET}");
  EXPECT_TRUE(ContextRegistry::check_required_env("db", context::TomlValue::empty_table(), env).ok());
}

// Environment variables of the test process, restored afterwards.
class ScopedEnv {
 public:
  // Saves the current value, or its absence, before each change; a null value unsets the name.
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // Restores in reverse order of the set calls, so a name set twice ends at its value from before
  // the first call.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // Each changed name with its earlier value, nullopt when it was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The cwd expands ${HOME} from the process as /home/me, although the section's env later sets
// HOME. The section's BOTH beats the top level's, and a table value beats a file value at the same
// level. FROM_PROCESS starts from the process value, and PATH gets suite-bin, then top-bin, then
// the process PATH. A lone string for path or env_files works as a one-element list.
TEST(ScopeOrder, SectionWinsOverTopLevelAndTablesOverFiles) {
  Sandbox sandbox;
  ScopedEnv vars;
  vars.set("PATH", "/usr/bin:/bin");
  vars.set("HOME", "/home/me");
  vars.set("FROM_PROCESS", "p");
  sandbox.write("top.env", "BOTH=top-file\nFILE_ONLY=top-file\n");
  sandbox.write("suite.env", "TABLE_BEATS_FILE=file\n");
  ContextRegistry registry = registry_with(sandbox,
                                           "path = \"top-bin\"\n"
                                           "env_files = \"top.env\"\n"
                                           "[env]\nBOTH = \"top-env\"\nFROM_PROCESS = \"${FROM_PROCESS}+top\"\n"
                                           "[suite]\n"
                                           "cwd = \"${HOME}/w\"\n"
                                           "path = \"suite-bin\"\n"
                                           "env_files = \"suite.env\"\n"
                                           "[suite.env]\nBOTH = \"suite\"\nHOME = \"/elsewhere\"\n"
                                           "TABLE_BEATS_FILE = \"table\"\n");
  util::Expected<HookScope> scope =
      registry.hook_scope(context::section_config(registry.config, "suite"), registry.root);
  ASSERT_TRUE(scope.ok()) << scope.error();
  std::string root = sandbox.path().string();
  EXPECT_EQ(scope->cwd, "/home/me/w");
  EXPECT_EQ(scope->env["BOTH"], "suite");
  EXPECT_EQ(scope->env["FILE_ONLY"], "top-file");
  EXPECT_EQ(scope->env["TABLE_BEATS_FILE"], "table");
  EXPECT_EQ(scope->env["FROM_PROCESS"], "p+top");
  EXPECT_EQ(scope->env["HOME"], "/elsewhere");
  EXPECT_EQ(scope->env["PATH"], root + "/suite-bin:" + root + "/top-bin:/usr/bin:/bin");
  EXPECT_EQ(scope->tokens.root, root);
  EXPECT_EQ(scope->tokens.cwd, root);
  // hook_scope made exactly one temp directory, held by the registry, and its path is the {tmp}
  // token.
  ASSERT_EQ(registry.temp_dirs.size(), 1u);
  EXPECT_EQ(scope->tokens.tmp, registry.temp_dirs[0].path());
  EXPECT_TRUE(fs::is_directory(scope->tokens.tmp));
}

// An env file that cannot be read makes hook_scope fail with that file's error.
TEST(ScopeOrder, EnvFileFailureEndsTheScope) {
  Sandbox sandbox;
  fs::create_directory(sandbox.path() / "dir.env");
  ContextRegistry registry = registry_with(sandbox, "[file]\nenv_file = \"dir.env\"\n");
  util::Expected<HookScope> scope =
      registry.hook_scope(context::section_config(registry.config, "file"), ".");
  ASSERT_FALSE(scope.ok());
  EXPECT_EQ(scope.error(), "failed to read env file " + sandbox.path().string() +
                               "/dir.env: Is a directory (os error 21)");
  EXPECT_EQ(registry.temp_dirs.size(), 1u);  // kept by the registry all the same
}

// Without a context name, resolve_scoped gives the process environment plus only the top-level
// path. {cwd} is the given relative directory, so "{cwd}/bin" resolves to <root>/some/dir/bin. The
// top-level env file and env table are not applied, and no temp directory or case key is recorded.
TEST(ScopeOrder, BlockWithoutContextSeesOnlyTopLevelPath) {
  Sandbox sandbox;
  ScopedEnv vars;
  vars.set("PATH", "/usr/bin");
  vars.set("VISIBLE", "yes");
  sandbox.write("top.env", "FROM_FILE=1\n");
  ContextRegistry registry =
      registry_with(sandbox, "path = \"{cwd}/bin\"\nenv_file = \"top.env\"\n[env]\nFROM_TABLE = \"1\"\n");
  util::Expected<ContextSettings> settings = registry.resolve_scoped(std::nullopt, "some/dir", std::nullopt);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->cwd, "some/dir");
  EXPECT_EQ(settings->env["PATH"], sandbox.path().string() + "/some/dir/bin:/usr/bin");
  EXPECT_EQ(settings->env["VISIBLE"], "yes");
  EXPECT_EQ(settings->env.count("FROM_FILE"), 0u);
  EXPECT_EQ(settings->env.count("FROM_TABLE"), 0u);
  EXPECT_TRUE(registry.temp_dirs.empty());
  EXPECT_TRUE(registry.case_keys.empty());
}

// A value containing "=" comes back whole, since only the first "=" of the entry separates name
// from value.
TEST(ProcessEnv, CopiesTheToolsEnvironment) {
  ScopedEnv vars;
  vars.set("QUORVALIN_CONTEXT_PROBE", "a=b");
  EXPECT_EQ(context::process_env()["QUORVALIN_CONTEXT_PROBE"], "a=b");
}

}  // namespace
