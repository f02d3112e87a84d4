/*
 * Tests how ContextRegistry::create finds its configuration and root from a document path, the
 * exact errors it reports for unreadable or malformed configuration, and the helpers
 * parse_toml_text, string_list, section_config, resolve_path and toml_text. The walk tests write
 * files into a Sandbox and move the process working directory into it. They then create a registry
 * for a document path given as the driver would pass it. Parse-error tests compare the message's
 * first line with a position and its last line with the reader's own message. Each parameterized
 * case prints itself and is named by its title.
 */
#include <gtest/gtest.h>

#include "context/context.h"
#include "context/context_test_support.h"

namespace {

namespace fs = std::filesystem;
using context_test::Sandbox;

// The value of the string key "name" of a configuration, or "-" without one.
std::string name_of(const context::TomlValue& config) {
  // A missing key and an empty as_string result both fall through to "-", so a case expecting "-"
  // cannot tell an absent name from a non-string one.
  std::optional<context::TomlValue> name = config.get("name");
  std::optional<std::string> text = name ? name->as_string() : std::nullopt;
  return text ? *text : "-";
}

// One walk case: the files to write and where to run, then the root, configuration kind and name
// that create must report.
struct WalkCase {
  std::string title;
  // Pairs of a path relative to the sandbox and the file's content, written in list order.
  std::vector<std::pair<std::string, std::string>> files;
  std::string workdir;  // below the sandbox, where the tool runs
  std::string doc;      // as the driver holds it
  std::string root;     // expected, relative to the sandbox
  // Expected config_kind, "quorvalin" or "pyproject" here; nullopt when no configuration file
  // should be found.
  std::optional<std::string> kind;
  // Expected name_of result for the loaded configuration, "-" when it has no string name.
  std::string name;
};

// A pyproject.toml holding our own table, whose name the walk cases expect as "py".
const std::string PY_OURS = "[tool.quorvalin]\nname = \"py\"\n";
// A pyproject.toml with only another tool's table; a case below shows it still ends the walk.
const std::string PY_OTHER = "[tool.black]\nline-length = 80\n";

// gtest prints a failing parameter through this overload, so a failure shows the case title rather
// than the struct's bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.title; }

class ConfigWalk : public testing::TestWithParam<WalkCase> {};

// Writes the files, creates the working directory and an empty document under it, then calls
// create from there, so relative document paths start at that directory.
TEST_P(ConfigWalk, FindsTheConfigurationAndRoot) {
  const WalkCase& c = GetParam();
  Sandbox sandbox;
  for (const auto& [file, content] : c.files) sandbox.write(file, content);
  fs::create_directories(sandbox.path() / c.workdir);
  // lexically_normal folds a leading ".." against workdir: for workdir "work" and doc
  // "../other/doc.md" the empty document lands at sandbox/other/doc.md.
  sandbox.write((fs::path(c.workdir) / c.doc).lexically_normal().string(), "");
  // This changes the working directory of the whole test process, and c.doc is passed to create
  // relative to it.
  fs::current_path(sandbox.path() / c.workdir);

  util::Expected<ContextRegistry> registry = ContextRegistry::create(c.doc);
  ASSERT_TRUE(registry.ok()) << registry.error();
  // The expected root goes through weakly_canonical, so create must report the root in that form
  // even when the sandbox path runs through a link.
  EXPECT_EQ(registry->root, fs::weakly_canonical(sandbox.path() / c.root));
  EXPECT_EQ(registry->config_kind, c.kind);
  EXPECT_EQ(name_of(registry->config), c.name);
  // Only finding the configuration must create no temp directories, and the sandbox's leftovers
  // check must come back empty.
  EXPECT_TRUE(registry->temp_dirs.empty());
  EXPECT_TRUE(sandbox.leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigWalk,
    testing::ValuesIn(std::vector<WalkCase>{
        {"quorvalin_beats_nearer_pyproject",
         {{"a/pyproject.toml", PY_OURS}, {"quorvalin.toml", "name = \"q\"\n"}},
         "", "a/b/doc.md", "", "quorvalin", "q"},
        {"nearest_pyproject_wins_even_without_our_table",
         {{"a/pyproject.toml", PY_OTHER}, {"pyproject.toml", PY_OURS}},
         "", "a/b/doc.md", "a", "pyproject", "-"},
        {"pyproject_table_is_the_configuration",
         {{"a/pyproject.toml", PY_OURS}}, "", "a/b/doc.md", "a", "pyproject", "py"},
        {"nested_quorvalin_toml", {{"a/b/quorvalin.toml", "name = \"ab\"\n"}, {"quorvalin.toml", "name = \"top\"\n"}},
         "", "a/b/doc.md", "a/b", "quorvalin", "ab"},
        {"bare_name_without_configuration", {}, "", "doc.md", "", std::nullopt, "-"},
        {"no_configuration_root_is_document_dir", {}, "", "a/b/doc.md", "a/b", std::nullopt, "-"},
        {"relative_walk_stops_at_working_directory",
         {{"quorvalin.toml", "name = \"above\"\n"}}, "work", "x/doc.md", "work/x", std::nullopt, "-"},
        {"leading_dotdot_is_walked", {{"quorvalin.toml", "name = \"up\"\n"}},
         "work", "../other/doc.md", "", "quorvalin", "up"},
        {"our_key_holding_a_string_reads_as_empty",
         {{"pyproject.toml", "[tool]\nquorvalin = \"x\"\n"}}, "", "doc.md", "", "pyproject", "-"},
        {"tool_not_a_table", {{"pyproject.toml", "tool = 3\n"}}, "", "doc.md", "", "pyproject", "-"},
        {"broken_pyproject_beyond_a_quorvalin_toml_is_not_read",
         {{"a/pyproject.toml", "[[[\n"}, {"quorvalin.toml", "name = \"q\"\n"}},
         "", "a/doc.md", "", "quorvalin", "q"},
    }),
    [](const testing::TestParamInfo<WalkCase>& info) { return info.param.title; });

// An absolute document path is not bound by the working directory: from "work", the walk for
// sandbox/work/x/doc.md reaches the sandbox's quorvalin.toml. The document is never written, so
// create must succeed without it existing.
TEST(ConfigWalk, AbsolutePathWalksAboveTheWorkingDirectory) {
  Sandbox sandbox;
  sandbox.write("quorvalin.toml", "name = \"above\"\n");
  fs::create_directories(sandbox.path() / "work/x");
  fs::current_path(sandbox.path() / "work");
  util::Expected<ContextRegistry> registry = ContextRegistry::create(sandbox.path() / "work/x/doc.md");
  ASSERT_TRUE(registry.ok()) << registry.error();
  // Compared with the plain sandbox path, without the weakly_canonical step the parameterized
  // cases use.
  EXPECT_EQ(registry->root, sandbox.path());
  EXPECT_EQ(name_of(registry->config), "above");
}

struct ErrorCase {
  std::string title;
  std::string file;  // written below the sandbox; a trailing "/" makes a directory
  std::string content;
  // Document path passed to create; the message names the config relative to it, so "a/doc.md"
  // gives "a/quorvalin.toml" and "doc.md" gives "./quorvalin.toml".
  std::string doc;
  // The whole expected error text, with every line of a multi-line parse error.
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.title; }

class ConfigErrors : public testing::TestWithParam<ErrorCase> {};

// A file name ending in "/" is created as a directory, so reading that name as a file fails.
TEST_P(ConfigErrors, ReportsTheFileAndTheReason) {
  const ErrorCase& c = GetParam();
  Sandbox sandbox;
  if (c.file.back() == '/') {
    fs::create_directories(sandbox.path() / c.file);
  } else {
    sandbox.write(c.file, c.content);
  }
  util::Expected<ContextRegistry> registry = ContextRegistry::create(c.doc);
  ASSERT_FALSE(registry.ok());
  EXPECT_EQ(registry.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigErrors,
    testing::ValuesIn(std::vector<ErrorCase>{
        {"directory_named_quorvalin_toml", "quorvalin.toml/", "", "doc.md",
         "failed to read config ./quorvalin.toml: Is a directory (os error 21)"},
        {"invalid_utf8", "a/quorvalin.toml", "name = \"\xff\"\n", "a/doc.md",
         "failed to read config a/quorvalin.toml: stream did not contain valid UTF-8"},
        {"parse_error_layout", "quorvalin.toml", "[env]\nA = = 1\n", "doc.md",
         "failed to parse config ./quorvalin.toml: TOML parse error at line 2, column 5\n"
         "  |\n"
         "2 | A = = 1\n"
         "  |     ^\n"
         "Error while parsing value: could not determine value type\n"},
        {"column_counts_characters_and_gutter_follows_digits", "pyproject.toml",
         "\n\n\n\n\n\n\n\n\nx = \"é\" é\n", "doc.md",
         "failed to parse config ./pyproject.toml: TOML parse error at line 10, column 9\n"
         "   |\n"
         "10 | x = \"é\" é\n"
         "   |         ^\n"
         "Error while parsing key-value pair: expected a comment or whitespace, saw 'é'\n"},
    }),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.title; });

// A text the reader rejects: where it says the error is, and its message.
struct ParseErrorCase {
  std::string text;
  std::string position;  // "line L, column C"
  std::string message;
};

// Parses each text under the config name "t" and checks only the message's first line against the
// position and its ending against the message; the source and caret lines in between are not
// compared.
void expect_parse_errors(const std::vector<ParseErrorCase>& cases) {
  for (const ParseErrorCase& c : cases) {
    util::Expected<context::TomlValue> config = context::parse_toml_text(c.text, "t");
    // ASSERT_FALSE returns from this helper, so a text that parses also skips the cases after it.
    ASSERT_FALSE(config.ok()) << c.text;
    const std::string& error = config.error();
    // For an error with no newline, find gives npos and substr takes the whole text.
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "failed to parse config t: TOML parse error at " + c.position);
    EXPECT_TRUE(error.ends_with("\n" + c.message + "\n")) << error;
  }
}

// Letters outside ASCII where white space may stand: Latin-1, Greek,
// Cyrillic, Coptic and presentation forms are each a clean parse error
// naming the character (the TOML library once had no defined answer for
// whether they are white space); real non-ASCII white space keeps its own
// message.
TEST(ParseTomlText, NonAsciiWhereWhiteSpaceMayStandIsAParseError) {
  const std::vector<ParseErrorCase> cases = {
      {"x = 1 α\n", "line 1, column 7",
       "Error while parsing key-value pair: expected a comment or whitespace, saw 'α'"},
      {"a = 1\nж = 2\n", "line 2, column 1",
       "Error while parsing root table: expected keys, tables, whitespace or comments, saw 'ж'"},
      {"x = 1 \uFB30\n", "line 1, column 7",
       "Error while parsing key-value pair: expected a comment or whitespace, saw '\uFB30'"},
      {"x = 1\u2C90\n", "line 1, column 6", "Error while parsing decimal integer: expected digit, saw '\u2C90'"},
      {"x = {a=1,é}\n", "line 1, column 10",
       "Error while parsing inline table: expected key or closing '}', saw 'é'"},
      {"x = \"\"\"\\é\"\"\"\n", "line 1, column 9",
       "Error while parsing string: unknown escape sequence '\\é'"},
      {"x = 1\u00A0\n", "line 1, column 6",
       "Error while parsing key-value pair: expected space or tab, saw '\\u00A0'"},
  };
  expect_parse_errors(cases);
}

// Malformed input the TOML library's parser does not expect at that point
// (its own checks there once ended the program or misled the optimiser).
TEST(ParseTomlText, UnexpectedCharactersAreParseErrors) {
  const std::vector<ParseErrorCase> cases = {
      {"[}\n", "line 1, column 2",
       "Error while parsing key: expected bare key starting character or string delimiter, saw '}'"},
      {"x = [\"a\", }\n", "line 1, column 11", "Error while parsing value: could not determine value type"},
      {"d = 1979-05-27Tx\n", "line 1, column 5", "Error while parsing value: could not determine value type"},
      {std::string("[\0t]\n", 5), "line 1, column 2",
       "Error while parsing key: expected bare key starting character or string delimiter, saw '\\u0000'"},
  };
  expect_parse_errors(cases);
}

// Non-ASCII text is accepted in a comment and in basic, literal and multi-line strings; in c the
// backslash at line end drops the newline and the following spaces, giving "αé".
TEST(ParseTomlText, NonAsciiInsideStringsAndCommentsIsText) {
  util::Expected<context::TomlValue> config = context::parse_toml_text(
      "# é in a comment\na = \"é\"\nb = '''ж'''\nc = \"\"\"α\\\n  é\"\"\"\n", "t");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->get("a")->as_string(), "é");
  EXPECT_EQ(config->get("b")->as_string(), "ж");
  EXPECT_EQ(config->get("c")->as_string(), "αé");
}

