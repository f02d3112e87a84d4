// The readers of block directives and the registry's construction; the
// behaviour of runs against real bash is in named_runs_exec_test.cpp.
#include "runner/named_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Directives = std::map<std::string, std::string>;

// Defaults to a bash block with no heading and no code, so each test states only the directives it
// needs.
Block make_block(Directives directives, std::string lang = "bash",
                 std::optional<std::string> heading = std::nullopt, std::string code = "") {
  Block block;
  block.lang = std::move(lang);
  block.directives = std::move(directives);
  block.heading = std::move(heading);
  block.code = std::move(code);
  return block;
}

TEST(NormalizeLookup, Table) {
  // Letters outside ASCII are dropped and runs of other characters collapse to one "_". An input
  // with nothing left gives "".
  const std::pair<const char*, const char*> cases[] = {
      {"Setup: DB!", "setup_db"},
      {"Café", "caf"},
      {"__a__b__", "a_b"},
      {"a - _ b", "a_b"},
      {"?!.", ""},
      {"", ""},
      {"Build 2 Steps", "build_2_steps"},
      {"über alles", "ber_alles"},
      {"\xC4\xB0stanbul", "i_stanbul"},  // İ lower-cases to i and a combining dot
      {"snake_case", "snake_case"},
      {"tab\there", "tab_here"},
  };
  for (const auto& [input, key] : cases) {
    EXPECT_EQ(named_runs::normalize_lookup(input), key) << input;
  }
}

TEST(RenderValue, StringsBareEverythingElseCompact) {
  // Strings are printed bare with quotes and braces untouched, numbers are reformatted ("1.50"
  // becomes "1.5" but "2.0" stays), and object keys come out sorted with no spaces.
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", "x"},
      {R"("a \"q\" {{b}}")", "a \"q\" {{b}}"},
      {"null", "null"},
      {"true", "true"},
      {"42", "42"},
      {"1.50", "1.5"},
      {"2.0", "2.0"},
      {"[1, 2]", "[1,2]"},
      {R"({"b": {"d": [true], "c": "s"}, "a": 1})", R"({"a":1,"b":{"c":"s","d":[true]}})"},
  };
  for (const auto& [document, rendered] : cases) {
    util::Expected<json::Value> value = json::parse(document);
    ASSERT_TRUE(value.ok()) << document;
    EXPECT_EQ(named_runs::render_value(*value), rendered) << document;
  }
}

TEST(BlockKinds, RunAndOutputBlocks) {
  // Only the presence of the directive key counts: "run=false" is still a run. Keys are
  // case-sensitive, and the language has to be bash.
  EXPECT_TRUE(named_runs::is_run_block(make_block({{"run", ""}})));
  EXPECT_TRUE(named_runs::is_run_block(make_block({{"run", "false"}})));
  EXPECT_TRUE(named_runs::is_run_block(make_block({{"quorvalin-run", ""}})));
  EXPECT_FALSE(named_runs::is_run_block(make_block({{"run", ""}}, "console")));
  EXPECT_FALSE(named_runs::is_run_block(make_block({{"Run", ""}})));
  EXPECT_FALSE(named_runs::is_run_block(make_block({{"id", "x"}})));

  for (const char* key : {"expect", "for", "output", "quorvalin-output"}) {
    // Output blocks accept any language. "expects" is not mistaken for "expect".
    EXPECT_TRUE(named_runs::is_output_block(make_block({{key, ""}}, "text"))) << key;
  }
  EXPECT_FALSE(named_runs::is_output_block(make_block({{"run", ""}, {"expects", "x"}})));
}

TEST(ExpectTarget, ExpectWinsOverFor) {
  EXPECT_EQ(named_runs::expect_target(make_block({{"expect", "a"}, {"for", "b"}})), "a");
  EXPECT_EQ(named_runs::expect_target(make_block({{"for", "b"}})), "b");
  // An empty "expect" value is still a target, unlike a missing one.
  EXPECT_EQ(named_runs::expect_target(make_block({{"expect", ""}})), "");
  EXPECT_EQ(named_runs::expect_target(make_block({{"output", "a"}})), std::nullopt);
}

TEST(BlockId, IdElseHeadingKeyElseNone) {
  // An explicit id is kept as written, spaces included, and takes the place of the heading. An
  // empty id falls back to the heading's lookup key.
  EXPECT_EQ(named_runs::block_id(make_block({{"id", " Build "}}, "bash", "Other")), " Build ");
  EXPECT_EQ(named_runs::block_id(make_block({{"id", ""}}, "bash", "Set Up!")), "set_up");
  // A heading that normalizes to nothing gives the id "", not none. Only a block with no heading
  // and no id has none.
  EXPECT_EQ(named_runs::block_id(make_block({}, "bash", "!!")), "");
  EXPECT_EQ(named_runs::block_id(make_block({{"id", ""}})), std::nullopt);
}

struct ExitCase {
  Directives directives;
  std::optional<int32_t> status;  // none: the message below
  std::string message;
};

