// What every command's parse step yields: its options, or the status to exit
// with at once (0 after it printed its own help, 2 after a usage error it
// reported itself).
#pragma once

#include <variant>

template <typename Args>
using ParsedArgs = std::variant<Args, int>;
