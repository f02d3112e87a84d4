/*
 * Reads JSON text into a Value through the library's event reader, writes Values back in pretty or
 * compact form, and compares them. TreeBuilder receives one event per token and places each value
 * under the innermost open container. parse turns whatever stopped the reader, a syntax error or
 * the nesting limit, into a description with a 1-based line and column. The comparison and both
 * writers recurse once per level, which the depth limit bounds.
 */
#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace json {
namespace {

// Deeper documents are refused so that the recursive comparisons and
// writers can never exhaust the stack.
constexpr size_t MAX_DEPTH = 1000;

// at_position clamps the offset to the text's length and turns it into a line and column.
struct Failure {
  size_t offset = 0;  // 0-based byte offset of the offending byte
  std::string description;
};

// The reader's message without its code, position and context: from
// "[json.exception.parse_error.101] parse error at line 1, column 4:
// syntax error while parsing value - invalid literal; last read: 'nul'"
// only "invalid literal" is kept.
std::string describe(std::string_view what, const std::string& last_token) {
  // Each prefix is removed only when present, so messages of other shapes pass through whole.
  if (what.starts_with("[json.exception.")) {
    size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error")) {
    size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  if (what.starts_with("syntax error")) {
    size_t dash = what.find(" - ");
    if (dash != std::string_view::npos) what.remove_prefix(dash + 3);
  }
  std::string text(what);
  // The last-read part is removed only when it names exactly the token the reader reports.
  std::string last_read = "; last read: '" + last_token + "'";
  size_t at = text.find(last_read);
  if (at != std::string::npos) text.erase(at, last_read.size());
  return text;
}

// Builds the value tree from the reader's events. Members go through
// operator[], so a key given twice keeps its later value.
class TreeBuilder {
 public:
  explicit TreeBuilder(Value& root) : root_(root) {}

  bool null() { return add(Value(nullptr)); }
  bool boolean(bool v) { return add(Value(v)); }
  bool number_integer(Value::number_integer_t v) { return add(Value(v)); }
  bool number_unsigned(Value::number_unsigned_t v) { return add(Value(v)); }
  // Only the parsed double is kept; the source text is dropped and the value is written again by
  // format_float.
  bool number_float(Value::number_float_t v, const Value::string_t&) { return add(Value(v)); }
  bool string(Value::string_t& v) { return add(Value(std::move(v))); }
  bool binary(Value::binary_t& v) { return add(Value(Value::binary(std::move(v)))); }

  bool start_object(size_t) { return open(Value::object()); }
  bool start_array(size_t) { return open(Value::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Value::string_t& k) {
    key_ = std::move(k);
    return true;
  }

  bool parse_error(size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) {
    // The reader's position is taken as one past the offending byte, so one is subtracted, never
    // going below 0; returning false stops the parse.
    failure_ = Failure{position > 0 ? position - 1 : 0, describe(error.what(), last_token)};
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  // Where the new value goes: the root, the end of the open array, or the
  // member of the open object named by the last key.
  Value* slot() {
    if (stack_.empty()) return &root_;
    Value* top = stack_.back();
    if (top->is_array()) {
      // The array gets a null element that the caller then overwrites.
      top->push_back(nullptr);
      return &top->back();
    }
    return &(*top)[key_];
  }

  bool add(Value v) {
    *slot() = std::move(v);
    return true;
  }

  bool open(Value v) {
    // stack_ holds one pointer per open container, so with 1000 open the next opening bracket is
    // refused; returning false stops the reader.
    if (stack_.size() >= MAX_DEPTH) {
      too_deep_ = true;
      return false;
    }
    Value* target = slot();
    *target = std::move(v);
    // The pointer stays valid because nothing is added to the parent until this container closes
    // and is popped.
    stack_.push_back(target);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Value& root_;
  std::vector<Value*> stack_;
  std::string key_;
  bool too_deep_ = false;
  std::optional<Failure> failure_;
};

// The offset of the bracket that opens level MAX_DEPTH + 1, skipping
// brackets inside strings.
size_t too_deep_offset(std::string_view text) {
  // The builder sees no positions when it refuses, so the text is scanned again, counting brackets
  // outside strings; with 1001 "[" in a row, the last one, at index 1000, is returned.
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next byte, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_DEPTH) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // With no such bracket, the offset is the end of the text.
  return text.size();
}

std::string at_position(std::string_view text, const Failure& failure) {
  size_t offset = std::min(failure.offset, text.size());
  std::string_view before = text.substr(0, offset);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t last_lf = before.rfind('\n');
  size_t column = last_lf == std::string_view::npos ? offset + 1 : offset - last_lf;
  return failure.description + " at line " + std::to_string(line) + " column " +
         std::to_string(column);
}

bool is_integer(const Value& v) { return v.is_number_integer(); }

bool integers_equal(const Value& a, const Value& b) {
  bool a_unsigned = a.is_number_unsigned();
  bool b_unsigned = b.is_number_unsigned();
  if (a_unsigned && b_unsigned) return a.get<uint64_t>() == b.get<uint64_t>();
  if (!a_unsigned && !b_unsigned) return a.get<int64_t>() == b.get<int64_t>();
  const Value& u = a_unsigned ? a : b;
  const Value& s = a_unsigned ? b : a;
  int64_t signed_value = s.get<int64_t>();
  // A negative signed value never equals an unsigned one, so -1 does not match
  // 18446744073709551615 as a raw cast would.
  return signed_value >= 0 && static_cast<uint64_t>(signed_value) == u.get<uint64_t>();
}

void append_hex4(std::string& out, unsigned value) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\u00";
  out += DIGITS[(value >> 4) & 0xF];
  out += DIGITS[value & 0xF];
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast keeps bytes of 0x80 and up from reading as negative; they are copied unchanged,
        // so UTF-8 passes through.
        if (static_cast<unsigned char>(c) < 0x20) append_hex4(out, static_cast<unsigned char>(c));
        else out += c;
    }
  }
  out += '"';
}

// One writer for both forms: `indent` < 0 is the compact form, otherwise
// the current indentation in spaces of the pretty form.
void write(std::string& out, const Value& v, int indent);

void newline(std::string& out, int indent) {
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<size_t>(indent), ' ');
}

