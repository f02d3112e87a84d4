// Where a case runs and the fixture files it finds there. Blocks with a
// "file" directive write their body into the working directory of the cases
// below them in the same section; a section with such blocks gets a
// temporary directory of its own, with one subdirectory per table row.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/markdown_runner.h"
#include "runner/named_runs.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// The line of the heading that opens a block's section: the second
// enclosing heading, the only one when there is one; 0 above the first
// heading. Compared as a number, since every case asks about every block.
size_t section_line(const std::vector<size_t>& heading_lines) {
  if (heading_lines.empty()) return 0;
  return heading_lines.size() >= 2 ? heading_lines[1] : heading_lines[0];
}

std::string section_key(size_t line) {
  return line == 0 ? "section:document" : "section:" + std::to_string(line);
}

bool is_fixture(const Block& block) { return block.directives.count("file") != 0; }

// A path as shown in messages.
std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// The system cannot take a name with a NUL byte; passing it on would cut the
// name short and touch another file than the one named.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

bool is_dir(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the directory and any missing parents (0777 less the umask); an
// existing directory is fine. 0, or the errno of the step that failed, so
// that the message carries the system's own reason (an existing regular
// file in the way gives EEXIST or ENOTDIR, as mkdir says).
int make_dirs(const fs::path& path) {
  if (path.empty()) return 0;  // the working directory itself
  if (has_nul(path)) return EINVAL;
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) return error;
    if (int failed = make_dirs(parent)) return failed;
    if (mkdir(path.c_str(), 0777) == 0) return 0;
    error = errno;
  }
  return is_dir(path) ? 0 : error;
}

// Writes the whole content, creating the file (0666 less the umask) or
// replacing what it held. 0, or the errno of the step that failed.
int write_whole_file(const fs::path& path, std::string_view content) {
  if (has_nul(path)) return EINVAL;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t written = write(fd, content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int error = errno;
      close(fd);
      return error;
    }
    done += static_cast<size_t>(written);
  }
  return close(fd) == 0 ? 0 : errno;
}

// A path component that leaves the directory: anything but a name or ".".
bool leaves_directory(std::string_view value) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('/', start);
    if (end == std::string_view::npos) end = value.size();
    if (value.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

namespace runner {

std::optional<std::string> non_empty_directive(const Block& block, std::string_view key) {
  auto found = block.directives.find(std::string(key));
  if (found == block.directives.end()) return std::nullopt;
  std::string_view value = text::trim(found->second);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

util::Expected<std::string> fixture_relative_path(const Block& block) {
  std::optional<std::string> value = non_empty_directive(block, "file");
  if (!value) {
    return util::make_error("file directive requires a relative path (line " +
                            std::to_string(block.line) + ")");
  }
  const std::string& path = *value;
  bool drive_like = path.size() > 1 && path[1] == ':';
  if (path[0] == '\\' || drive_like || path[0] == '/' || leaves_directory(path)) {
    return util::make_error("file path " + text::quoted(path) +
                            " must be relative and stay under the fixture cwd");
  }
  return std::move(*value);
}

}  // namespace runner

util::Expected<fs::path> MarkdownRunner::default_cwd_for(const std::vector<size_t>& heading_lines,
                                                         const RowContext* row) {
  size_t section_at = section_line(heading_lines);
  bool has_fixtures = false;
  for (const Block& block : parsed.blocks) {
    if (is_fixture(block) && section_line(block.heading_lines) == section_at) {
      has_fixtures = true;
      break;
    }
  }

  if (!has_fixtures) {
    if (row == nullptr) {
      fs::path dir = file.parent_path();
      return dir.empty() ? fs::path(".") : dir;
    }
    util::Expected<TempDir> fresh = TempDir::create();
    if (!fresh) return util::make_error("failed to create row tempdir: " + fresh.error());
    fs::path dir = fresh->path();
    row_tempdirs.push_back(std::move(*fresh));
    return dir;
  }

  std::string key = section_key(section_at);
  auto section = section_dirs.find(key);
  if (section == section_dirs.end()) {
    util::Expected<TempDir> made = TempDir::create();
    if (!made) return util::make_error("failed to create tempdir: " + made.error());
    section = section_dirs.emplace(key, std::move(*made)).first;
  }
  fs::path dir = section->second.path();
  if (row == nullptr) return dir;

  // Every case of one row key shares this directory, so a named run and the
  // output block that checks it see the same files.
  fs::path row_dir = dir / ".quorvalin-rows" / named_runs::normalize_lookup(row->key);
  if (int error = make_dirs(row_dir)) {
    return util::make_error("failed to create row fixture dir " + shown(row_dir) + ": " +
                            text::os_error(error));
  }
  return row_dir;
}

util::Expected<ContextSettings> MarkdownRunner::prepare_block_cwd(const Block& block,
                                                                  const RowContext* row,
                                                                  const fs::path& cwd) {
  std::optional<std::string> context = runner::non_empty_directive(block, "context");
  std::optional<std::string_view> scope;
  if (row != nullptr) scope = row->key;
  util::Expected<ContextSettings> settings = registry.resolve_scoped(context, cwd, scope);
  if (!settings) return settings;

  // Copies: writing a fixture runs its placeholders with the runner in
  // hand, which must not pull the walked blocks from under the loop.
  size_t section_at = section_line(block.heading_lines);
  std::vector<Block> fixtures;
  for (const Block& candidate : parsed.blocks) {
    if (is_fixture(candidate) && candidate.line < block.line &&
        section_line(candidate.heading_lines) == section_at) {
      fixtures.push_back(candidate);
    }
  }

  for (const Block& fixture : fixtures) {
    if (fixture.directives.count("each_row") != 0) {
      if (row == nullptr) continue;
      auto rows = rows_for(fixture);
      if (!rows) return util::make_error(rows.error());
      if (rows->first != row->table) continue;
    }
    util::Status written = materialize_file(fixture, row, settings->cwd);
    if (!written) return util::make_error(written.error());
  }
  return settings;
}

util::Status MarkdownRunner::materialize_file(const Block& block, const RowContext* row,
                                              const fs::path& dir) {
  util::Expected<std::string> relative = runner::fixture_relative_path(block);
  if (!relative) return util::make_error(relative.error());
  fs::path target = dir / *relative;
  fs::path parent = target.parent_path();
  if (int error = make_dirs(parent)) {
    return util::make_error("failed to create fixture dir " + shown(parent) + ": " +
                            text::os_error(error));
  }
  util::Expected<std::string> content = named_runs.substitute_with_row(
      block.code, row != nullptr ? &row->row : nullptr, registry, dir, timeout);
  if (!content) return util::make_error(content.error());
  if (int error = write_whole_file(target, *content)) {
    return util::make_error("failed to write fixture file " + shown(target) + ": " +
                            text::os_error(error));
  }
  return util::Ok{};
}
