// What the fuzz targets share: the invariant check, splitting one input into
// two texts, and a scratch directory for targets whose reader takes a file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The text before the first NUL byte and the text after it; without a NUL
// both are the whole text.
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {text, text};
  return {text.substr(0, nul), text.substr(nul + 1)};
}

// A directory below TMPDIR made on first use and removed when the fuzzer
// exits normally. Never destroyed, so that the exit handler can still use it.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path* dir = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = (tmpdir != nullptr && *tmpdir != 0 ? std::string(tmpdir) : "/tmp");
    pattern += "/quorvalin-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return new std::filesystem::path(pattern);
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
  }) == 0;
  (void)cleanup;
  return *dir;
}

// Writes `content` to `name` below the scratch directory; its path. The old
// file is removed first: rewriting a truncated file makes some file systems
// flush it to disk at once, which would dominate each run.
inline std::filesystem::path write_scratch(const std::string& name, std::string_view content) {
  std::filesystem::path path = scratch_dir() / name;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::ofstream(path, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

}  // namespace fuzz
