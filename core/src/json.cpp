#include "json.h"

namespace json {

util::Expected<Value> parse(std::string_view) { return util::make_error("not implemented"); }
bool equal(const Value& a, const Value& b) { return a == b; }
std::string pretty(const Value&) { return {}; }
std::string compact(const Value&) { return {}; }
std::string format_float(double) { return {}; }

}  // namespace json
