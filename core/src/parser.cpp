#include "parser.h"

#include "shell_words.h"
#include "text.h"

namespace parser {
namespace {

// The recognisers work on views into the line; the public forms copy.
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

// Calls `each` with every cell of a table line: outer pipes dropped once
// each, then split at every pipe, every piece trimmed. Always at least one
// cell. Stops early when `each` returns false.
template <typename Each>
bool for_each_cell(std::string_view line, Each each) {
  std::string_view rest = text::trim(line);
  if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
  while (true) {
    size_t bar = rest.find('|');
    if (!each(text::trim(rest.substr(0, bar)))) return false;
    if (bar == std::string_view::npos) return true;
    rest.remove_prefix(bar + 1);
  }
}

std::vector<std::string> split_cells(std::string_view line) {
  std::vector<std::string> cells;
  for_each_cell(line, [&](std::string_view cell) {
    cells.emplace_back(cell);
    return true;
  });
  return cells;
}

bool is_separator_cell(std::string_view cell) {
  return !cell.empty() && cell.find_first_not_of("-: ") == std::string_view::npos;
}

bool is_separator_line(std::string_view line) {
  std::string_view trimmed = text::trim(line);
  if (trimmed.find('|') == std::string_view::npos || trimmed.find('-') == std::string_view::npos) {
    return false;
  }
  return for_each_cell(trimmed, is_separator_cell);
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

// The body plus one LF when it is not empty, allocated once at its size.
std::string code_text(std::string_view body) {
  std::string code;
  if (body.empty()) return code;
  code.reserve(body.size() + 1);
  code.append(body);
  code += '\n';
  return code;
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
    std::string& word = words[i];
    size_t eq = word.find('=');
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    if (eq != std::string::npos) word.resize(eq);
    block.directives.insert_or_assign(std::move(word), std::move(value));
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

// Walks the lines of a text split at LF without storing them: a line is
// its text and number, and the piece after a final LF is a last empty line.
class Lines {
 public:
  explicit Lines(std::string_view content) : content_(content) {}

  struct Line {
    std::string_view text;
    size_t number = 0;  // from 1
    size_t next = 0;    // offset of the next line, npos after the last
  };

  Line at(size_t offset, size_t number) const {
    size_t lf = content_.find('\n', offset);
    if (lf == std::string_view::npos) {
      return {content_.substr(offset), number, std::string_view::npos};
    }
    return {content_.substr(offset, lf - offset), number, lf + 1};
  }

  std::optional<Line> after(const Line& line) const {
    if (line.next == std::string_view::npos) return std::nullopt;
    return at(line.next, line.number + 1);
  }

  // The text from the start of `first` to the end of `last`, LFs included.
  std::string_view span(const Line& first, const Line& last) const {
    size_t begin = static_cast<size_t>(first.text.data() - content_.data());
    size_t end = static_cast<size_t>(last.text.data() - content_.data()) + last.text.size();
    return content_.substr(begin, end - begin);
  }

 private:
  std::string_view content_;
};

using Line = Lines::Line;

class DocumentParser {
 public:
  explicit DocumentParser(std::string_view content) : lines_(content) {}

  ParseResult run() {
    std::optional<Line> line = lines_.at(0, 1);
    while (line) line = step(*line);
    return std::move(result_);
  }

 private:
  // Handles one line and returns the next line to examine, if any.
  std::optional<Line> step(const Line& line) {
    if (auto heading = heading_view(line.text)) {
      enter_heading(heading->first, heading->second, line.number);
      return lines_.after(line);
    }
    if (auto fence = fence_view(line.text)) return read_block(line, *fence);
    if (is_table_header(line.text)) {
      std::optional<Line> separator = lines_.after(line);
      if (separator && is_separator_line(separator->text)) return read_table(line, *separator);
    }
    return lines_.after(line);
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

  static bool closes(std::string_view line, std::string_view open) {
    auto fence = fence_view(line);
    return fence && fence->info.empty() && fence->fence[0] == open[0] &&
           fence->fence.size() >= open.size();
  }

  std::optional<Line> read_block(const Line& open, const FenceView& fence) {
    std::optional<Line> first = lines_.after(open);
    std::optional<Line> last;  // the last body line
    std::optional<Line> line = first;
    while (line && !closes(line->text, fence.fence)) {
      last = line;
      line = lines_.after(*line);
    }
    Block block;
    set_language_and_directives(block, fence.info);
    if (is_test_block(block)) {
      // Lines are split at LF, so the body joined with LF again is the
      // stretch of content they span.
      if (last) block.code = code_text(lines_.span(*first, *last));
      block.line = open.number;
      if (!path_.empty()) block.heading = path_.back();
      block.heading_path = path_;
      block.heading_lines = path_lines_;
      result_.blocks.push_back(std::move(block));
    }
    if (!line) return std::nullopt;  // unclosed: the body ran to the end
    return lines_.after(*line);
  }

  std::optional<Line> read_table(const Line& header, const Line& separator) {
    Table table;
    table.headers = split_cells(header.text);
    table.line = header.number;
    table.heading_path = path_;
    table.heading_lines = path_lines_;
    std::optional<Line> line = lines_.after(separator);
    for (; line && !ends_table_rows(line->text); line = lines_.after(*line)) {
      table.rows.push_back(split_cells(line->text));
    }
    result_.tables.push_back(std::move(table));
    return line;
  }

  Lines lines_;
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
