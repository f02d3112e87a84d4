#include "shell_words.h"

namespace shell_words {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash escapes only these; before any other
// character it stays in the word.
bool escapable_in_double_quotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\';
}

class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  util::Expected<std::vector<std::string>> run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (is_separator(c)) {
        end_word();
        ++pos_;
      } else if (c == '#' && !in_word_) {
        break;  // A comment runs to the end of the text.
      } else if (c == '\'') {
        if (!single_quoted()) return util::make_error("unclosed single quote");
      } else if (c == '"') {
        if (!double_quoted()) return util::make_error("unclosed double quote");
      } else if (c == '\\') {
        if (!escaped()) return util::make_error("trailing backslash");
      } else {
        word_ += c;
        in_word_ = true;
        ++pos_;
      }
    }
    end_word();
    return std::move(words_);
  }

 private:
  void end_word() {
    if (in_word_) words_.push_back(std::move(word_));
    word_.clear();
    in_word_ = false;
  }

  // At an opening single quote: everything up to the next one, as it stands.
  bool single_quoted() {
    size_t close = text_.find('\'', pos_ + 1);
    if (close == std::string_view::npos) return false;
    word_.append(text_.substr(pos_ + 1, close - pos_ - 1));
    in_word_ = true;
    pos_ = close + 1;
    return true;
  }

  // At an opening double quote: up to the next unescaped one.
  bool double_quoted() {
    in_word_ = true;
    for (size_t i = pos_ + 1; i < text_.size(); ++i) {
      char c = text_[i];
      if (c == '"') {
        pos_ = i + 1;
        return true;
      }
      if (c != '\\' || i + 1 == text_.size()) {
        word_ += c;
        continue;
      }
      char next = text_[++i];
      if (next == '\n') continue;  // Line continuation.
      if (!escapable_in_double_quotes(next)) word_ += '\\';
      word_ += next;
    }
    return false;
  }

  // At a backslash outside quotes: the next character as it stands.
  bool escaped() {
    if (pos_ + 1 == text_.size()) return false;
    char next = text_[pos_ + 1];
    pos_ += 2;
    if (next == '\n') return true;  // Line continuation joins, adds nothing.
    word_ += next;
    in_word_ = true;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string word_;
  bool in_word_ = false;
  std::vector<std::string> words_;
};

}  // namespace

util::Expected<std::vector<std::string>> split(std::string_view text) {
  return Splitter(text).run();
}

}  // namespace shell_words
