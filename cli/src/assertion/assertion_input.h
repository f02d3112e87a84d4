// Reading the output under test: all of standard input, as UTF-8 text.
#pragma once

#include <string>

#include "expected.h"

namespace assertion {

// Every byte readable from the descriptor until its end. The error is the
// system error text of a failed read or of memory running out, or the
// invalid-UTF-8 text.
util::Expected<std::string> read_all_text(int fd);

}  // namespace assertion
