// Named runs against real bash: the cache, dependencies, cycles, contexts
// and time limits, and the placeholders that read rows and run output.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "context/context_test_support.h"
#include "runner/named_runs.h"

namespace {

using context_test::Sandbox;

// A document's runs in a sandbox that is their working directory. Scripts
// count their executions by appending a line to a file named after them.
class Runs : public testing::Test {
 protected:
  // The config file is written before the registry is created from the sandbox's doc.md path, so
  // that contexts can be found. Each call replaces both the registry and the run table, which also
  // empties the cache and the stack.
  void load(const std::string& document, const std::string& toml = "") {
    sandbox.write("quorvalin.toml", toml);
    util::Expected<ContextRegistry> made = ContextRegistry::create(sandbox.path() / "doc.md");
    // ASSERT in a void helper only returns from load, so the test goes on with the previous
    // registry.
    ASSERT_TRUE(made.ok()) << made.error();
    registry.emplace(std::move(*made));
    runs = NamedRuns::create(parser::parse_markdown(document).blocks);
  }
  util::Expected<ProcessResult> run(std::string_view id, std::optional<RunRow> row = std::nullopt,
                                    uint64_t timeout = 30) {
    // The sandbox is the working directory. The default time limit is 30 seconds unless a test
    // passes its own.
    return runs.run_with_row(id, row, *registry, sandbox.path(), timeout);
  }
  util::Expected<std::string> substitute(std::string_view text, const TableRowData* row = nullptr) {
    return runs.substitute_with_row(text, row, *registry, sandbox.path(), 30);
  }
  // Lines in the sandbox's file `name`.
  size_t count(const std::string& name) const {
    std::string log = sandbox.read(name);
    // Counts newline characters. A file that a script never wrote is expected to count 0, as in
    // the Cycles test.
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  void expect_error(const util::Expected<ProcessResult>& result, const std::string& message) {
    ASSERT_FALSE(result.ok()) << result->stdout;
    EXPECT_EQ(result.error(), message);
    // After any failure the stack has to be empty again, so every error path pops the run keys it
    // pushed.
    EXPECT_TRUE(runs.stack.empty());
  }

  Sandbox sandbox;
  std::optional<ContextRegistry> registry;  // released before the sandbox checks TMPDIR
  NamedRuns runs;
};

std::string fence(const std::string& info, const std::string& body) {
  // The blank line after the fence keeps one block apart from the next.
  return "```" + info + "\n" + body + "```\n\n";
}

// "str:code" is reached as "code" and stays the text "007", while "n" becomes 7. The "{{x}}"
// inside the name shows that a substituted value is not substituted again, and "dotted.col" cannot
// be reached because the dot makes it a run reference.
const TableRowData ROW = fixture::build_table_rows({"name", "n", "str:code", "empty", "dotted.col"},
                                                   {{"Ada {{x}}", "007", "007", "", "d"}})
                             .second.at(0);

TEST_F(Runs, ASuccessfulRunExecutesOnceForEveryKindOfReference) {
  load(fence("bash run id=r", "echo x >> r.count\necho '{\"a\": 1.50, \"b\": [\"s\", {}]}'\n") +
       fence("bash run id=d uses=r", "echo d >> d.count\n"));
  util::Expected<ProcessResult> first = run("r");
  ASSERT_TRUE(first.ok()) << first.error();
  util::Expected<ProcessResult> second = run("r");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->stdout, first->stdout);
  ASSERT_TRUE(run("d").ok());
  // Spaces inside the braces are trimmed, so "{{ r.b.0 }}" reads index 0 of field b.
  util::Expected<std::string> text = substitute("{{r.a}} {{ r.b.0 }} {{r.b.1}} {{r.b}}");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "1.5 s {} [\"s\",{}]");
  EXPECT_EQ(count("r.count"), 1u);
  EXPECT_EQ(count("d.count"), 1u);
}

// A thousand placeholders and a thousand direct runs all hit the single cache entry made by the
// first one.
TEST_F(Runs, AThousandLookupsStartOneBashProcess) {
  load(fence("bash run id=r", "echo x >> r.count\necho '{\"a\": 1}'\n"));
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "{{r.a}}";
  util::Expected<std::string> substituted = substitute(text);
  ASSERT_TRUE(substituted.ok()) << substituted.error();
  EXPECT_EQ(*substituted, std::string(1000, '1'));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(run("r").ok());
  EXPECT_EQ(count("r.count"), 1u);
}

// The failure message gives the expected and actual exit and the stream. Because failures are not
// cached, the second call runs bash again.
TEST_F(Runs, AFailedRunExecutesAgainAndIsNotCached) {
  load(fence("bash run id=f", "echo x >> f.count\nexit 1\n"));
  for (int i = 0; i < 2; ++i) {
    expect_error(run("f"), "run \"f\" expected exit 0, actual exit 1, selected stream stdout");
  }
  EXPECT_EQ(count("f.count"), 2u);
  EXPECT_TRUE(runs.cache.empty());
}

