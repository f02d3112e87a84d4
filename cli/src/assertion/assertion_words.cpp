/*
 * Turns the command-line words into an Assertion, a help or version Request, or a UsageError.
 * `read_words` scans the words once, taking switches only before the first operand. "--" hands the
 * rest to `after_separator`; otherwise `from_operands` finishes. Both paths strip a leading "not",
 * then "like", through `take_keywords`, and then require exactly one expected value.
 */
#include "assertion/assertion_words.h"

#include <cstddef>

namespace assertion {
namespace {

constexpr const char* NO_EXPECTED = "expected value required";

// How many of the leading operands are the keywords "not" and "like", each
// only in its own position; sets the flags accordingly.
size_t take_keywords(const std::vector<std::string>& operands, Assertion& assertion) {
  size_t used = 0;
  // The order is fixed: "like not x" takes only "like", which leaves "not" and "x" as two
  // operands, so it is rejected as too many arguments.
  if (used < operands.size() && operands[used] == "not") {
    assertion.negate = true;
    ++used;
  }
  if (used < operands.size() && operands[used] == "like") {
    assertion.like = true;
    ++used;
  }
  return used;
}

// After "--": exactly one word follows, and the operands before it may only
// be the keywords.
WordsResult after_separator(Assertion assertion, const std::vector<std::string>& operands,
                            const std::vector<std::string>& words, size_t next) {
  // Example: "not -- -x" sets negate and takes "-x" as the expected value, so an expected value
  // that begins with "-" needs the separator.
  if (words.size() - next != 1) return UsageError{NO_EXPECTED};
  if (take_keywords(operands, assertion) != operands.size()) return UsageError{"invalid arguments"};
  assertion.expected = words[next];
  return assertion;
}

WordsResult from_operands(Assertion assertion, const std::vector<std::string>& operands) {
  size_t used = take_keywords(operands, assertion);
  // No operands, or keywords alone such as "not like", leave no expected value.
  if (used == operands.size()) return UsageError{NO_EXPECTED};
  if (used + 1 < operands.size()) return UsageError{"too many arguments"};
  assertion.expected = operands[used];
  return assertion;
}

}  // namespace

WordsResult read_words(const std::vector<std::string>& words) {
  Assertion assertion;
  std::vector<std::string> operands;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Help and version win wherever they stand before "--", even after operands; after "--" they
    // are never read.
    if (word == "-h" || word == "--help") return Request::Help;
    if (word == "--version") return Request::Version;
    if (word == "--") return after_separator(assertion, operands, words, i + 1);
    // Once an operand has been seen, later words such as "-i" count as operands, so "x -i" is
    // rejected as too many arguments.
    if (!operands.empty()) {
      operands.push_back(word);
    } else if (word == "-i" || word == "--ignore-case") {
      assertion.ignore_case = true;
    } else if (word == "-q" || word == "--quiet") {
      assertion.quiet = true;
    } else if (!word.empty() && word[0] == '-') {
      return UsageError{"unknown option: " + word};
    } else {
      operands.push_back(word);
    }
  }
  return from_operands(assertion, operands);
}

}  // namespace assertion
