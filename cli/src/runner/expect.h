// Checks a command's actual output against the expected text of a document:
// which kind of check a block asks for, and the check itself.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "expected.h"

namespace expect {

inline constexpr std::string_view CONTAINS = "contains";
inline constexpr std::string_view EQUALS = "equals";
inline constexpr std::string_view NOT_CONTAINS = "not-contains";

// The mode a block's directives ask for: "not-contains" for a
// "not-contains" or "not_contains" key, else "equals" for an "equals" key,
// else "contains". Only the keys count, never their values.
std::string mode(const std::map<std::string, std::string>& directives);

// Success, or an error whose message explains the mismatch.
// "not-contains": no non-blank expected line may occur in `actual`.
// "equals": exact comparison of `actual` without its leading and trailing
// LFs (a document's expected block never keeps them) with `expected` as
// passed. Otherwise a JSON subset comparison when `lang` is "json", else
// containment.
util::Status assert_output_matches(std::string_view actual, std::string_view expected,
                                   std::string_view lang, std::string_view mode);

}  // namespace expect
