// The check of assertion mode: both texts normalised, the comparison chosen
// from the expected value and the keywords, negation applied.
#pragma once

#include <string>

#include "assertion/assertion_words.h"

namespace assertion {

struct Verdict {
  bool passed = false;
  std::string message;  // why it failed; empty when it passed
};

// Takes the whole standard input by value so that normalising it needs no
// second copy of a large input.
Verdict check(std::string input, const Assertion& assertion);

}  // namespace assertion
