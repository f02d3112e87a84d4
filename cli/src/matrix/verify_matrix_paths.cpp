// Path helpers of verify-matrix: component prefixes, lexical tidying, the
// repository-extension test and resolution of paths that may not exist yet.
#include "matrix/verify_matrix_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace verify_matrix {

// Compares whole components, not characters, so "/a/bc" does not start with "/a/b" while "/a/b/c"
// does; a prefix longer than the path never matches.
bool starts_with_components(std::string_view path, std::string_view prefix) {
  std::vector<Component> whole = components(path);
  std::vector<Component> head = components(prefix);
  if (head.size() > whole.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (!(head[i] == whole[i])) return false;
  }
  return true;
}

std::optional<std::string> canonical_path(const std::string& path) {
  // realpath reads a C string, which would end at an embedded NUL and resolve a different path, so
  // such input is refused.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // realpath with a null buffer allocates the result with malloc, so free releases it; it fails
  // for paths that do not exist.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

namespace {

// Writes components back as a path: "/" for the root, the rest joined by "/".
std::string render(const std::vector<Component>& parts) {
  std::string out;
  for (const Component& part : parts) {
    if (part.kind == ComponentKind::Root) {
      // assign drops anything before it, so the root always becomes a single leading slash.
      out.assign(1, '/');
      continue;
    }
    // Skips the separator right after the root slash, so Root then "a" gives "/a" and not "//a".
    if (!out.empty() && out.back() != '/') out += '/';
    out += part.text;
  }
  return out;
}

bool has_no_parent(const std::vector<Component>& parts) {
  return parts.empty() || (parts.size() == 1 && parts[0].kind == ComponentKind::Root);
}

}  // namespace

// Tidies without touching the file system: "." goes, ".." removes a preceding name, and a ".."
// with no name to remove is kept. So "a/./b/../c" gives "a/c", "../x" stays "../x" and "/.." stays
// "/..". Symbolic links are not considered.
std::string lexical_normalize(std::string_view path) {
  std::vector<Component> out;
  for (const Component& part : components(path)) {
    switch (part.kind) {
      case ComponentKind::Root:
        out.push_back(part);
        break;
      case ComponentKind::CurrentDir:
        break;
      case ComponentKind::Parent:
        if (!out.empty() && out.back().kind == ComponentKind::Name) {
          out.pop_back();
        } else {
          out.push_back(part);
        }
        break;
      case ComponentKind::Name:
        out.push_back(part);
        break;
    }
  }
  return render(out);
}

// Walks up from the path to its deepest ancestor that can be canonicalised
// and puts the removed components back on that, ".." included, so that a
// ".." below a missing directory still climbs: "root/nope/../../x" ends up
// beside the root, never inside it.
std::string resolve_path(std::string_view path) {
  std::string input(path);
  if (auto canonical = canonical_path(input)) return *canonical;
  std::vector<Component> ancestor = components(path);
  std::vector<Component> removed;  // innermost first
  // Stops once only the root or nothing is left.
  while (!has_no_parent(ancestor)) {
    removed.push_back(ancestor.back());
    ancestor.pop_back();
    auto canonical = canonical_path(render(ancestor));
    if (!canonical) continue;
    std::string rebuilt = *canonical;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      // The removed components go back outermost first, so the tail survives under the resolved
      // ancestor: with /repo a link to /srv/repo and /repo/new missing, "/repo/new/x.md" becomes
      // "/srv/repo/new/x.md".
      rebuilt = join_path(rebuilt, it->text);
    }
    return lexical_normalize(rebuilt);
  }
  // No ancestor resolved, as with a relative path whose first component is missing, so only the
  // lexical tidying applies.
  return lexical_normalize(path);
}

// Builds the path one prefix at a time and runs lstat, which does not follow links, on prefixes
// from index skip on; the root counts as index 0. A missing prefix gives nullopt. The first
// symbolic link found is replaced by its target, a relative target being taken from the link's
// directory; the remaining components are appended and the result goes through resolve_path. A
// path with no link gives nullopt.
std::optional<std::string> follow_dangling_link(std::string_view path, size_t skip) {
  std::vector<Component> parts = components(path);
  std::string prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string current =
        parts[i].kind == ComponentKind::Root ? std::string("/") : join_path(prefix, parts[i].text);
    if (i >= skip) {
      struct stat info;
      if (current.find('\0') != std::string::npos || lstat(current.c_str(), &info) != 0) {
        return std::nullopt;
      }
      if (S_ISLNK(info.st_mode)) {
        // readlink does not write a terminating NUL, so the buffer is cut to the returned length.
        std::string target(PATH_MAX, '\0');
        ssize_t size = readlink(current.c_str(), target.data(), target.size());
        if (size <= 0) return std::nullopt;
        target.resize(static_cast<size_t>(size));
        std::string followed = target[0] == '/' ? target : join_path(prefix, target);
        for (size_t j = i + 1; j < parts.size(); ++j) followed = join_path(followed, parts[j].text);
        return resolve_path(followed);
      }
    }
    prefix = std::move(current);
  }
  return std::nullopt;
}

// Compares the text from the last dot of the final name, case-sensitively: "b.tar.json" counts and
// "README.MD" does not. A name whose last dot is its first character, such as ".md", has no
// extension.
bool path_has_repo_extension(std::string_view path) {
  static constexpr std::array<std::string_view, 11> kExtensions = {
      ".md", ".py", ".rs", ".sh", ".txt", ".yml", ".zig", ".json", ".lock", ".toml", ".yaml"};
  std::optional<std::string_view> name = final_name(path);
  if (!name) return false;
  size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name->substr(dot);
  for (std::string_view accepted : kExtensions) {
    if (extension == accepted) return true;
  }
  return false;
}

}  // namespace verify_matrix
