// Ellipsis patterns: expected lines matched in order against output lines,
// a line "..." letting any number of output lines pass.
#include <string>
#include <string_view>

#include "comparator.h"
#include "comparator_internal.h"
#include "text.h"

namespace comparator {
namespace {

using internal::matched;
using internal::mismatch;

constexpr std::string_view DOTS = "...";

// The pieces between runs of white space joined by one space, lower-cased
// for ignore-case. ASCII lines, the common case on long outputs, take a
// single pass; the result is the same.
std::string collapsed(std::string_view line, bool ignore_case) {
  std::string out;
  if (internal::is_ascii(line)) {
    bool gap = false;
    for (char c : line) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        gap = !out.empty();
        continue;
      }
      if (gap) out += ' ';
      gap = false;
      out += ignore_case ? internal::lower_ascii(c) : c;
    }
    return out;
  }
  for (std::string_view piece : text::split_white_space(line)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return ignore_case ? text::to_lower(out) : out;
}

// Walks the output split at LF without building the list of lines: the
// piece after the last LF (empty when the text ends with LF) is a line too.
class OutputLines {
 public:
  explicit OutputLines(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ > text_.size(); }

  std::string_view current() const {
    size_t lf = text_.find('\n', pos_);
    return text_.substr(pos_, lf == std::string_view::npos ? std::string_view::npos : lf - pos_);
  }

  void advance() { pos_ += current().size() + 1; }

  // Skips to the line holding byte `offset` (at or after the current line).
  void move_to(size_t offset) {
    size_t lf = offset == 0 ? std::string_view::npos : text_.rfind('\n', offset - 1);
    if (lf != std::string_view::npos && lf + 1 > pos_) pos_ = lf + 1;
  }

  size_t pos() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The longest piece of the literal without white space. Collapsing changes
// only white space, so an output line whose collapsed form contains the
// literal holds this piece as it stands.
std::string_view longest_piece(std::string_view literal) {
  std::string_view longest;
  for (std::string_view piece : text::split_white_space(literal))
    if (piece.size() > longest.size()) longest = piece;
  return longest;
}

// Moves `lines` past the first line, from the current one on, whose
// collapsed form contains `wanted`; false when there is none.
bool find_line(OutputLines& lines, std::string_view actual, std::string_view literal,
               const std::string& wanted, bool ignore_case) {
  std::string_view piece = longest_piece(literal);
  while (!lines.at_end()) {
    if (!ignore_case) {
      // Jump straight to the next line that can hold the literal.
      size_t hit = internal::find_from(actual, piece, lines.pos());
      if (hit == std::string_view::npos) return false;
      lines.move_to(hit);
    }
    bool found = internal::occurs(collapsed(lines.current(), ignore_case), wanted);
    lines.advance();
    if (found) return true;
  }
  return false;
}

CompareResult failure_no_line(std::string_view literal) {
  return mismatch("Ellipsis match failed: no line containing " + text::quoted(literal) +
                      " found after the preceding `...`.",
                  CompareMode::Like);
}

CompareResult failure_next_line(std::string_view literal, std::string_view got) {
  return mismatch("Ellipsis match failed: expected the next line to contain " +
                      text::quoted(literal) + ", got " + text::quoted(got) +
                      ". Insert `...` to skip lines.",
                  CompareMode::Like);
}

}  // namespace

bool has_ellipsis(std::string_view expected) {
  for (std::string_view line : text::split_at_lf(expected))
    if (text::trim(line).ends_with(DOTS)) return true;
  return false;
}

std::vector<EllipsisToken> ellipsis_tokens(std::string_view expected) {
  std::vector<EllipsisToken> tokens;
  for (std::string_view line : text::split_at_lf(expected)) {
    std::string_view s = text::trim_end(line);
    std::string_view trimmed = text::trim_start(s);
    if (trimmed.empty()) continue;
    if (trimmed == DOTS) {
      tokens.push_back({EllipsisToken::Ellipsis{}});
      continue;
    }
    if (s.ends_with(DOTS)) s = text::trim_end(s.substr(0, s.size() - DOTS.size()));
    tokens.push_back({EllipsisToken::Literal{std::string(s)}});
  }
  return tokens;
}

CompareResult compare_ellipsis(std::string_view actual, std::string_view expected,
                               bool ignore_case) {
  OutputLines lines(actual);
  bool free = true;  // the first literal may match any line
  for (const EllipsisToken& token : ellipsis_tokens(expected)) {
    const auto* literal = std::get_if<EllipsisToken::Literal>(&token.value);
    if (literal == nullptr) {
      free = true;
      continue;
    }
    std::string wanted = collapsed(literal->text, ignore_case);
    if (free) {
      if (!find_line(lines, actual, literal->text, wanted, ignore_case))
        return failure_no_line(literal->text);
    } else {
      if (lines.at_end()) return failure_next_line(literal->text, "<end of output>");
      std::string_view line = lines.current();
      if (!internal::occurs(collapsed(line, ignore_case), wanted))
        return failure_next_line(literal->text, line);
      lines.advance();
    }
    free = false;
  }
  return matched(CompareMode::Like);
}

}  // namespace comparator
