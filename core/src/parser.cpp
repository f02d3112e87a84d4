#include "parser.h"

#include "shell_words.h"
#include "text.h"

namespace parser {
namespace {

struct FenceView {
  std::string_view fence;
  std::string_view info;
};

std::optional<FenceView> fence_view(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return std::nullopt;
  size_t run = rest.find_first_not_of(rest[0]);
  if (run == std::string_view::npos) run = rest.size();
  if (run < 3) return std::nullopt;
  return FenceView{rest.substr(0, run), text::trim(rest.substr(run))};
}

std::optional<std::pair<size_t, std::string_view>> heading_view(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  size_t level = rest.find_first_not_of('#');
  if (level == std::string_view::npos) level = rest.size();
  if (level < 1 || level > 6) return std::nullopt;
  std::string_view body = text::trim_start(rest.substr(level));
  if (body.empty()) return std::nullopt;
  size_t last = body.find_last_not_of('#');
  body = text::trim(last == std::string_view::npos ? std::string_view() : body.substr(0, last + 1));
  if (body.empty()) return std::nullopt;
  return std::pair{level, body};
}

// Cells of a table line: outer pipes dropped once each, then split at every
// pipe, every piece trimmed. Always at least one cell.
std::vector<std::string> split_cells(std::string_view line) {
  std::string_view rest = text::trim(line);
  if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
  std::vector<std::string> cells;
  while (true) {
    size_t bar = rest.find('|');
    cells.emplace_back(text::trim(rest.substr(0, bar)));
    if (bar == std::string_view::npos) return cells;
    rest.remove_prefix(bar + 1);
  }
}

bool is_separator_cell(std::string_view cell) {
  return !cell.empty() && cell.find_first_not_of("-: ") == std::string_view::npos;
}

bool is_separator_line(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  if (trimmed.find('|') == std::string_view::npos || trimmed.find('-') == std::string_view::npos) {
    return false;
  }
  for (const std::string& cell : split_cells(trimmed)) {
    if (!is_separator_cell(cell)) return false;
  }
  return true;
}

bool is_table_header(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  return !trimmed.empty() && trimmed.find('|') != std::string_view::npos;
}

bool ends_table_rows(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  return trimmed.empty() || trimmed.find('|') == std::string_view::npos ||
         fence_view(line) || heading_view(line);
}

// The info string's words; when the shell rules fail (an unclosed quote, a
// trailing backslash) the pieces between white space instead.
std::vector<std::string> info_words(std::string_view info) {
  if (info.empty()) return {};
  auto words = shell_words::split(info);
  if (words.ok()) return std::move(words).value();
  std::vector<std::string> pieces;
  for (std::string_view piece : text::split_white_space(info)) pieces.emplace_back(piece);
  return pieces;
}

void set_language_and_directives(Block& block, std::string_view info) {
  std::vector<std::string> words = info_words(info);
  if (words.empty()) return;
  block.lang = text::to_lower(words[0]);
  if (block.lang == "sh") block.lang = "bash";
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
      block.directives[word] = "";
    } else {
      block.directives[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
}

bool is_test_block(const Block& block) {
  const auto& d = block.directives;
  if (block.lang == "bash") return true;
  if (block.lang == "console" && d.count("quorvalin")) return true;
  for (const char* key : {"expect", "for", "quorvalin-output", "output", "file"}) {
    if (d.count(key)) return true;
  }
  return false;
}

class DocumentParser {
 public:
  explicit DocumentParser(std::string_view content)
      : lines_(text::split_at_lf(content)) {}

  ParseResult run() {
    size_t i = 0;
    while (i < lines_.size()) i = step(i);
    return std::move(result_);
  }

 private:
  // Handles the line at index i and returns the index of the next line to
  // examine.
  size_t step(size_t i) {
    std::string_view line = lines_[i];
    if (auto heading = heading_view(line)) {
      enter_heading(heading->first, heading->second, i + 1);
      return i + 1;
    }
    if (auto fence = fence_view(line)) return read_block(i, *fence);
    if (i + 1 < lines_.size() && is_table_header(line) && is_separator_line(lines_[i + 1])) {
      return read_table(i);
    }
    return i + 1;
  }

  void enter_heading(size_t level, std::string_view heading, size_t line) {
    while (!levels_.empty() && levels_.back() >= level) {
      levels_.pop_back();
      path_.pop_back();
      path_lines_.pop_back();
    }
    levels_.push_back(level);
    path_.emplace_back(heading);
    path_lines_.push_back(line);
  }

  bool closes(std::string_view line, std::string_view open) const {
    auto fence = fence_view(line);
    return fence && fence->info.empty() && fence->fence[0] == open[0] &&
           fence->fence.size() >= open.size();
  }

  // The body is a contiguous slice of the content, since lines are split at
  // LF and joined with LF again.
  std::string body_text(size_t first, size_t end) const {
    if (first >= end) return {};
    const char* begin = lines_[first].data();
    const char* stop = lines_[end - 1].data() + lines_[end - 1].size();
    std::string code(begin, stop);
    if (!code.empty()) code += '\n';
    return code;
  }

  size_t read_block(size_t open, const FenceView& fence) {
    size_t close = open + 1;
    while (close < lines_.size() && !closes(lines_[close], fence.fence)) ++close;
    Block block;
    set_language_and_directives(block, fence.info);
    if (is_test_block(block)) {
      block.code = body_text(open + 1, close);
      block.line = open + 1;
      if (!path_.empty()) block.heading = path_.back();
      block.heading_path = path_;
      block.heading_lines = path_lines_;
      result_.blocks.push_back(std::move(block));
    }
    return close + 1;
  }

  size_t read_table(size_t header) {
    Table table;
    table.headers = split_cells(lines_[header]);
    table.line = header + 1;
    table.heading_path = path_;
    table.heading_lines = path_lines_;
    size_t i = header + 2;
    for (; i < lines_.size() && !ends_table_rows(lines_[i]); ++i) {
      table.rows.push_back(split_cells(lines_[i]));
    }
    result_.tables.push_back(std::move(table));
    return i;
  }

  std::vector<std::string_view> lines_;
  std::vector<size_t> levels_;
  std::vector<std::string> path_;
  std::vector<size_t> path_lines_;
  ParseResult result_;
};

bool is_prefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != path[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::pair<size_t, std::string>> parse_heading(std::string_view line) {
  auto heading = heading_view(line);
  if (!heading) return std::nullopt;
  return std::pair{heading->first, std::string(heading->second)};
}

std::optional<std::pair<std::string, std::string>> parse_fence_start(std::string_view line) {
  auto fence = fence_view(line);
  if (!fence) return std::nullopt;
  return std::pair{std::string(fence->fence), std::string(fence->info)};
}

ParseResult parse_markdown(std::string_view content) {
  return DocumentParser(content).run();
}

std::optional<Table> get_table_for_block(const ParseResult& parsed, const Block& block) {
  const Table* best = nullptr;
  for (const Table& table : parsed.tables) {
    if (table.line < block.line && is_prefix(table.heading_path, block.heading_path)) {
      if (!best || table.line > best->line) best = &table;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace parser
