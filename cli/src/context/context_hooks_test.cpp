/*
 * Tests the hook lifecycle of ContextRegistry: a context's setup runs on its first resolve, and
 * its teardown runs after the last planned use, at the end of its case, or at the end of the run.
 * Each test loads a config into a fresh registry inside a Sandbox and drives registry calls in
 * order: register_context_use, then resolve, then finish_case or finish_all_contexts. The hook
 * commands append to {root}/log, so the log shows which commands ran and in what order. The tests
 * also check failures, time limits, capture limits, interrupts, suite and file scopes, and the
 * temporary directory each instance gets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "context/context.h"
#include "context/context_test_support.h"
#include "os/interrupt.h"
#include "os/spawn.h"

namespace {

namespace fs = std::filesystem;
using context_test::Sandbox;

// A sandbox with a quorvalin.toml (unless `toml` is empty) and the registry
// of a document in it. Commands write what they do to {root}/log.
class Hooks : public testing::Test {
 protected:
  // The ASSERT returns from load on failure, so registry stays empty. A second call writes the new
  // toml and replaces the registry through emplace.
  void load(const std::string& toml) {
    if (!toml.empty()) sandbox.write("quorvalin.toml", toml);
    util::Expected<ContextRegistry> made = ContextRegistry::create("doc.md");
    ASSERT_TRUE(made.ok()) << made.error();
    registry.emplace(std::move(*made));
  }
  std::string log() const { return sandbox.read("log"); }
  // Uses the sandbox root as the caller's directory, so {cwd} expands to the sandbox root unless a
  // test calls resolve_scoped directly.
  util::Expected<ContextSettings> resolve(std::string_view name,
                                          std::optional<std::string_view> row = std::nullopt) {
    return registry->resolve_scoped(name, sandbox.path(), row);
  }
  void expect_ok(const util::Status& status) { EXPECT_TRUE(status.ok()) << status.error(); }

  Sandbox sandbox;
  std::optional<ContextRegistry> registry;  // released before the sandbox checks TMPDIR
};

// Logs the {tmp} token, so tests can match each setup to its teardown by the instance's temporary
// directory.
const std::string LOGGING_DB =
    "[contexts.db]\n"
    "setup = \"echo setup {tmp} >> {root}/log\"\n"
    "teardown = \"echo teardown {tmp} >> {root}/log\"\n";

TEST_F(Hooks, ContextIsSetUpOnceAndTornDownAfterTheLastPlannedUse) {
  load("[contexts.db]\nsetup = \"echo setup >> {root}/log\"\nteardown = \"echo teardown >> {root}/log\"\n");
  // The padded name " db " is counted as "db": the teardown comes only after the third
  // finish_case, when all three planned uses are spent.
  for (int i = 0; i < 3; ++i) registry->register_context_use(" db ", std::nullopt);
  for (int i = 0; i < 3; ++i) {
    util::Expected<ContextSettings> settings = resolve("db");
    ASSERT_TRUE(settings.ok()) << settings.error();
    // The setup runs once, so the log stays the same through all three cases.
    EXPECT_EQ(log(), "setup\n");
    expect_ok(registry->finish_case());
  }
  EXPECT_EQ(log(), "setup\nteardown\n");
  EXPECT_TRUE(registry->active.empty());
  EXPECT_TRUE(registry->use_counts.empty());
  // The directory entry stays in temp_dirs after teardown, so one is recorded for the single
  // instance.
  EXPECT_EQ(registry->temp_dirs.size(), 1u);
}

TEST_F(Hooks, EachRowKeyHasItsOwnInstance) {
  load(LOGGING_DB);
  // Plans two uses for row 1 and one for row 2. The first row-1 case sets up tmp1 and leaves one
  // use. Row 2 sets up tmp2, and its teardown follows that case at once. The last row-1 case
  // spends the final use and tears down tmp1, which gives the log order checked below.
  registry->register_context_use("db", "t:line3:1");
  registry->register_context_use("db", "t:line3:1");  // a second block for the same row
  registry->register_context_use("db", "t:line3:2");
  std::string tmp1, tmp2;
  for (std::string_view row : {"t:line3:1", "t:line3:2", "t:line3:1"}) {
    ASSERT_TRUE(resolve("db", row).ok());
    // case_keys holds only the key of the current case, built as name@row.
    EXPECT_EQ(registry->case_keys, std::set<std::string>{"db@" + std::string(row)});
    if (row.back() == '1') tmp1 = registry->active.at("db@t:line3:1").tokens.tmp;
    if (row.back() == '2') tmp2 = registry->active.at("db@t:line3:2").tokens.tmp;
    expect_ok(registry->finish_case());
  }
  EXPECT_NE(tmp1, tmp2);
  EXPECT_EQ(log(), "setup " + tmp1 + "\nsetup " + tmp2 + "\nteardown " + tmp2 + "\nteardown " + tmp1 + "\n");
  EXPECT_EQ(registry->temp_dirs.size(), 2u);
}

TEST_F(Hooks, UnplannedKeyGoesAfterTheCaseThatResolvedIt) {
  load(LOGGING_DB);
  // No use was registered, so the key is unplanned. Both resolves in the same case share one
  // instance, and finish_case tears it down.
  ASSERT_TRUE(resolve("db").ok());
  ASSERT_TRUE(resolve("db").ok());
  expect_ok(registry->finish_case());
  std::string tmp = registry->temp_dirs.at(0).path();
  EXPECT_EQ(log(), "setup " + tmp + "\nteardown " + tmp + "\n");
  // Once torn down, a later use sets it up again in a new directory.
  ASSERT_TRUE(resolve("db").ok());
  EXPECT_EQ(registry->temp_dirs.size(), 2u);
}

TEST_F(Hooks, RemainingContextsGoAtTheEndInKeyOrderAndAllRunDespiteFailures) {
  // The keys are registered in the order c, a, b, but teardown runs them as a, b, c. Both b and c
  // fail. The status carries only b's message, the first failure in key order. b's second command
  // is never reached.
  load("[contexts.c]\nteardown = \"echo c >> {root}/log; echo c-out; exit 1\"\n"
       "[contexts.a]\nteardown = \"echo a >> {root}/log\"\n"
       "[contexts.b]\nteardown = [\"echo b >> {root}/log; echo b-out; echo b-err >&2; exit 1\", \"echo never >> {root}/log\"]\n");
  for (std::string_view name : {"c", "a", "b"}) {
    registry->register_context_use(name, std::nullopt);
    // Each name gets a second planned use that no resolve spends, so finish_case leaves every
    // instance live and the log empty.
    registry->register_context_use(name, std::nullopt);  // a planned use that never comes
    ASSERT_TRUE(resolve(name).ok());
  }
  expect_ok(registry->finish_case());
  EXPECT_EQ(log(), "");
  util::Status status = registry->finish_all_contexts();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "context \"b\" teardown command failed\nb-out\nb-err\n");
  EXPECT_EQ(log(), "a\nb\nc\n");
  EXPECT_TRUE(registry->active.empty());
  EXPECT_TRUE(registry->use_counts.empty());
}

TEST_F(Hooks, FailedSetupRunsTeardownAtOnceAndRecordsNothing) {
  load("[contexts.db]\n"
       "setup = [\"printf 'out\\\\n'; printf 'err\\\\n' >&2; exit 3\", \"echo never >> {root}/log\"]\n"
       "teardown = \"echo teardown >> {root}/log\"\n");
  // The failed setups below never spend this planned use, so use_counts stays at 1. Each attempt
  // makes a new temporary directory and runs the teardown once.
  registry->register_context_use("db", std::nullopt);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    util::Expected<ContextSettings> settings = resolve("db");
    ASSERT_FALSE(settings.ok());
    // The message is the label followed by the failed command's stdout and then its stderr. The
    // second setup command never runs.
    EXPECT_EQ(settings.error(), "context \"db\" setup command failed\nout\nerr\n");
    EXPECT_EQ(log(), attempt == 1 ? "teardown\n" : "teardown\nteardown\n");
    EXPECT_TRUE(registry->active.empty());
    EXPECT_TRUE(registry->case_keys.empty());
    EXPECT_EQ(registry->use_counts.at("db"), 1u);
    EXPECT_EQ(registry->temp_dirs.size(), static_cast<size_t>(attempt));
  }
}

TEST_F(Hooks, TeardownFailingAfterSetupFailureJoinsBothMessages) {
  load("[contexts.db]\nsetup = \"echo no; exit 1\"\nteardown = \"echo bad; exit 2\"\n");
  util::Expected<ContextSettings> settings = resolve("db");
  ASSERT_FALSE(settings.ok());
  // The two failures are joined by a blank line, and the teardown's own message is nested under
  // the label for teardown after a setup failure.
  EXPECT_EQ(settings.error(),
            "context \"db\" setup command failed\nno\n\n"
            "context \"db\" teardown after setup failure failed\n"
            "context \"db\" teardown command failed\nbad\n");
}

TEST_F(Hooks, CommandsThatCannotStartReportTheOsError) {
  // The cwd does not exist, so the command cannot start and the message ends with the OS error
  // text, with no output lines.
  load("[contexts.db]\ncwd = \"missing\"\nsetup = \"true\"\n");
  util::Expected<ContextSettings> settings = resolve("db");
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "context \"db\" setup command failed: No such file or directory (os error 2)");
}

TEST_F(Hooks, BlankCommandsAreSkipped) {
  // Neither of the first two entries leaves anything in the log; only the third command does.
  load("[contexts.db]\nsetup = [\"${UNSET_FOR_SURE}\", \" \\t\", \"echo ran >> {root}/log\"]\n");
  ASSERT_TRUE(resolve("db").ok());
  EXPECT_EQ(log(), "ran\n");
}

TEST_F(Hooks, TimeLimitsFollowTheHookKeyThenTimeout) {
  // "setup_timeout" present but unusable gives 120 s although "timeout" is 1;
  // the teardown has no key of its own and gets "timeout".
  load("[contexts.db]\nsetup_timeout = -1\ntimeout = 1\nsetup = \"sleep 1.3\"\n"
       "teardown = [\"echo started >> {root}/log; sleep 5\", \"echo never >> {root}/log\"]\n");
  util::Expected<ContextSettings> settings = resolve("db");
  ASSERT_TRUE(settings.ok()) << settings.error();
  // The setup's sleep 1.3 passed because setup_timeout falls back to 120 s. The teardown inherits
  // timeout = 1, so it is killed after about 1 s, well before sleep 5 ends. The second teardown
  // command then never runs, as the log below shows.
  auto start = std::chrono::steady_clock::now();
  util::Status status = registry->finish_case();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  ASSERT_FALSE(status.ok());
  // A command killed for its time limit reports the bare label with no output.
  EXPECT_EQ(status.error(), "context \"db\" teardown command failed\n");
  EXPECT_EQ(log(), "started\n");
}

TEST_F(Hooks, ZeroSetupTimeoutKillsAtOnce) {
  load("[contexts.db]\nsetup_timeout = 0\nsetup = \"sleep 5\"\n");
  auto start = std::chrono::steady_clock::now();
  util::Expected<ContextSettings> settings = resolve("db");
  // With a zero limit, sleep 5 is stopped at once, so resolve returns in well under a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "context \"db\" setup command failed\n");
}

TEST_F(Hooks, OverflowFailsWithTheLabelInsteadOfTheOutput) {
  load("[contexts.db]\nsetup = \"yes\"\n[file]\nteardown = \"yes >&2\"\n");
  // The limit is restored before any ASSERT can return early, so later tests keep the normal
  // limit.
  process::set_capture_limit_for_testing(1000);
  util::Expected<ContextSettings> settings = resolve("db");
  util::Status file_setup = registry->run_file_setup(sandbox.path());
  util::Status file_teardown = registry->run_file_teardown();
  process::set_capture_limit_for_testing(process::CAPTURE_LIMIT);
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(),
            "context \"db\" setup command failed: stdout exceeded the capture limit of 1000 bytes");
  // The [file] table has no setup command, so running the file setup succeeds.
  expect_ok(file_setup);
  ASSERT_FALSE(file_teardown.ok());
  EXPECT_EQ(file_teardown.error(),
            "file teardown command failed: stderr exceeded the capture limit of 1000 bytes");
}

// After an interrupt (here raised in a forked copy while no child runs) a
// context's setup is stopped at once, but every teardown still runs: the one
// after that failed setup and those of the live instances.
TEST_F(Hooks, TeardownsRunAfterAnInterruptSetupsDoNot) {
  load("[contexts.db]\nsetup = \"echo setup db >> {root}/log\"\n"
       "teardown = \"sleep 0.1; echo teardown db >> {root}/log\"\n"
       "[contexts.slow]\nsetup = \"sleep 60\"\n"
       "teardown = \"sleep 0.1; echo teardown slow >> {root}/log\"\n");
  // The fork keeps the installed handlers and the raised SIGINT in the child. The child reports
  // its result only through its exit status.
  pid_t tool = fork();
  ASSERT_GE(tool, 0);
  if (tool == 0) {
    interrupt::install_handlers();
    // In deferred mode, the raised SIGINT leaves the child running, so the later calls can show
    // what an interrupt stops.
    interrupt::set_deferred(true);
    bool db = resolve("db").ok();
    raise(SIGINT);
    auto start = std::chrono::steady_clock::now();
    // The setup for slow (sleep 60) must fail, and must fail within 5 s rather than after the full
    // sleep.
    bool slow_failed = !resolve("slow").ok() &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
    bool finished = registry->finish_all_contexts().ok();
    // _exit skips destructors, so the registry is released here to clear its temporary directories
    // from the sandbox's TMPDIR.
    registry.reset();
    _exit(db && slow_failed && finished ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tool, &status, 0), tool);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // slow's teardown runs during its failed resolve. db's teardown runs in finish_all_contexts,
  // which gives this order.
  EXPECT_EQ(log(), "setup db\nteardown slow\nteardown db\n");
}

TEST_F(Hooks, UnknownContextNamesTheConfigurationKind) {
  // With no quorvalin.toml, the message ends with "in config". Once a [contexts] table exists, it
  // ends with "in quorvalin" and the quote in the name is escaped.
  load("");
  util::Expected<ContextSettings> none = resolve("nope");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No quorvalin context named \"nope\" in config");

  load("[contexts]\nother = {}\n");
  util::Expected<ContextSettings> missing = resolve("n\"pe", "t:line1:1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No quorvalin context named \"n\\\"pe\" in quorvalin");
  // An unknown name fails before any temporary directory is made.
  EXPECT_TRUE(registry->temp_dirs.empty());
}

TEST_F(Hooks, ContextThatIsNotATableActsAsAnEmptySection) {
  load("[contexts]\nplain = 3\n");
  // A non-table value resolves like an empty section. Its cwd is the sandbox root joined with ".",
  // even though the caller passed "elsewhere".
  util::Expected<ContextSettings> settings = registry->resolve_scoped("plain", "elsewhere", std::nullopt);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->cwd, sandbox.path() / ".");
}

TEST_F(Hooks, RequiredEnvIsCheckedBeforeSetup) {
  sandbox.write("ctx.env", "HAVE=1\n");
  load("[contexts.db]\nenv_file = \"ctx.env\"\nrequired_env = [\"HAVE\", \"NEED_THIS_VALUE\"]\n"
       "setup = \"echo setup >> {root}/log\"\nteardown = \"echo teardown >> {root}/log\"\n");
  util::Expected<ContextSettings> settings = resolve("db");
  ASSERT_FALSE(settings.ok());
  // required_env is checked against the env_file values and lists only the missing names. The
  // check fails before setup, so the log stays empty, yet one temporary directory already exists.
  EXPECT_EQ(settings.error(), "context \"db\" requires environment values: NEED_THIS_VALUE");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(registry->temp_dirs.size(), 1u);
}

TEST_F(Hooks, BlocksRunInTheContextsDirectoryAndEnvironment) {
  fs::create_directories(sandbox.path() / "caller/sub");
  // {cwd} expands to the caller directory passed to resolve_scoped. The env table sets NAME for
  // both setup and teardown.
  load("[contexts.db]\ncwd = \"{cwd}/sub\"\nsetup = \"pwd > {root}/log; echo \\\"$NAME\\\" >> {root}/log\"\n"
       "teardown = \"echo \\\"$NAME {tmp}\\\" >> {root}/log\"\n[contexts.db.env]\nNAME = \"db\"\n");
  util::Expected<ContextSettings> settings =
      registry->resolve_scoped("db", sandbox.path() / "caller", std::nullopt);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->cwd, sandbox.path() / "caller/sub");
  EXPECT_EQ(settings->env["NAME"], "db");
  // A later block of the same key gets the instance's settings, not its own cwd.
  util::Expected<ContextSettings> again = registry->resolve_scoped("db", "other", std::nullopt);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->cwd, settings->cwd);
  expect_ok(registry->finish_all_contexts());
  std::string tmp = registry->temp_dirs.at(0).path();
  // The log holds the setup's working directory, then NAME, then the teardown line with the
  // instance's tmp.
  EXPECT_EQ(log(), (sandbox.path() / "caller/sub").string() + "\ndb\ndb " + tmp + "\n");
}

TEST_F(Hooks, SuiteAndFileHooksKeepTheirScopeForOneTeardown) {
  // Suite {cwd} expands to the sandbox root. File {cwd} expands to the argument given to
  // run_file_setup.
  load("[suite]\nsetup = \"echo suite-setup {cwd} >> {root}/log\"\nteardown = \"echo suite-teardown >> {root}/log\"\n"
       "[file]\nsetup = \"echo file-setup {cwd} >> {root}/log\"\nteardown = \"echo file-teardown {tmp} >> {root}/log\"\n");
  expect_ok(registry->run_suite_setup());
  expect_ok(registry->run_file_setup("docs"));
  ASSERT_TRUE(registry->file_scope.has_value());
  std::string file_tmp = registry->file_scope->tokens.tmp;
  expect_ok(registry->run_file_teardown());
  // The second teardown of each scope runs nothing, because the first teardown has already ended
  // the scope.
  expect_ok(registry->run_file_teardown());
  expect_ok(registry->run_suite_teardown());
  expect_ok(registry->run_suite_teardown());
  std::string root = sandbox.path().string();
  EXPECT_EQ(log(), "suite-setup " + root + "\nfile-setup docs\nfile-teardown " + file_tmp +
                       "\nsuite-teardown\n");
  // One temporary directory is made for the suite scope and one for the file scope.
  EXPECT_EQ(registry->temp_dirs.size(), 2u);
}

TEST_F(Hooks, FailedFileSetupLeavesNoScopeForALaterTeardown) {
  load("[file]\nsetup = \"exit 4\"\nteardown = \"echo teardown >> {root}/log\"\n");
  util::Status status = registry->run_file_setup(".");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "file setup command failed\n");
  EXPECT_FALSE(registry->file_scope.has_value());
  // Across the failed setup and this call, the teardown runs exactly once.
  expect_ok(registry->run_file_teardown());
  EXPECT_EQ(log(), "teardown\n");
}

TEST_F(Hooks, HookScopesWithoutConfigurationStillGetATemporaryDirectory) {
  load("");
  expect_ok(registry->run_suite_setup());
  expect_ok(registry->run_file_setup("."));
  EXPECT_EQ(registry->temp_dirs.size(), 2u);
  for (const TempDir& dir : registry->temp_dirs) EXPECT_TRUE(fs::is_directory(dir.path()));
  // While the registry lives, both directories exist in the sandbox's TMPDIR.
  EXPECT_EQ(sandbox.leftovers().size(), 2u);
}


TEST_F(Hooks, TemporaryDirectoryFailureMakesNoScope) {
  // TMPDIR points at a directory that does not exist, so no scope or instance can get its
  // temporary directory.
  load(LOGGING_DB + "[file]\nsetup = \"echo file >> {root}/log\"\n");
  std::string missing = (sandbox.path() / "missing").string();
  setenv("TMPDIR", missing.c_str(), 1);  // the sandbox restores it
  std::string message = "failed to create tempdir: No such file or directory (os error 2) at path " +
                        missing + "/quorvalin-";
  // The file setup fails before its command runs, and so does resolve below; the log stays empty
  // and temp_dirs records nothing.
  util::Status file = registry->run_file_setup(".");
  ASSERT_FALSE(file.ok());
  EXPECT_THAT(file.error(), testing::StartsWith(message));
  EXPECT_FALSE(registry->file_scope.has_value());
  util::Expected<ContextSettings> settings = resolve("db");
  ASSERT_FALSE(settings.ok());
  EXPECT_THAT(settings.error(), testing::StartsWith(message));
  EXPECT_TRUE(registry->temp_dirs.empty());
  EXPECT_EQ(log(), "");
}

}  // namespace