// Arrays and objects: the brackets, then each element on a line of its own
// one level deeper (pretty) or directly (compact), separated by ",".
void write_container(std::string& out, const Value& v, int indent) {
  const bool object = v.is_object();
  // Empty containers stay on one line in both forms.
  if (v.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  // Each level adds two spaces in the pretty form; the compact form stays at -1 all the way down.
  int inner = indent < 0 ? indent : indent + 2;
  out += object ? '{' : '[';
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!first) out += ',';
    first = false;
    newline(out, inner);
    if (object) {
      write_string(out, it.key());
      out += indent < 0 ? ":" : ": ";
    }
    write(out, it.value(), inner);
  }
  // The closing bracket goes on its own line at the outer indentation, so {"a":[1]} pretty-prints
  // as five lines.
  newline(out, indent);
  out += object ? '}' : ']';
}

void write(std::string& out, const Value& v, int indent) {
  switch (v.type()) {
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer: out += std::to_string(v.get<int64_t>()); break;
    case Value::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
    case Value::value_t::number_float: out += format_float(v.get<double>()); break;
    case Value::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case Value::value_t::array:
    case Value::value_t::object: write_container(out, v, indent); break;
    // Any other type, null included, is written as null.
    default: out += "null"; break;
  }
}

}  // namespace

util::Expected<Value> parse(std::string_view text) {
  Value root;
  TreeBuilder builder(root);
  try {
    // sax_parse returns true only when the whole text was read; root then holds the tree.
    if (Value::sax_parse(text.begin(), text.end(), &builder)) return root;
  } catch (const nlohmann::json::exception& error) {
    return util::make_error(at_position(text, Failure{0, describe(error.what(), "")}));
  }
  // Checked first, because a refused bracket stops the reader without any parse_error event.
  if (builder.too_deep()) {
    Failure failure{too_deep_offset(text),
                    "nesting deeper than " + std::to_string(MAX_DEPTH) + " levels"};
    return util::make_error(at_position(text, failure));
  }
  if (builder.failure()) return util::make_error(at_position(text, *builder.failure()));
  // Any other stop is placed after the last byte.
  return util::make_error(at_position(text, Failure{text.size(), "invalid JSON"}));
}

bool equal(const Value& a, const Value& b) {
  // Integers compare by value across signed and unsigned before types are checked; an integer and
  // a float have different types and never compare equal.
  if (is_integer(a) && is_integer(b)) return integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
      return true;
    }
    case Value::value_t::object: {
      if (a.size() != b.size()) return false;
      // Members are walked in parallel, so both objects must iterate their keys in the same order.
      auto bi = b.begin();
      for (auto ai = a.begin(); ai != a.end(); ++ai, ++bi)
        if (ai.key() != bi.key() || !equal(ai.value(), bi.value())) return false;
      return true;
    }
    // Plain == on the doubles, so 0.0 equals -0.0.
    case Value::value_t::number_float: return a.get<double>() == b.get<double>();
    default: return a == b;
  }
}

std::string pretty(const Value& value) {
  std::string out;
  write(out, value, 0);
  return out;
}

std::string compact(const Value& value) {
  std::string out;
  write(out, value, -1);
  return out;
}

// std::to_chars gives the shortest digits that read back as the same
// double; they are then laid out positionally or in scientific form.
std::string format_float(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no form for these
  char buf[64];
  // Scientific form yields one digit before any point and a signed exponent, such as "1.25e+02"
  // for 125.
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(result.ptr - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // from_chars does not accept a leading plus, so it is dropped; a minus stays.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // Exponents from -5 to 15 are written positionally: 125 has digits "125" and exponent 2, so
  // three integer digits give "125.0"; 0.001 has exponent -3, giving "0.", two zeros and "1".
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    size_t int_len = static_cast<size_t>(exponent) + 1;
    // Zeros pad the integer part: 1.5e3 has digits "15" and becomes "1500.0".
    if (digits.size() <= int_len) return sign + digits + std::string(int_len - digits.size(), '0') + ".0";
    return sign + digits.substr(0, int_len) + "." + digits.substr(int_len);
  }
  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  // Outside that range, 1e20 becomes "1e+20" and 1.5e-7 becomes "1.5e-7".
  return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

}  // namespace json
