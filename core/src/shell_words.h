// Splits a fence info string into words with POSIX shell quoting: single and
// double quotes, backslash escapes and "#" comments. Nothing is expanded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace shell_words {

// The words of `text`. Words are separated by runs of space, TAB or LF; a "#"
// where a word would begin comments out the rest of the text. An unclosed
// quote or a backslash as the last character is an error.
util::Expected<std::vector<std::string>> split(std::string_view text);

}  // namespace shell_words
