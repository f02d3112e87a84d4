/*
 * Tests the placeholder scan, the path split and the JSON walk from tables of cases. substitute
 * runs with a Recorder resolver that wraps each inner text in angle brackets and logs every inner
 * text it was asked for, so the tests can check both the output and which placeholders were
 * resolved. split_path is compared piece by piece. walk runs over parsed JSON documents, and the
 * case's reached text is matched against the compact JSON of the value reached, or against the
 * exact error message on failure.
 */
#include "runner/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Resolves every inner text to "<inner>" and records what it was asked.
struct Recorder {
  // Inner texts in call order; FirstFailureEndsTheScan uses it to show that later placeholders are
  // never asked for.
  std::vector<std::string> asked;
  placeholder::Resolve resolve() {
    // The lambda captures this, so a Recorder must outlive every call of the Resolve it hands out;
    // each test keeps its Recorder local around its substitute call.
    return [this](std::string_view inner) -> util::Expected<std::string> {
      asked.emplace_back(inner);
      // The single inner text that fails, so a test can put a failure at a chosen position.
      if (inner == "fail") return util::make_error("no such thing");
      std::string replacement = "<";
      replacement.append(inner).append(">");
      return replacement;
    };
  }
};

struct ScanCase {
  const char* text;
  const char* result;
};

TEST(Substitute, Grammar) {
  // Nesting is not supported: in "{{a {{b}} c}}" the first "}}" closes, so "a {{b" is resolved and
  // " c}}" is copied through. The EM SPACE case shows trimming removes Unicode white space, not
  // only ASCII.
  const ScanCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a {{x}} b", "a <x> b"},
      {"{{x}}{{y}}", "<x><y>"},
      {"{{  x  }}", "<x>"},
      {"{{\t x.y \n}}", "<x.y>"},
      {"{{ a . b }}", "<a . b>"},
      {"{{}}", "<>"},
      {"{{ }}", "<>"},
      {"}} {{x}}", "}} <x>"},
      {"no close {{x} here", "no close {{x} here"},
      {"{{x}} then {{unclosed", "<x> then {{unclosed"},
      {"{{{x}}", "<{x>"},
      {"{{x}}}", "<x>}"},
      {"{{a {{b}} c}}", "<a {{b> c}}"},
      {"{{x}}}}", "<x>}}"},
      {"{}{x}}", "{}{x}}"},
      {"\xE2\x80\x83{{\xE2\x80\x83x\xE2\x80\x83}}", "\xE2\x80\x83<x>"},  // EM SPACE trimmed
  };
  // A fresh Recorder per case, so no case sees another case's log.
  for (const ScanCase& c : cases) {
    Recorder recorder;
    util::Expected<std::string> result = placeholder::substitute(c.text, recorder.resolve());
    ASSERT_TRUE(result.ok()) << c.text;
    EXPECT_EQ(*result, c.result) << c.text;
  }
}

TEST(Substitute, ReplacementsAreNotScannedAgain) {
  placeholder::Resolve braces = [](std::string_view) -> util::Expected<std::string> {
    return std::string("{{x}}");
  };
  // Trace: the first placeholder spans "{{a}}" and becomes "{{x}}", the literal "}}" is copied,
  // then "{{b}}" becomes "{{x}}". A second pass over the output would resolve the inserted braces
  // again and give a different result.
  EXPECT_EQ(*placeholder::substitute("{{a}}}}{{b}}", braces), "{{x}}}}{{x}}");
}

TEST(Substitute, FirstFailureEndsTheScan) {
  Recorder recorder;
  util::Expected<std::string> result =
      placeholder::substitute("{{a}} {{fail}} {{b}}", recorder.resolve());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no such thing");
  // "b" is missing from the log because the error returns before the scan reaches it.
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"a", "fail"}));
}

TEST(SplitPath, EveryDotSplitsAndEmptyPiecesCount) {
  using Pieces = std::vector<std::string_view>;
  // An empty inner text still gives one empty piece, never an empty vector.
  EXPECT_EQ(placeholder::split_path(""), Pieces{""});
  EXPECT_EQ(placeholder::split_path("col"), Pieces{"col"});
  EXPECT_EQ(placeholder::split_path("r.a.0"), (Pieces{"r", "a", "0"}));
  EXPECT_EQ(placeholder::split_path("r."), (Pieces{"r", ""}));
  EXPECT_EQ(placeholder::split_path(".a"), (Pieces{"", "a"}));
  EXPECT_EQ(placeholder::split_path("a .. b"), (Pieces{"a ", "", " b"}));
}

struct WalkCase {
  const char* document;
  std::vector<std::string_view> steps;
  const char* reached;  // compact JSON, or the message
  bool ok;
};

// The index bounds: 18446744073709551615 is the largest uint64_t, so it parses and is then out of
// range; one more overflows and fails to parse. {"A":1} with step "a" shows keys match exactly,
// without case folding.
TEST(Walk, Steps) {
  const WalkCase cases[] = {
      {R"({"a":{"b":[10,20]}})", {}, R"({"a":{"b":[10,20]}})", true},
      {R"({"a":{"b":[10,20]}})", {"a", "b", "1"}, "20", true},
      {R"({"":5})", {""}, "5", true},
      {R"({"A":1})", {"a"}, "missing JSON field \"a\"", false},
      {R"({"a":1})", {"a", "b"}, "missing JSON field \"b\"", false},
      {R"({"a":1})", {"a", "0"}, "missing JSON field \"0\"", false},
      {R"("s")", {"0"}, "missing JSON field \"0\"", false},
      {"null", {"x"}, "missing JSON field \"x\"", false},
      {"true", {"x"}, "missing JSON field \"x\"", false},
      {"[1,2]", {"0"}, "1", true},
      {"[1,2]", {"+0"}, "1", true},
      {"[1,2]", {"00"}, "1", true},
      {"[1,2]", {"+01"}, "2", true},
      {"[1,2]", {"2"}, "missing JSON array index 2", false},
      {"[1,2]", {"+002"}, "missing JSON array index 2", false},
      {"[1,2]", {"18446744073709551615"}, "missing JSON array index 18446744073709551615", false},
      {"[1,2]",
       {"18446744073709551616"},
       "invalid JSON array index \"18446744073709551616\"",
       false},
      {"[1,2]", {"-1"}, "invalid JSON array index \"-1\"", false},
      {"[1,2]", {"1x"}, "invalid JSON array index \"1x\"", false},
      {"[1,2]", {""}, "invalid JSON array index \"\"", false},
      {"[1,2]", {" 1"}, "invalid JSON array index \" 1\"", false},
      {"[]", {"0"}, "missing JSON array index 0", false},
  };
  for (const WalkCase& c : cases) {
    // Every document must be valid JSON; this test is about the walk, not the parser.
    util::Expected<json::Value> root = json::parse(c.document);
    ASSERT_TRUE(root.ok()) << c.document;
    util::Expected<const json::Value*> reached = placeholder::walk(*root, c.steps);
    ASSERT_EQ(reached.ok(), c.ok) << c.document;
    // On success, compare the compact JSON of the reached value; on failure, compare the message.
    EXPECT_EQ(reached.ok() ? json::compact(**reached) : reached.error(), c.reached) << c.document;
  }
}

}  // namespace
