#include "runner/discovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/context_test_support.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using context_test::Sandbox;

TEST(SortAndDedup, ComponentOrderAndEquality) {
  struct Case {
    Paths input, expected;
  };
  const std::vector<Case> cases = {
      // a name that is a prefix of another comes first, so a/ before a.md
      {{"a.md", "a/b.md"}, {"a/b.md", "a.md"}},
      // bytes, not letters: upper case first, non-ASCII after "z"
      {{"\xc3\xa9.md", "z.md", "a.md", "B.md"}, {"B.md", "a.md", "z.md", "\xc3\xa9.md"}},
      // root, then ".", then "..", then names
      {{"x/a.md", "../a.md", "./a.md", "/a.md"}, {"/a.md", "./a.md", "../a.md", "x/a.md"}},
      // one path written four ways: the first written stays
      {{"docs/a.md", "docs//a.md", "docs/./a.md", "docs/a.md/"}, {"docs/a.md"}},
      {{"docs/./a.md", "docs/a.md"}, {"docs/./a.md"}},
      {{"a.md", "a.md", "./a.md", "./a.md"}, {"./a.md", "a.md"}},
      {{"./x/./a.md", "./x/a.md", "././x/a.md"}, {"./x/./a.md"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Paths files = c.input;
    runner::sort_and_dedup(files);
    EXPECT_EQ(files, c.expected) << testing::PrintToString(c.input);
  }
}

// Long paths whose components point into heap buffers and short ones held
// inline: the kept paths must come out whole after the move.
TEST(SortAndDedup, KeepsLongAndShortPathsIntact) {
  std::string long_a = std::string(100, 'a') + "/x.md";
  std::string long_b = std::string(100, 'b') + "/x.md";
  Paths files = {long_b, "b.md", long_a, "a.md", long_b + "/", "a.md"};
  runner::sort_and_dedup(files);
  EXPECT_EQ(files, (Paths{"a.md", long_a, "b.md", long_b}));
}

TEST(MissingPaths, ListsEveryUnreadablePathInOrder) {
  Sandbox box;
  box.write("a.md", "");
  box.write("notes.txt", "");
  fs::create_symlink("nowhere", "dangling");
  fs::create_directory("docs");
  Paths given = {"a.md", "missing", "", "docs/", "dangling", "missing", "notes.txt", "a.md/x", "."};
  EXPECT_EQ(runner::missing_paths(given), (Paths{"missing", "", "dangling", "missing", "a.md/x"}));
}

// Only names whose extension is exactly "md" are collected, in hidden
// directories too; directories are walked whatever their name.
TEST(Collect, WhichFilesAreMarkdown) {
  Sandbox box;
  for (const char* name : {"a.md", "README.MD", "a.md.bak", ".md", "..md", "a.", "notes.txt",
                           ".hidden/x.md", "dir.md/y.md", "dir.md/.md/z.md",
                           "deep/er/still/w.md"}) {
    box.write(name, "");
  }
  mkfifo("pipe.md", 0600);
  EXPECT_EQ(runner::collect({"."}),
            (Paths{"./..md", "./.hidden/x.md", "./a.md", "./deep/er/still/w.md",
                   "./dir.md/.md/z.md", "./dir.md/y.md"}));
  EXPECT_EQ(runner::collect({"notes.txt"}), Paths{});
  EXPECT_EQ(runner::collect({"README.MD", "a.md"}), Paths{"a.md"});
}

TEST(Collect, NamedPathsAreKeptAsWritten) {
  Sandbox box;
  box.write("a.md", "");
  box.write("docs/b.md", "");
  box.write("docs/sub/c.md", "");
  EXPECT_EQ(runner::collect({".", "a.md"}),
            (Paths{"./a.md", "./docs/b.md", "./docs/sub/c.md", "a.md"}));
  EXPECT_EQ(runner::collect({"a.md", "a.md"}), Paths{"a.md"});
  EXPECT_EQ(runner::collect({"docs/", "docs"}), (Paths{"docs/b.md", "docs/sub/c.md"}));
  EXPECT_EQ(runner::collect({"docs/sub", "docs//b.md"}), (Paths{"docs//b.md", "docs/sub/c.md"}));
  std::string absolute = box.path().string();
  EXPECT_EQ(runner::collect({absolute + "/docs/sub"}), Paths{absolute + "/docs/sub/c.md"});
}

TEST(Collect, OrderByComponents) {
  Sandbox box;
  for (const char* name : {"a.md", "a/b.md", "B.md"}) box.write(name, "");
  EXPECT_EQ(runner::collect({"."}), (Paths{"./B.md", "./a/b.md", "./a.md"}));
}

// Links are followed and collected under their own paths, so the link's
// name decides the extension; a link to a directory that is not being
// walked already is walked like any other.
TEST(Collect, LinksToFilesAndDirectories) {
  Sandbox box;
  box.write("docs/a.md", "");
  box.write("notes.txt", "");
  fs::create_symlink("docs/a.md", "alias.md");
  fs::create_symlink("docs/a.md", "alias.txt");
  fs::create_symlink("notes.txt", "text.md");
  fs::create_symlink("nowhere.md", "dangling.md");
  fs::create_directory_symlink("docs", "linked");
  EXPECT_EQ(runner::collect({"."}),
            (Paths{"./alias.md", "./docs/a.md", "./linked/a.md", "./text.md"}));
  EXPECT_EQ(runner::collect({"linked"}), Paths{"linked/a.md"});
}

// Links back into the walk end it: every file is collected once per route
// that does not pass through the same directory twice.
TEST(Collect, LinksBackIntoTheWalkEndIt) {
  Sandbox box;
  box.write("a.md", "");
  box.write("sub/b.md", "");
  fs::create_directory_symlink("..", "sub/up");
  fs::create_directory_symlink(".", "sub/self");
  fs::create_directory_symlink(box.path(), "sub/root");
  EXPECT_EQ(runner::collect({"."}), (Paths{"./a.md", "./sub/b.md"}));
  // Named below the link's target, the walk climbs once and stops at sub.
  EXPECT_EQ(runner::collect({"sub"}), (Paths{"sub/b.md", "sub/root/a.md", "sub/up/a.md"}));

  // Two directories linked to each other: each reached through the other
  // once, then the walk meets a directory it is inside already.
  box.write("x/x.md", "");
  box.write("y/y.md", "");
  fs::create_directory_symlink("../y", "x/to_y");
  fs::create_directory_symlink("../x", "y/to_x");
  EXPECT_EQ(runner::collect({"x", "y"}), (Paths{"x/to_y/y.md", "x/x.md", "y/to_x/x.md", "y/y.md"}));
}

TEST(Collect, UnlistableDirectoryAddsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  Sandbox box;
  box.write("locked/a.md", "");
  fs::permissions("locked", fs::perms::none);
  EXPECT_EQ(runner::missing_paths({"locked"}), Paths{});
  EXPECT_EQ(runner::collect({"locked"}), Paths{});
  fs::permissions("locked", fs::perms::owner_all);
}

}  // namespace