// Covers a two-run loop, a run that uses itself, and a run whose script names itself in a
// placeholder: substituting p's script while p is on the stack is a cycle, so p's script never
// runs.
TEST_F(Runs, Cycles) {
  load(fence("bash run id=a uses=b", "echo a\n") + fence("bash run id=b uses=a", "echo b\n") +
       fence("bash run id=s uses=s", "echo s\n") +
       fence("bash run id=p", "echo '{{p.x}}' > p.count\n"));
  expect_error(run("a"), "cyclic run dependency: a -> b -> a");
  expect_error(run("s"), "cyclic run dependency: s -> s");
  expect_error(run("p"), "cyclic run dependency: p -> p");
  // The row's key a@... differs from the bare a that b asks for.
  expect_error(run("a", RunRow{"t:line1:1", ROW}), "cyclic run dependency: b -> a -> b");
  EXPECT_TRUE(runs.cache.empty());
  EXPECT_EQ(count("p.count"), 0u);
}

// Dependencies run once without the row: they are cached under bare keys, so the second row reruns
// only main.
TEST_F(Runs, DependenciesRunInOrderOnceWithoutTheRow) {
  std::string deps;
  for (const char* id : {"a", "b", "c"}) {
    deps += fence(std::string("bash run id=") + id, std::string("echo ") + id + " >> order\n");
  }
  // The quoted "uses" value splits at commas and spaces but not at tabs. So "b\tc" names one run,
  // empty items are skipped, and the repeated c and a come from the cache, which gives the order
  // a, tab, c.
  load(deps + fence("bash run id=main \"uses=a, b\tc,,c  a\"", "echo '{{name}}' >> order\n") +
       fence("bash run id=\"b\tc\"", "echo tab >> order\n"));
  ASSERT_TRUE(run("main", RunRow{"t:line1:1", ROW}).ok());
  ASSERT_TRUE(run("main", RunRow{"t:line1:2", ROW}).ok());
  // Each row runs main again, and the name cell is written out as is, braces included.
  EXPECT_EQ(sandbox.read("order"), "a\ntab\nc\nAda {{x}}\nAda {{x}}\n");
  EXPECT_TRUE(runs.cache.contains("main@t:line1:1"));
  EXPECT_TRUE(runs.cache.contains("main@t:line1:2"));
  EXPECT_TRUE(runs.cache.contains("a"));
}

// ok runs, bad stops main with bad's own exit message, and never is not started. main.count shows
// that main's script did not run either.
TEST_F(Runs, AFailingDependencyStopsTheRunWithItsOwnMessage) {
  load(fence("bash run id=main uses=ok,bad,never", "echo main >> main.count\n") +
       fence("bash run id=ok", "true\n") + fence("bash run id=bad exit=3", "exit 4\n") +
       fence("bash run id=never", "echo never >> never.count\n") +
       fence("bash run id=lost uses=ghost", "echo lost >> main.count\n"));
  expect_error(run("main"), "run \"bad\" expected exit 3, actual exit 4, selected stream stdout");
  expect_error(run("lost"), "unknown run id \"ghost\"");
  // Run ids are matched exactly, so "Main" does not find "main".
  expect_error(run("Main"), "unknown run id \"Main\"");
  EXPECT_EQ(count("main.count"), 0u);
  EXPECT_EQ(count("never.count"), 0u);
}

// Checks that exit_code and stream are honoured, that stream accepts only lower case, and that a
// bare "exit" directive has an empty value, which is rejected as not an integer.
TEST_F(Runs, ExitAndStreamDirectives) {
  load(fence("bash run id=two exit=2", "exit 2\n") +
       fence("bash run id=err stream=stderr exit_code=1", "echo '{\"k\": true}'\nexit 1\n") +
       fence("bash run id=upper stream=STDERR", "true\n") +
       fence("bash run id=wrong stream=stderr", "exit 5\n") +
       fence("bash run id=junk exit", "true\n"));
  EXPECT_TRUE(run("two").ok());
  EXPECT_TRUE(run("err").ok());
  expect_error(run("upper"), "stream directive must be stdout or stderr, got \"STDERR\"");
  expect_error(run("wrong"),
               "run \"wrong\" expected exit 0, actual exit 5, selected stream stderr");
  expect_error(run("junk"), "exit directive exit must be an integer, got \"\"");
  // A run that selects standard error is still read from standard output.
  EXPECT_EQ(*substitute("{{err.k}}"), "true");
}

// Each run gets its own limit. slow has none, so it takes the 1-second default passed in, not
// outer's 60, and its timeout is reported instead of its junk directives. steady takes 30 even
// though quick allows only 1.
TEST_F(Runs, TimeLimitIsEachRunsOwn) {
  load(fence("bash run id=outer timeout=60 uses=slow", "true\n") +
       fence("bash run id=slow exit=junk stream=junk", "sleep 5\n") +
       fence("bash run id=quick timeout=1 uses=steady", "true\n") +
       fence("bash run id=steady", "sleep 1.5\n"));
  expect_error(run("outer", std::nullopt, 1), "run \"slow\" timed out after 1 seconds");
  EXPECT_TRUE(run("quick", std::nullopt, 30).ok());
}

