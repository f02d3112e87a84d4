// Turns a table cell into a typed JSON value (null, boolean, integer,
// floating-point number or string) and column names into their look-up form.
#pragma once

#include <string>
#include <string_view>

#include <re2/re2.h>

#include "json.h"

namespace coercion {

// "^-?\d+$" and "^-?\d+\.\d+$", each compiled once on first use. RE2's \d
// is ASCII only, the same set of digits that can convert.
const re2::RE2& INT_RE();
const re2::RE2& FLOAT_RE();

// The cell trimmed, then the first that fits: empty or "None" is null; "true"
// or "false" in any letter case a boolean; a decimal integer within the
// signed 64-bit range that integer; a decimal with a fractional part that is
// finite as a double that number; anything else the trimmed text.
json::Value coerce_value(std::string_view cell);

// Lower-cased, every space and "-" read as "_". Nothing else changes.
std::string normalize_key(std::string_view name);

}  // namespace coercion
