/*
 * Tests that TempDir::create makes a new owner-only directory named "quorvalin-…" under TMPDIR,
 * that an unset or empty TMPDIR means /tmp, that a relative TMPDIR becomes absolute, and that a
 * missing base is an error naming the path. Also tests that destruction removes the whole tree and
 * that moves leave exactly one owner. Tests that change TMPDIR do it through TmpdirOverride, whose
 * destructor restores the variable, and most point it at a TempDir of their own.
 */
#include "os/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points TMPDIR somewhere else for one test and puts it back afterwards.
class TmpdirOverride {
 public:
  explicit TmpdirOverride(const char* value) {
    // saved_ stays empty when TMPDIR was unset, so the destructor unsets it again rather than
    // setting an empty value.
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    // A null value unsets TMPDIR, while the empty string is set as it is; temp_base treats both as
    // /tmp.
    if (value != nullptr) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ~TmpdirOverride() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A failed create is recorded as a non-fatal failure with its error text before the value is
// taken.
TempDir make() {
  auto dir = TempDir::create();
  EXPECT_TRUE(dir.ok()) << dir.error();
  return std::move(dir).value();
}

TEST(TempDir, IsAPrivateNewDirectoryUnderTmpdir) {
  TempDir base = make();
  // Declared after base, so at the end the children are destroyed, then TMPDIR is restored, and
  // base is removed last.
  TmpdirOverride tmpdir(base.path().c_str());
  TempDir first = make();
  TempDir second = make();
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(fs::path(first.path()).parent_path(), base.path());
  EXPECT_EQ(fs::path(first.path()).filename().string().rfind("quorvalin-", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(first.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // mkdtemp creates the directory with mode 0700, so only the owner has access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TempDir, UnsetOrEmptyTmpdirMeansTmp) {
  // The cast gives both elements the type const char*, so the braced list holds null and "".
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    TmpdirOverride tmpdir(value);
    TempDir dir = make();
    EXPECT_EQ(fs::path(dir.path()).parent_path(), "/tmp");
  }
}

TEST(TempDir, RelativeTmpdirGivesAnAbsolutePath) {
  TempDir base = make();
  // fs::relative gives the path relative to the test's working directory, so create receives a
  // TMPDIR that temp_base must resolve.
  fs::path relative = fs::relative(base.path());
  TmpdirOverride tmpdir(relative.c_str());
  TempDir dir = make();
  EXPECT_TRUE(fs::path(dir.path()).is_absolute());
  EXPECT_EQ(fs::path(dir.path()).parent_path(), base.path());
}

TEST(TempDir, MissingTmpdirIsAnErrorNamingThePath) {
  TmpdirOverride tmpdir("/nonexistent-quorvalin-base");
  auto dir = TempDir::create();
  ASSERT_FALSE(dir.ok());
  // Only the prefix is compared, because the characters after "quorvalin-" are not fixed.
  EXPECT_EQ(dir.error().rfind("No such file or directory (os error 2) at path "
                              "/nonexistent-quorvalin-base/quorvalin-", 0),
            0u)
      << dir.error();
}

TEST(TempDir, ReleaseRemovesTheDirectoryWithItsContents) {
  std::string path;
  {
    TempDir dir = make();
    path = dir.path();
    fs::create_directories(path + "/a/b");
    std::ofstream(path + "/a/b/file") << "content";
    // Directory a loses its write permission, yet the whole tree is still expected to be gone
    // after the destructor.
    fs::permissions(path + "/a", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, MovesHandOverOwnership) {
  TempDir first = make();
  std::string first_path = first.path();
  // The std::optional lets the moved-to value be destroyed early with reset.
  std::optional<TempDir> moved(std::move(first));
  EXPECT_TRUE(first.path().empty());
  EXPECT_EQ(moved->path(), first_path);

  TempDir target = make();
  std::string target_path = target.path();
  // Move assignment releases the target's own directory before it takes over the other's.
  target = std::move(*moved);
  EXPECT_FALSE(fs::exists(target_path));  // the target's old directory went
  EXPECT_TRUE(fs::exists(first_path));
  moved.reset();
  EXPECT_TRUE(fs::exists(first_path));  // a moved-from value removes nothing
  EXPECT_EQ(target.path(), first_path);
}

}  // namespace
