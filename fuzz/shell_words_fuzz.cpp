// Feeds arbitrary bytes to the info-string splitter. Beside the sanitizers'
// checks: text without quotes, backslashes or "#" splits exactly at space,
// TAB and LF, and every result word is no longer than the input.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "shell_words.h"

namespace {

std::vector<std::string> plain_split(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto words = shell_words::split(text);
  if (text.find_first_of("'\"\\#") == std::string_view::npos) {
    check(words.ok(), "plain text rejected");
    check(*words == plain_split(text), "plain text split differently");
  }
  if (words.ok()) {
    for (const std::string& word : *words) check(word.size() <= size, "word longer than input");
  }
  return 0;
}