TEST_F(Runs, ContextAndDirectoryApplyToTheirOwnRunOnly) {
  // Writing a file inside ctx creates the directory that the context uses as its cwd.
  sandbox.write("ctx/.keep", "");
  load(
      fence("bash run id=outer context=\" ctx \" uses=plain",
            "echo \"{{plain.dir}} $PWD ${MARK-unset}\" > \"$ROOT/outer.log\"\n") +
          fence("bash run id=plain", "printf '{\"dir\": \"%s %s\"}' \"$PWD\" \"${MARK-unset}\"\n") +
          fence("bash run id=lost context=nowhere", "true\n"),
      "[contexts.ctx]\ncwd = \"ctx\"\nenv = { MARK = \"set\", ROOT = \"{root}\" }\n");
  ASSERT_TRUE(run("outer").ok());
  std::string root = sandbox.path().string();
  EXPECT_EQ(sandbox.read("outer.log"), root + " unset " + root + "/ctx set\n");
  expect_error(run("lost"), "No quorvalin context named \"nowhere\" in quorvalin");
}

TEST_F(Runs, StartFailure) {
  Block block;
  block.lang = "bash";
  block.directives = {{"run", ""}, {"id", "z"}};
  // The explicit length 9 keeps the NUL byte inside the script, so bash fails to start and the
  // process layer's reason ends the message.
  block.code = std::string("echo a\0b\n", 9);
  load("");
  // load("") sets up the registry, then the hand-built block replaces the parsed runs.
  runs = NamedRuns::create({block});
  expect_error(run("z"), "run \"z\" failed to start: nul byte found in provided data");
}

TEST_F(Runs, PlaceholderMessages) {
  load(fence("bash run id=two", "echo '{}'\necho '{}'\n") + fence("bash run id=none", "true\n") +
       fence("bash run id=arr", "echo '[1, 2]'\n") +
       fence("bash run id=lf", "printf '{\"v\": \"w\"}\\n'\n") + "## ?!\n\n" +
       fence("bash run", "echo '{\"\": \"e\"}'\n"));
  // Each expected message is checked as a prefix, because JSON errors go on with the parser's
  // details. The heading "?!" gives an empty run id, so "{{.}}" reads run "" and field "".
  const std::pair<const char*, const char*> cases[] = {
      {"{{ghost.x}}", "unknown run id \"ghost\""},
      {"{{two.x}}", "run \"two\" did not produce JSON stdout: "},
      {"{{none.x}}", "run \"none\" did not produce JSON stdout: "},
      {"{{arr.2}}", "missing JSON array index 2"},
      {"{{arr.}}", "invalid JSON array index \"\""},
      {"{{lf.v.x}}", "missing JSON field \"x\""},
      {"{{ arr . 0 }}", "unknown run id \"arr \""},
      {"{{  spaced  }} {{ghost.x}}", "template {{spaced}} must reference run.field"},
      {"{{}}", "template {{}} must reference run.field"},
  };
  for (const auto& [text, message] : cases) {
    util::Expected<std::string> result = substitute(text);
    ASSERT_FALSE(result.ok()) << text << " gave " << *result;
    EXPECT_EQ(result.error().substr(0, std::string(message).size()), message) << text;
  }
  // The error for two JSON documents includes the parser's line and column.
  EXPECT_NE(substitute("{{two.x}}").error().find(" at line 2 column "), std::string::npos);
  // A trailing newline after the JSON is accepted.
  EXPECT_EQ(*substitute("{{lf.v}} {{.}}"), "w e");
}

// Column names are matched without regard to case. n gives the number 7, while "str:code" keeps
// the text "007". An empty cell renders as null, and j.k is output that looks like a placeholder
// and is left untouched.
TEST_F(Runs, RowColumns) {
  load(fence("bash run id=j", "printf '{\"k\": \"%s%sname%s%s\"}' '{' '{' '}' '}'\n") +
       fence("bash run id=rowless", "echo '{{name}}'\n"));
  const std::pair<const char*, const char*> cases[] = {
      {"{{name}}", "Ada {{x}}"}, {"{{ NAME }}", "Ada {{x}}"}, {"{{n}}", "7"},
      {"{{code}}", "007"},       {"{{empty}}", "null"},       {"{{j.k}}", "{{name}}"},
  };
  for (const auto& [text, value] : cases) {
    util::Expected<std::string> result = substitute(text, &ROW);
    ASSERT_TRUE(result.ok()) << text << ": " << result.error();
    EXPECT_EQ(*result, value) << text;
  }
  EXPECT_EQ(substitute("{{missing}}", &ROW).error(), "unknown row column \"missing\"");
  // With a row, an empty placeholder is looked up as the column "" and is not reported as a
  // missing dot.
  EXPECT_EQ(substitute("{{}}", &ROW).error(), "unknown row column \"\"");
  // A dot always means a run reference, so a column name that contains one cannot be reached.
  EXPECT_EQ(substitute("{{dotted.col}}", &ROW).error(), "unknown run id \"dotted\"");
  // A run that a placeholder names executes without the row.
  EXPECT_EQ(substitute("{{rowless.x}}", &ROW).error(),
            "template {{name}} must reference run.field");
}

}  // namespace
