/*
 * Checks the path helpers of verify-matrix and the errors of its report: table tests of lexical
 * normalisation, the extension test and the component-prefix test, then, in a small temporary tree
 * with symbolic links, checks of `resolve_path` and of the read failures of `verify_matrix`. The
 * `RepoTree` fixture builds a fresh tree for each test, so cases cannot see each other's files.
 */
#include "matrix/verify_matrix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "os/temp_dir.h"
#include "matrix/verify_matrix_paths.h"

namespace fs = std::filesystem;
using verify_matrix::lexical_normalize;
using verify_matrix::path_has_repo_extension;
using verify_matrix::resolve_path;

namespace {

// One input and its expected text, shared by the normalisation, resolution and error tables.
struct TextCase {
  std::string input;
  std::string expected;
};

// ".." that climbs above "/" is kept as "/.." (for example "/a/b/../../.." gives "/.."), a leading
// ".." of a relative path is kept, and "", "." and "a/.." all give the empty string.
TEST(LexicalNormalize, Table) {
  const std::vector<TextCase> cases = {
      {"/a/./b/../c", "/a/c"},
      {"a/..", ""},
      {"../x", "../x"},
      {"../../x", "../../x"},
      {"/..", "/.."},
      {"x//y/", "x/y"},
      {"/a/b/../../..", "/.."},
      {"a/b/../../../x", "../x"},
      {"./x", "x"},
      {".", ""},
      {"", ""},
      {"/", "/"},
      {"//a//./b/.", "/a/b"},
      {"a/../../b/../c", "../c"},
      {"/../a/..", "/.."},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(lexical_normalize(c.input), c.expected) << "input: " << c.input;
  }
}

// Upper-casing goes through unsigned char, since std::toupper on a negative char value is
// undefined; ".md" accepted but ".MD" refused shows the test is case-sensitive.
TEST(PathHasRepoExtension, EveryAcceptedExtensionExactly) {
  for (std::string ext :
       {".md", ".py", ".rs", ".sh", ".txt", ".yml", ".zig", ".json", ".lock", ".toml", ".yaml"}) {
    EXPECT_TRUE(path_has_repo_extension("x" + ext)) << ext;
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(path_has_repo_extension("x" + upper)) << upper;
  }
}

// The extension is read from the final name: "x.md/." and "docs/plan.md/" count, "dir.md/.." and
// "docs.md/x" do not; ".md" alone is refused but "..md" is accepted; a byte after ".md" breaks the
// match.
TEST(PathHasRepoExtension, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plan.md", true},
      {"src/main.rs", true},
      {"docs/a.b.yaml", true},
      {"Cargo.lock", true},
      {"uv.lock", true},
      {"docs/plan.md/", true},
      {"x.md/.", true},
      {"a..md", true},
      {"..md", true},
      {"Makefile", false},
      {".md", false},
      {"notes.MD", false},
      {"archive.tar.gz", false},
      {"file.", false},
      {"dir.md/..", false},
      {"README", false},
      {"x.markdown", false},
      {"/", false},
      {"..", false},
      {"", false},
      {"docs.md/x", false},
      {".", false},
      {"a.md\xff", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(path_has_repo_extension(path), expected) << "path: " << path;
  }
}

// "/srv/rep" is not under "/srv/repo" because components are compared whole; extra slashes and "."
// are ignored, "/../x" counts as under "/", and a relative path is never under an absolute prefix.
TEST(StartsWithComponents, Table) {
  struct Case {
    std::string path, prefix;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"/srv/repo/a.md", "/srv/repo", true},
      {"/srv/repo", "/srv/repo", true},
      {"/srv/repo2/a.md", "/srv/repo", false},
      {"/srv/rep", "/srv/repo", false},
      {"/srv//repo/./a", "/srv/repo/", true},
      {"/srv", "/srv/repo", false},
      {"/../x", "/", true},
      {"work/repo/a", "/srv/repo", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify_matrix::starts_with_components(c.path, c.prefix), c.expected)
        << c.path << " vs " << c.prefix;
  }
}

