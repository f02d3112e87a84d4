#include "normalizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <re2/re2.h>

#include "text.h"

namespace normalizer {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';

// The pattern is pure ASCII, so matching it byte-wise (Latin-1) gives the
// same matches on UTF-8 text and also spans invalid bytes inside an
// operating-system command.
const re2::RE2& ansi_escape_re() {
  static const re2::RE2* re = [] {
    re2::RE2::Options options(re2::RE2::Latin1);
    options.set_log_errors(false);
    auto* compiled = new re2::RE2(ANSI_ESCAPE_PATTERN, options);
    if (!compiled->ok()) {
      std::fputs("valid ansi regex\n", stderr);
      std::abort();
    }
    return compiled;
  }();
  return *re;
}

// CR LF becomes LF and every other CR becomes LF. The text only shrinks, so
// it is rewritten in place.
void normalize_newlines_in_place(std::string& text) {
  char* data = text.data();
  size_t size = text.size();
  const char* first_cr = static_cast<const char*>(std::memchr(data, '\r', size));
  if (first_cr == nullptr) return;
  size_t out = static_cast<size_t>(first_cr - data);
  for (size_t in = out; in < size; ++in) {
    char c = data[in];
    if (c == '\r') {
      if (in + 1 < size && data[in + 1] == '\n') continue;
      c = '\n';
    }
    data[out++] = c;
  }
  text.resize(out);
}

// Every match of the pattern starts with ESC, so the leftmost match is found
// by trying an anchored match at each ESC in turn. The bytes before `in` are
// already final, so kept text is moved down in place.
void strip_ansi_in_place(std::string& text) {
  char* data = text.data();
  size_t size = text.size();
  const void* first_esc = std::memchr(data, ESC, size);
  if (first_esc == nullptr) return;
  const re2::RE2& re = ansi_escape_re();
  std::string_view all(data, size);
  size_t in = static_cast<size_t>(static_cast<const char*>(first_esc) - data);
  size_t out = in;
  // An operating-system command runs to the next BEL; without one after it,
  // it cannot match, and skipping it keeps the scan linear.
  size_t next_bel = all.find(BEL, in);
  while (in < size) {
    size_t esc = all.find(ESC, in);
    if (esc == std::string_view::npos) esc = size;
    std::memmove(data + out, data + in, esc - in);
    out += esc - in;
    in = esc;
    if (in == size) break;
    if (next_bel != std::string_view::npos && next_bel < in) next_bel = all.find(BEL, in);
    bool hopeless_osc = in + 1 < size && data[in + 1] == ']' && next_bel == std::string_view::npos;
    re2::StringPiece match;
    if (!hopeless_osc && re.Match(all, in, size, re2::RE2::ANCHOR_START, &match, 1)) {
      in += match.size();
    } else {
      data[out++] = data[in++];
    }
  }
  text.resize(out);
}

// Trims by moving the kept part to the front: no second buffer.
void trim_in_place(std::string& text) {
  std::string_view kept = text::trim(text);
  size_t start = static_cast<size_t>(kept.data() - text.data());
  text.resize(start + kept.size());
  text.erase(0, start);
}

}  // namespace

std::string normalize(std::string text, NormalizeOptions options) {
  if (options.normalize_newlines) normalize_newlines_in_place(text);
  if (options.strip_ansi) strip_ansi_in_place(text);
  if (options.trim) trim_in_place(text);
  return text;
}

std::string strip_ansi(std::string_view text) {
  std::string copy(text);
  strip_ansi_in_place(copy);
  return copy;
}

}  // namespace normalizer