// string_list turns a lone string, even an empty one, into a one-element list, keeps only the
// direct string elements of an array, skipping numbers and nested arrays, and gives an empty list
// for a table, a number or an absent key.
TEST(StringList, ReadsStringsAndStringElements) {
  util::Expected<context::TomlValue> config = context::parse_toml_text(
      "mixed = [1, \"a\", [\"b\"], \"c\"]\nempty = \"\"\ntable = { a = \"x\" }\nnumber = 4\n", "t");
  ASSERT_TRUE(config.ok()) << config.error();
  using List = std::vector<std::string>;
  EXPECT_EQ(context::string_list(config->get("mixed")), (List{"a", "c"}));
  EXPECT_EQ(context::string_list(config->get("empty")), (List{""}));
  EXPECT_EQ(context::string_list(config->get("table")), List{});
  EXPECT_EQ(context::string_list(config->get("number")), List{});
  EXPECT_EQ(context::string_list(config->get("absent")), List{});
}

// section_config returns the key's value as it is, even the integer 3, and an empty table when the
// key is absent or the configuration is not a table at all.
TEST(SectionConfig, CopiesTheValueOrGivesAnEmptyTable) {
  util::Expected<context::TomlValue> config =
      context::parse_toml_text("suite = 3\n[file]\nname = \"f\"\n", "t");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(name_of(context::section_config(*config, "file")), "f");
  EXPECT_EQ(context::section_config(*config, "suite").as_integer(), 3);
  EXPECT_TRUE(context::section_config(*config, "contexts").is_table());
  context::TomlValue not_table = context::section_config(*config, "suite");
  EXPECT_TRUE(context::section_config(not_table, "file").is_table());
  EXPECT_TRUE(context::section_config(not_table, "file").members().empty());
}