// A small tree: docs/a.md, a link to docs, a link whose target is missing and
// a link to the tree itself from outside.
class RepoTree : public ::testing::Test {
 protected:
  // The base is canonicalised so that paths realpath returns match the expected strings, even when
  // the temporary directory is reached through a link; "outer" is a link to the repository from
  // outside it.
  void SetUp() override {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir.ok()) << dir.error();
    temp_.emplace(std::move(*dir));
    base_ = fs::canonical(temp_->path()).string();
    root_ = base_ + "/repo";
    fs::create_directories(root_ + "/docs");
    std::ofstream(root_ + "/docs/a.md") << "x";
    fs::create_directory_symlink(root_ + "/docs", root_ + "/link");
    fs::create_symlink(root_ + "/nothere", root_ + "/dangling");
    fs::create_directory_symlink(root_, base_ + "/outer");
  }

  // Keeps the temporary directory alive for the whole test; set only once creation has succeeded.
  std::optional<TempDir> temp_;
  std::string base_;
  std::string root_;
};

// Missing components are put back after the deepest existing ancestor, links in the existing part
// are followed (link/x/y.md gives docs/x/y.md), a dangling link is kept as written, and a relative
// path with no existing ancestor is only normalised.
TEST_F(RepoTree, ResolvePathTable) {
  const std::string r = root_;
  const std::vector<TextCase> cases = {
      {r + "/docs/a.md", r + "/docs/a.md"},
      {r + "/docs/./../docs//a.md", r + "/docs/a.md"},
      {r + "/link/a.md", r + "/docs/a.md"},
      {r + "/docs", r + "/docs"},
      {r + "/docs/new.md", r + "/docs/new.md"},
      {r + "/docs/x/y/z.md", r + "/docs/x/y/z.md"},
      {r + "/link/x/y.md", r + "/docs/x/y.md"},
      {base_ + "/outer/docs/new/plan.md", r + "/docs/new/plan.md"},
      // ".." below a missing directory cancels it and keeps climbing.
      {r + "/nope/../x.md", r + "/x.md"},
      {r + "/nope/../../x.md", base_ + "/x.md"},
      {r + "/nope/deeper/../../../x.md", base_ + "/x.md"},
      // A file in the middle stops the walk at the file.
      {r + "/docs/a.md/../b.md", r + "/docs/b.md"},
      {r + "/dangling/x.md", r + "/dangling/x.md"},
      {"/", "/"},
      {"no-such-dir-vm-test/../a/./b", "a/b"},
      {"no-such-dir-vm-test", "no-such-dir-vm-test"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(resolve_path(c.input), c.expected) << "input: " << c.input;
  }
}

// A path holding a NUL byte comes back unchanged.
TEST_F(RepoTree, ResolvePathNulByteNamesNothing) {
  std::string input = root_ + "/docs/a.md";
  input += '\0';
  input += "x";
  EXPECT_EQ(resolve_path(input), input);
}

// bad.md holds the bytes C3 28, which are not valid UTF-8; opening the repository directory
// succeeds, so its error comes from the read.
TEST_F(RepoTree, UnreadableDesignIsAnError) {
  std::ofstream(base_ + "/bad.md") << "ok\n\xc3\x28\n";
  const std::vector<TextCase> cases = {
      {root_, "failed to read design file " + root_ + ": Is a directory (os error 21)"},
      {base_ + "/none.md",
       "failed to read design file " + base_ + "/none.md: No such file or directory (os error 2)"},
      {base_ + "/bad.md",
       "failed to read design file " + base_ + "/bad.md: stream did not contain valid UTF-8"},
  };
  for (const TextCase& c : cases) {
    auto report = verify_matrix::verify_matrix(c.input, root_);
    ASSERT_FALSE(report.ok()) << c.input;
    EXPECT_EQ(report.error(), c.expected);
  }
}

}  // namespace
