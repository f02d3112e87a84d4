// Finding and reading the configuration file, and the read-only view of its
// TOML tree. This is the only file that includes toml++.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "context/context.h"
#include "context/toml_library.h"
#include "text.h"

namespace fs = std::filesystem;

struct context::TomlValue::Node {
  std::shared_ptr<const toml::table> doc;  // keeps `node` alive
  const toml::node* node;
};

namespace context {

namespace {

TomlValue child(const std::shared_ptr<const TomlValue::Node>& parent, const toml::node& node) {
  return TomlValue(std::make_shared<const TomlValue::Node>(TomlValue::Node{parent->doc, &node}));
}

TomlValue whole(toml::table table) {
  auto doc = std::make_shared<const toml::table>(std::move(table));
  const toml::node* node = doc.get();
  return TomlValue(std::make_shared<const TomlValue::Node>(TomlValue::Node{std::move(doc), node}));
}

// The text of the 1-based line `number`, without its line end; empty when
// the text has fewer lines (an error at the very end).
std::string_view line_of(std::string_view text, size_t number) {
  std::vector<std::string_view> lines = text::lines(text);
  return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string_view();
}

// The reader's error in the layout users know from other TOML tools:
//   TOML parse error at line 3, column 5
//     |
//   3 | a = = 1
//     |     ^
//   <description>
std::string describe_parse_error(std::string_view source, const toml::parse_error& error) {
  const toml::source_region& region = error.source();
  std::string description(error.description());
  if (region.begin.line == 0) return description + "\n";
  std::string number = std::to_string(region.begin.line);
  std::string gutter(number.size() + 1, ' ');
  gutter += "|";
  size_t carets = 1;
  if (region.end.line == region.begin.line && region.end.column > region.begin.column) {
    carets = region.end.column - region.begin.column;
  }
  std::string out = "TOML parse error at line " + number + ", column " +
                    std::to_string(region.begin.column) + "\n";
  out += gutter + "\n";
  out += number + " | ";
  out += line_of(source, region.begin.line);
  out += "\n";
  out += gutter + std::string(region.begin.column, ' ') + std::string(carets, '^') + "\n";
  out += description + "\n";
  return out;
}

// toml++'s text of a key, quoted where TOML needs it: its line for a table
// that holds only that key, less the value.
std::string key_text(const toml::key& key) {
  constexpr std::string_view value = " = true";
  std::ostringstream out;
  out << toml::table{{key.str(), true}};
  std::string line = out.str();
  return line.substr(0, line.size() - value.size());
}

// A value on one line in toml++'s inline layout ("[ 1, 'a' ]", "{ k = 1 }",
// "[]", "{}"), scalars and keys as toml++ writes them. Containers are laid
// out here rather than by toml++: its layout first estimates the width of
// every number inside an array, and that estimate is undefined behaviour
// in 3.3.0 for a float that is infinite, NaN or below 0.1 in magnitude, and
// for the integer -2^63.
void render_inline(const toml::node& node, std::string& out) {
  if (const toml::array* array = node.as_array()) {
    if (array->empty()) {
      out += "[]";
      return;
    }
    const char* separator = "[ ";
    for (const toml::node& element : *array) {
      out += separator;
      render_inline(element, out);
      separator = ", ";
    }
    out += " ]";
  } else if (const toml::table* table = node.as_table()) {
    if (table->empty()) {
      out += "{}";
      return;
    }
    const char* separator = "{ ";
    for (const auto& [key, member] : *table) {
      out += separator;
      out += key_text(key);
      out += " = ";
      render_inline(member, out);
      separator = ", ";
    }
    out += " }";
  } else {
    std::ostringstream text;
    node.visit([&](const auto& n) { text << n; });
    out += text.str();
  }
}

}  // namespace

TomlValue TomlValue::empty_table() {
  static const TomlValue empty = whole(toml::table{});
  return empty;
}

bool TomlValue::is_table() const { return node_->node->is_table(); }

std::optional<TomlValue> TomlValue::get(std::string_view key) const {
  const toml::table* table = node_->node->as_table();
  if (table == nullptr) return std::nullopt;
  const toml::node* member = table->get(key);
  if (member == nullptr) return std::nullopt;
  return child(node_, *member);
}

std::vector<std::pair<std::string, TomlValue>> TomlValue::members() const {
  std::vector<std::pair<std::string, TomlValue>> out;
  if (const toml::table* table = node_->node->as_table()) {
    // toml::table is an ordered map on the key text: ascending byte order.
    for (const auto& [key, member] : *table) out.emplace_back(std::string(key.str()), child(node_, member));
  }
  return out;
}

std::vector<TomlValue> TomlValue::elements() const {
  std::vector<TomlValue> out;
  if (const toml::array* array = node_->node->as_array()) {
    for (const toml::node& element : *array) out.push_back(child(node_, element));
  }
  return out;
}

std::optional<std::string> TomlValue::as_string() const {
  if (const auto* value = node_->node->as_string()) return value->get();
  return std::nullopt;
}

std::optional<int64_t> TomlValue::as_integer() const {
  if (const auto* value = node_->node->as_integer()) return value->get();
  return std::nullopt;
}

std::string TomlValue::toml_text() const {
  const toml::node& node = *node_->node;
  // Integers always in decimal, whatever base the file wrote them in.
  if (const auto* value = node.as_integer()) return std::to_string(value->get());
  std::string out;
  render_inline(node, out);
  return out;
}

util::Expected<std::string> read_text_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::make_error(text::os_error(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      return util::make_error(text::os_error(saved));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!text::is_valid_utf8(content)) return util::make_error(std::string(text::INVALID_UTF8));
  return content;
}

util::Expected<TomlValue> parse_toml_text(std::string_view source, std::string_view name) {
  try {
    return whole(toml::parse(source));
  } catch (const toml::parse_error& error) {
    return util::make_error("failed to parse config " + std::string(name) + ": " +
                            describe_parse_error(source, error));
  }
}

util::Expected<TomlValue> parse_toml(const fs::path& path) {
  std::string name = text::lossy_utf8(path.native());
  util::Expected<std::string> source = read_text_file(path);
  if (!source) return util::make_error("failed to read config " + name + ": " + source.error());
  return parse_toml_text(*source, name);
}

TomlValue section_config(const TomlValue& config, std::string_view name) {
  std::optional<TomlValue> section = config.get(name);
  return section ? *section : TomlValue::empty_table();
}

std::vector<std::string> string_list(const std::optional<TomlValue>& value) {
  std::vector<std::string> out;
  if (!value) return out;
  if (std::optional<std::string> single = value->as_string()) {
    out.push_back(std::move(*single));
    return out;
  }
  for (const TomlValue& element : value->elements()) {
    if (std::optional<std::string> item = element.as_string()) out.push_back(std::move(*item));
  }
  return out;
}

fs::path resolve_path(const fs::path& root, std::string_view text) {
  fs::path path(text);
  if (path.is_absolute()) return path;
  return root / path;
}

}  // namespace context

