#include "coercion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text.h"

namespace coercion {
namespace {

// A constant pattern that does not compile is a programming error: stop
// with the pattern's fixed message.
const re2::RE2* compile_or_stop(const char* pattern, const char* failure) {
  auto* re = new re2::RE2(pattern, re2::RE2::Quiet);
  if (!re->ok()) {
    std::fprintf(stderr, "%s: %s\n", failure, re->error().c_str());
    std::abort();
  }
  return re;
}

std::optional<int64_t> read_int(std::string_view t) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// from_chars reports both overflow and underflow as out of range; strtod
// tells them apart (a tiny value rounds to zero or a subnormal, which is
// finite and valid), and the C locale it runs in reads "." as the point.
std::optional<double> read_finite_double(std::string_view t) {
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec == std::errc::result_out_of_range) {
    std::string copy(t);
    char* stop = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size()) return std::nullopt;
  } else if (ec != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

const re2::RE2& INT_RE() {
  static const re2::RE2* re = compile_or_stop("^-?\\d+$", "valid int regex");
  return *re;
}

const re2::RE2& FLOAT_RE() {
  static const re2::RE2* re = compile_or_stop("^-?\\d+\\.\\d+$", "valid float regex");
  return *re;
}

json::Value coerce_value(std::string_view cell) {
  std::string_view t = text::trim(cell);
  if (t.empty() || t == "None") return nullptr;
  std::string lower = text::to_lower(t);
  if (lower == "true") return true;
  if (lower == "false") return false;
  re2::StringPiece piece(t.data(), t.size());
  if (re2::RE2::FullMatch(piece, INT_RE())) {
    if (auto value = read_int(t)) return json::Value(*value);
  }
  if (re2::RE2::FullMatch(piece, FLOAT_RE())) {
    if (auto value = read_finite_double(t)) return json::Value(*value);
  }
  return json::Value(std::string(t));
}

std::string normalize_key(std::string_view name) {
  std::string key = text::to_lower(name);
  for (char& c : key) {
    if (c == ' ' || c == '-') c = '_';
  }
  return key;
}

}  // namespace coercion
