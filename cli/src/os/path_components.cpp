/*
 * Splits a path into components that view the caller's string, which must outlive them; final_name
 * reads the last component, while join_path works on the raw text.
 */
#include "os/path_components.h"

namespace paths {

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({ComponentKind::Root, path.substr(0, 1)});
    pos = 1;
  }
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == ".") {
      // Only a leading "." is kept: "./a/." gives CurrentDir and Name "a".
      if (pos == 0) out.push_back({ComponentKind::CurrentDir, part});
    } else if (part == "..") {
      out.push_back({ComponentKind::Parent, part});
    } else if (!part.empty()) {
      out.push_back({ComponentKind::Name, part});
    }
    pos = end + 1;
  }
  return out;
}

std::optional<std::string_view> final_name(std::string_view path) {
  std::vector<Component> parts = components(path);
  // "/a/.." or "/" yields nullopt.
  if (parts.empty() || parts.back().kind != ComponentKind::Name) return std::nullopt;
  return parts.back().text;
}

std::string join_path(std::string_view base, std::string_view relative) {
  std::string out(base);
  // An empty base gets no slash; `relative` is appended unchanged.
  if (!out.empty() && out.back() != '/') out += '/';
  out += relative;
  return out;
}

}  // namespace paths