namespace {

// The document's directory, then each parent taken lexically from the path
// as written. A relative walk ends with the empty path (the working
// directory), an absolute one with "/".
std::vector<fs::path> config_walk(const fs::path& start) {
  std::vector<fs::path> walk;
  fs::path dir = start;
  for (;;) {
    walk.push_back(dir);
    if (dir.empty()) break;
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return walk;
}

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<fs::path> find_on_walk(const std::vector<fs::path>& walk, std::string_view name) {
  for (const fs::path& dir : walk) {
    fs::path candidate = dir / name;
    if (entry_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

fs::path dir_or_dot(fs::path dir) { return dir.empty() ? fs::path(".") : dir; }

}  // namespace

ContextRegistry::ContextRegistry(fs::path root, context::TomlValue config,
                                 std::optional<std::string> config_kind)
    : root(std::move(root)), config(std::move(config)), config_kind(std::move(config_kind)) {}

ContextRegistry::~ContextRegistry() {
  // Everything else first: the temporary directories go last.
  active.clear();
  suite_scope.reset();
  file_scope.reset();
  temp_dirs.clear();
}

util::Expected<ContextRegistry> ContextRegistry::create(const fs::path& path) {
  fs::path start = dir_or_dot(path.parent_path());
  std::vector<fs::path> walk = config_walk(start);

  std::optional<std::string> kind;
  std::optional<fs::path> file = find_on_walk(walk, "quorvalin.toml");
  if (file) {
    kind = "quorvalin";
  } else if ((file = find_on_walk(walk, "pyproject.toml"))) {
    kind = "pyproject";
  }
  fs::path root = canonical_or_same(file ? dir_or_dot(file->parent_path()) : start);
  if (!file) return ContextRegistry(std::move(root), context::TomlValue::empty_table(), kind);

  util::Expected<context::TomlValue> parsed = context::parse_toml(*file);
  if (!parsed) return util::make_error(parsed.error());
  context::TomlValue config = std::move(*parsed);
  if (*kind == "pyproject") {
    std::optional<context::TomlValue> tool = config.get("tool");
    std::optional<context::TomlValue> ours = tool ? tool->get("quorvalin") : std::nullopt;
    config = ours ? *ours : context::TomlValue::empty_table();
  }
  return ContextRegistry(std::move(root), std::move(config), kind);
}
