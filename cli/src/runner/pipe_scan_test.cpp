#include "runner/pipe_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
  std::string line;
  std::string cut;
};

TEST(CutComment, Table) {
  const CutCase cases[] = {
      {"echo x # note", "echo x "},
      {"# whole line", ""},
      {"echo $#", "echo $#"},
      {"a#b", "a#b"},
      {"echo '# not' # yes", "echo '# not' "},
      {"echo \"# not\" # yes", "echo \"# not\" "},
      {"echo \"it's\" # c", "echo \"it's\" "},         // a single quote inside double quotes
      {"echo 'say \"' # c", "echo 'say \"' "},        // a double quote inside single quotes
      {"echo \"a\\\" # still\" # c", "echo \"a\\\" # still\" "},
      {"echo \\ # c", "echo \\ "},                     // a backslash outside quotes is ordinary
      {"echo \\'# c", "echo \\'# c"},                  // ...so the quote opens a string
      {"echo x\t# tab", "echo x\t"},
      {"echo x\u00a0# nbsp", "echo x\u00a0"},          // Unicode white space
      {"echo 'open", "echo 'open"},
      {"echo \"unclosed \\", "echo \"unclosed \\"},
  };
  for (const CutCase& c : cases) EXPECT_EQ(runner::cut_comment(c.line), c.cut) << c.line;
}

struct PipeCase {
  std::string code;
  bool pipes;
};

TEST(PipesIntoTool, Table) {
  const PipeCase cases[] = {
      {"echo hi | quorvalin hi\n", true},
      {"echo hi |quorvalin hi\n", true},
      {"echo hi |  quorvalin hi\n", false},
      {"echo hi\n", false},
      {"echo x # | quorvalin y\n", false},
      {"echo \"a | quorvalin b\"\n", true},            // inside quotes still counts
      {"echo 'it''s' | quorvalin its\n", true},
      {"echo 'x\n' # | quorvalin x\n", true},           // a quote never carries over a line
      {"ls\r\necho a | quorvalin a\r\n", true},
      {"", false},
  };
  for (const PipeCase& c : cases) EXPECT_EQ(runner::pipes_into_tool(c.code), c.pipes) << c.code;
}

}  // namespace
