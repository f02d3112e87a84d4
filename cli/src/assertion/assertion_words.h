// Reading the command-line words of assertion mode: the switches, the
// keywords "not" and "like", an optional "--" and the expected value.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace assertion {

// One assertion as the words describe it.
struct Assertion {
  std::string expected;
  bool ignore_case = false;
  bool quiet = false;
  bool negate = false;
  bool like = false;
};

// "-h"/"--help" or "--version", acted on the moment it is read.
enum class Request { Help, Version };

// A rejected command line; the message goes after "Error: ".
struct UsageError {
  std::string message;
};

using WordsResult = std::variant<Assertion, Request, UsageError>;

// Reads the words after the program name. Switches count only before the
// first operand; "-h", "--help", "--version" and "--" count until "--".
WordsResult read_words(const std::vector<std::string>& words);

}  // namespace assertion
