// Path helpers of verify-matrix: component prefixes, lexical tidying, the
// repository-extension test and resolution of paths that may not exist yet.
// Components are read as everywhere else in the program (os/path_components.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/path_components.h"

namespace verify_matrix {

// The shared component reading, under the names this command has always used.
using paths::Component;
using paths::ComponentKind;
using paths::components;
using paths::final_name;
using paths::join_path;

// Whether `path` begins with every component of `prefix`, compared one by
// one (so "/a/bc" does not begin with "/a/b").
bool starts_with_components(std::string_view path, std::string_view prefix);

// realpath(3); nothing when any component is missing or cannot be searched.
// A path holding a NUL byte names nothing.
std::optional<std::string> canonical_path(const std::string& path);

// For a path that does not exist because one of its components after the
// first `skip` is a symbolic link whose target is missing: where that link
// leads, the link's target in its place and the components after it put
// back, resolved. Nothing when no such link stands in the path.
std::optional<std::string> follow_dangling_link(std::string_view path, size_t skip);

// The canonical path when `path` exists; otherwise the canonical path of its
// deepest existing ancestor with the missing components put back (".."
// included) and the result tidied lexically. Never fails: without any
// existing ancestor the input is returned lexically normalised.
std::string resolve_path(std::string_view path);

// "." dropped, ".." cancelling the name before it, repeated and trailing
// "/" gone; the file system is not consulted.
std::string lexical_normalize(std::string_view path);

// Whether the final name ends in one of the extensions of repository files
// (".md", ".py", ".rs", ".sh", ".txt", ".yml", ".zig", ".json", ".lock",
// ".toml", ".yaml"; case-sensitive).
bool path_has_repo_extension(std::string_view path);

}  // namespace verify_matrix
