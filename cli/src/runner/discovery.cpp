// File discovery of the test command: a recursive walk that follows links,
// and an ordering by path components rather than by plain text.
#include "runner/discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

#include "os/path_components.h"

namespace runner {
namespace {

// stat(2), links followed; a path holding a NUL byte names nothing.
std::optional<struct stat> metadata(const std::string& path) {
  struct stat info;
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Whether the part of a name after its last "." is exactly "md"; a name
// whose only "." is its first character has no extension.
bool is_markdown_name(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md";
}

struct Entry {
  std::string name;
  unsigned char type;  // d_type: DT_REG, DT_DIR, DT_LNK, or DT_UNKNOWN where not told
};

// The entries of a directory in listing order, "." and ".." left out; none
// when it cannot be opened. The listing is closed before any entry is
// walked, so a deep tree never holds more than one directory open.
std::vector<Entry> entries(const std::string& dir) {
  std::vector<Entry> found;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return found;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") found.push_back({std::string(name), entry->d_type});
  }
  closedir(listing);
  return found;
}

struct DirId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirId&) const = default;
};

// `walking` holds the directories from the named path down to this one. A
// directory met again among them is a link back into the walk, which would
// otherwise repeat the same files under ever longer paths; any other
// directory, linked or not, is walked under the path it is reached by.
void walk(const std::string& path, std::vector<DirId>& walking, std::vector<std::string>& files) {
  std::optional<struct stat> info = metadata(path);
  if (!info) return;
  if (S_ISREG(info->st_mode)) {
    std::optional<std::string_view> name = paths::final_name(path);
    if (name && is_markdown_name(*name)) files.push_back(path);
    return;
  }
  if (!S_ISDIR(info->st_mode)) return;
  DirId id{info->st_dev, info->st_ino};
  if (std::find(walking.begin(), walking.end(), id) != walking.end()) return;
  walking.push_back(id);
  for (const Entry& entry : entries(path)) {
    // The listing already tells most regular files apart, which spares a
    // stat for each; links and anything untold are looked up.
    if (entry.type != DT_REG) {
      walk(paths::join_path(path, entry.name), walking, files);
    } else if (is_markdown_name(entry.name)) {
      files.push_back(paths::join_path(path, entry.name));
    }
  }
  walking.pop_back();
}

}  // namespace

std::vector<std::string> missing_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (!metadata(path)) missing.push_back(path);
  }
  return missing;
}

void collect_one(const std::string& path, std::vector<std::string>& files) {
  std::vector<DirId> walking;
  walk(path, walking, files);
}

// Each path is split once; the sort works on indices so that the components,
// which point into the paths, stay valid until the kept paths are moved out.
void sort_and_dedup(std::vector<std::string>& files) {
  std::vector<std::vector<paths::Component>> keys;
  keys.reserve(files.size());
  for (const std::string& file : files) keys.push_back(paths::components(file));
  std::vector<size_t> order(files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto before = [&](size_t a, size_t b) { return keys[a] < keys[b]; };
  std::stable_sort(order.begin(), order.end(), before);
  std::vector<size_t> kept;
  for (size_t index : order) {
    if (kept.empty() || keys[kept.back()] != keys[index]) kept.push_back(index);
  }
  std::vector<std::string> sorted;
  sorted.reserve(kept.size());
  for (size_t index : kept) sorted.push_back(std::move(files[index]));
  files = std::move(sorted);
}

std::vector<std::string> collect(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) collect_one(path, files);
  sort_and_dedup(files);
  return files;
}

}  // namespace runner