// The expected paths are those of std::filesystem appending: the text is added to the root without
// normalizing, so "." stays and "" leaves a trailing slash, while an absolute text replaces the
// root.
TEST(ResolvePath, JoinsRelativeTextToTheRoot) {
  EXPECT_EQ(context::resolve_path("/r", ".").native(), "/r/.");
  EXPECT_EQ(context::resolve_path("/r", "").native(), "/r/");
  EXPECT_EQ(context::resolve_path("/r", "bin").native(), "/r/bin");
  EXPECT_EQ(context::resolve_path("/r", "/opt/bin").native(), "/opt/bin");
}

// A top-level hexadecimal integer renders in decimal, 0x1F as 31, whereas the next test expects
// 0x1F kept as written inside an array.
TEST(TomlText, RendersNonStringValues) {
  util::Expected<context::TomlValue> config =
      context::parse_toml_text("n = 5\nh = 0x1F\nt = true\nf = 1.5\ns = \"x\"\n", "t");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->get("n")->toml_text(), "5");
  EXPECT_EQ(config->get("h")->toml_text(), "31");
  EXPECT_EQ(config->get("t")->toml_text(), "true");
  EXPECT_EQ(config->get("f")->toml_text(), "1.5");
}

// Arrays and tables on one line in the library's inline layout, whatever
// numbers they hold (the library's own layout has no defined result for
// some of them) and however long they are; tables written as sections too.
TEST(TomlText, RendersContainersOnOneLine) {
  // Array numbers keep their written form, including inf, nan, 1e-300, the lowest 64-bit integer
  // and 0x1F. Non-empty brackets get inner spaces, while [] and {} stay bare, and strings become
  // single-quoted literals. Lines never wrap, even at over 140 characters. Table t renders inline
  // with keys in byte order ('q k', sub, x rather than file order) and its sub-table nested.
  util::Expected<context::TomlValue> config = context::parse_toml_text(
      "a = [inf, nan, 0.5, 1e-300, -9223372036854775808, 0x1F, 'q', [], {}, [0.01], { b = 1 }]\n"
      "long = [\"" + std::string(70, 'x') + "\", \"" + std::string(70, 'y') + "\"]\n"
      "[t]\nx = 1\n'q k' = [1]\n[t.sub]\nz = 2\n",
      "t");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->get("a")->toml_text(),
            "[ inf, nan, 0.5, 1e-300, -9223372036854775808, 0x1F, 'q', [], {}, [ 0.01 ], { b = 1 } ]");
  EXPECT_EQ(config->get("long")->toml_text(),
            "[ '" + std::string(70, 'x') + "', '" + std::string(70, 'y') + "' ]");
  EXPECT_EQ(config->get("t")->toml_text(), "{ 'q k' = [ 1 ], sub = { z = 2 }, x = 1 }");
}

}  // namespace
