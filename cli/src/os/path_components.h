// Paths read as sequences of components, the one reading shared by every
// command that compares or joins paths: a leading "/" is the root, repeated
// and trailing "/" are ignored, "." is dropped except as the very first
// component, ".." is a parent step, anything else a name.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paths {

// Declared in path order: the root sorts first, then the current directory,
// then a parent step, then any name.
enum class ComponentKind { Root, CurrentDir, Parent, Name };

struct Component {
  ComponentKind kind;
  std::string_view text;  // "/", ".", ".." or the name itself

  // By kind, then names byte by byte (unsigned), a prefix first.
  auto operator<=>(const Component&) const = default;
};

// The components of `path`; they point into it.
std::vector<Component> components(std::string_view path);

// The last component when it is a name.
std::optional<std::string_view> final_name(std::string_view path);

// `base` and `relative` joined with one "/" (`relative` alone for an empty
// base).
std::string join_path(std::string_view base, std::string_view relative);

}  // namespace paths
