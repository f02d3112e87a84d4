/*
 * Implements the three placeholder tools the header declares, each a pure function of its
 * arguments. substitute copies the text between placeholders into a new string and asks the
 * caller's Resolve for each trimmed inner text; split_path cuts an inner text at dots; walk
 * applies step_into once per step, each step moving one pointer deeper into the caller's root. The
 * pointer walk returns points into that root, so it is valid only while the root lives.
 */
#include "runner/placeholders.h"

#include "text.h"

namespace placeholder {

namespace {

constexpr std::string_view OPEN = "{{";
constexpr std::string_view CLOSE = "}}";

// Objects take the step as an exact key and arrays as an index; any other value fails as a missing
// field. So the step "0" on a string gives "missing JSON field", and on [1,2] the step "2" gives
// "missing JSON array index 2".
util::Expected<const json::Value*> step_into(const json::Value& value, std::string_view step) {
  if (value.is_object()) {
    auto member = value.find(std::string(step));
    if (member == value.end()) return util::make_error("missing JSON field " + text::quoted(step));
    return &*member;
  }
  if (value.is_array()) {
    // The tests show this accepts "+01" and "00" but rejects "-1", " 1", "" and anything above the
    // largest uint64_t.
    std::optional<uint64_t> index = text::parse_unsigned(step);
    if (!index) return util::make_error("invalid JSON array index " + text::quoted(step));
    if (*index >= value.size()) {
      return util::make_error("missing JSON array index " + std::to_string(*index));
    }
    // The bounds check above keeps the index below size(), so the narrowing cast loses nothing.
    return &value[static_cast<size_t>(*index)];
  }
  return util::make_error("missing JSON field " + text::quoted(step));
}

}  // namespace

util::Expected<std::string> substitute(std::string_view text, const Resolve& resolve) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t open = text.find(OPEN, pos);
    if (open == std::string_view::npos) break;
    // The search for the close starts after the opening pair, so in "{{{x}}" the inner text is
    // "{x", and "{{}}" closes at once with an empty inner text.
    size_t close = text.find(CLOSE, open + OPEN.size());
    // An unclosed "{{" leaves the loop without appending, so the append below copies it and the
    // rest of the text unchanged.
    if (close == std::string_view::npos) break;
    result.append(text, pos, open - pos);
    std::string_view inner = text.substr(open + OPEN.size(), close - open - OPEN.size());
    util::Expected<std::string> replacement = resolve(text::trim(inner));
    if (!replacement) return util::make_error(replacement.error());
    result += *replacement;
    // The scan resumes after the close in the input, which is why a replacement containing braces
    // is never scanned again.
    pos = close + CLOSE.size();
  }
  result.append(text, pos);
  return result;
}

std::vector<std::string_view> split_path(std::string_view inner) { return text::split(inner, '.'); }

util::Expected<const json::Value*> walk(const json::Value& root,
                                        std::span<const std::string_view> steps) {
  const json::Value* value = &root;
  for (std::string_view step : steps) {
    util::Expected<const json::Value*> next = step_into(*value, step);
    if (!next) return next;
    value = *next;
  }
  return value;
}

}  // namespace placeholder
