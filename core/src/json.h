// The JSON value tree (nlohmann::json, objects kept in ascending byte order
// of their keys) with our own strict equality and the exact renderings that
// messages and diffs show.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "expected.h"

namespace json {

using Value = nlohmann::json;

// One JSON document; white space around it is allowed, anything else after
// it is an error. A key given twice keeps its later member. The error text
// is "description at line L column C".
util::Expected<Value> parse(std::string_view text);

// Structural equality in which integers and floating-point numbers never
// compare equal (1 differs from 1.0).
bool equal(const Value& a, const Value& b);

// Two-space indented form, no LF after the last line.
std::string pretty(const Value& value);

// The same values with no white space between tokens.
std::string compact(const Value& value);

// Shortest round-trip decimal: positional with at least one fractional digit
// for decimal exponents -5 to 15 (0.0, 123.45), else scientific (1e+16).
std::string format_float(double value);

}  // namespace json