// exit_code wins over exit even when it is 0. One leading "+" or "-" is allowed, the full signed
// 32-bit range fits, and spaces, double signs and a lone sign are rejected with the directive's
// own name.
TEST(ExpectedExit, Table) {
  const ExitCase cases[] = {
      {{}, 0, ""},
      {{{"exit", "2"}}, 2, ""},
      {{{"exit_code", "0"}, {"exit", "2"}}, 0, ""},
      {{{"exit", "+3"}}, 3, ""},
      {{{"exit", "-1"}}, -1, ""},
      {{{"exit", "2147483647"}}, 2147483647, ""},
      {{{"exit", "-2147483648"}}, INT32_MIN, ""},
      {{{"exit", "2147483648"}},
       std::nullopt,
       "exit directive exit must be an integer, got \"2147483648\""},
      {{{"exit", ""}}, std::nullopt, "exit directive exit must be an integer, got \"\""},
      {{{"exit_code", "x1"}},
       std::nullopt,
       "exit directive exit_code must be an integer, got \"x1\""},
      {{{"exit", " 1"}}, std::nullopt, "exit directive exit must be an integer, got \" 1\""},
      {{{"exit", "-+1"}}, std::nullopt, "exit directive exit must be an integer, got \"-+1\""},
      {{{"exit", "+-1"}}, std::nullopt, "exit directive exit must be an integer, got \"+-1\""},
      {{{"exit", "-"}}, std::nullopt, "exit directive exit must be an integer, got \"-\""},
  };
  for (const ExitCase& c : cases) {
    util::Expected<int32_t> status = named_runs::expected_exit(make_block(c.directives));
    if (c.status) {
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(*status, *c.status);
    } else {
      ASSERT_FALSE(status.ok()) << *status;
      EXPECT_EQ(status.error(), c.message);
    }
  }
}

TEST(SelectedStream, ExactlyStdoutOrStderr) {
  EXPECT_EQ(*named_runs::selected_stream(make_block({})), "stdout");
  EXPECT_EQ(*named_runs::selected_stream(make_block({{"stream", "stdout"}})), "stdout");
  EXPECT_EQ(*named_runs::selected_stream(make_block({{"stream", "stderr"}})), "stderr");
  const std::pair<const char*, const char*> bad[] = {
      {"STDERR", "\"STDERR\""}, {"", "\"\""}, {" stderr", "\" stderr\""}, {"out\n", "\"out\\n\""}};
  for (const auto& [value, shown] : bad) {
    util::Expected<std::string> stream =
        named_runs::selected_stream(make_block({{"stream", value}}));
    ASSERT_FALSE(stream.ok()) << value;
    EXPECT_EQ(stream.error(),
              std::string("stream directive must be stdout or stderr, got ") + shown);
  }
}

TEST(TimeoutFor, UnsignedDecimalElseDefault) {
  // Leading zeros and a "+" are accepted, and 0 is kept. Any value past UINT64_MAX or with other
  // characters falls back to the default 30 instead of failing.
  const std::pair<std::optional<std::string>, uint64_t> cases[] = {
      {std::nullopt, 30},
      {"+5", 5},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 30},
      {"-1", 30},
      {"5s", 30},
      {" 5", 30},
      {"", 30},
      {"+", 30},
  };
  for (const auto& [value, seconds] : cases) {
    Directives directives;
    if (value) directives["timeout"] = *value;
    EXPECT_EQ(named_runs::timeout_for(make_block(directives), 30), seconds) << value.value_or("-");
  }
}

TEST(ResultStream, OnlyExactlyStderrSelectsStandardError) {
  ProcessResult result{"out", "err", 0, false, {}};
  EXPECT_EQ(named_runs::result_stream(result, "stderr"), "err");
  for (const char* name : {"stdout", "STDERR", "", "both"}) {
    EXPECT_EQ(named_runs::result_stream(result, name), "out") << name;
  }
  // The result is a view into result.stdout, not a copy, so it is only valid while result lives.
  EXPECT_EQ(named_runs::result_stream(result, "stdout").data(), result.stdout.data());
}

TEST(Create, RegistersRunBlocksByIdLaterOnesWinning) {
  // The first and third blocks both take the key "setup" from their heading, and the later one
  // wins. The explicit "Build" is kept as is, "?" gives the id "", and the headingless, console
  // and expect blocks are not registered.
  std::vector<Block> blocks = {
      make_block({{"run", ""}}, "bash", "Setup", "first\n"),
      make_block({{"run", ""}, {"id", "Build"}}, "bash", "Setup", "build\n"),
      make_block({{"quorvalin-run", ""}}, "bash", "Setup", "second\n"),
      make_block({{"run", ""}}, "bash", "?", "empty id\n"),
      make_block({{"run", ""}}, "bash", std::nullopt, "no id\n"),
      make_block({{"run", ""}}, "console", "Console", "not bash\n"),
      make_block({{"expect", "setup"}}, "text", "Out", "setup output\n"),
  };
  NamedRuns runs = NamedRuns::create(blocks);
  EXPECT_TRUE(runs.cache.empty());
  EXPECT_TRUE(runs.stack.empty());
  // Three entries are left: "setup", "Build" and "".
  EXPECT_EQ(runs.blocks.size(), 3u);
  ASSERT_NE(runs.block("setup"), nullptr);
  EXPECT_EQ(runs.block("setup")->code, "second\n");
  ASSERT_NE(runs.block("Build"), nullptr);
  EXPECT_EQ(runs.block("build"), nullptr);
  EXPECT_EQ(runs.block("Setup"), nullptr);
  ASSERT_NE(runs.block(""), nullptr);
  EXPECT_EQ(runs.block("")->code, "empty id\n");
  EXPECT_EQ(runs.block("console"), nullptr);
}

}  // namespace
