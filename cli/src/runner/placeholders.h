// The "{{ ... }}" placeholders of block texts, apart from what they resolve
// to: the scan that finds them and builds the new text, the split of an
// inner text into a run id and path steps, and the walk of such a path
// through a JSON value. All pure; the named runs wire them to table rows
// and to the output of runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "json.h"

namespace placeholder {

// Gives the replacement of one placeholder from its trimmed inner text.
using Resolve = std::function<util::Expected<std::string>(std::string_view inner)>;

// `text` with every placeholder replaced, in one left-to-right pass: a
// placeholder opens at the first "{{" and closes at the first "}}" after
// it; a "{{" without a closing "}}" and everything after it stay as they
// are. Replacements are inserted as they come, never scanned again. The
// first failing resolution ends the scan with its message.
util::Expected<std::string> substitute(std::string_view text, const Resolve& resolve);

// The inner text split at every "."; pieces are not trimmed and empty
// pieces count, so the result always holds at least one piece.
std::vector<std::string_view> split_path(std::string_view inner);

// The value reached from `root` by the steps in order: an object member by
// its exact key, an array element by an unsigned decimal index. Messages
// are "missing JSON field {}", "invalid JSON array index {}" and "missing
// JSON array index {}".
util::Expected<const json::Value*> walk(const json::Value& root,
                                        std::span<const std::string_view> steps);

}  // namespace placeholder
