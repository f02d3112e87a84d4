/*
 * Implements the text helpers on a hand-written UTF-8 decoder plus ICU character data. decode_utf8
 * is the core: validation, lossy conversion, quoting, trimming and white-space splitting all step
 * through code points with it, and an invalid sequence comes back as U+FFFD after its maximal
 * invalid prefix is consumed. Eight-byte ASCII checks let pure ASCII skip decoding. ICU supplies
 * character categories, UTF-16 conversion and lower-casing; the rest is byte-level splitting,
 * decimal parsing and errno formatting.
 */
#include "text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace text {
namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The range the second byte of a sequence must fall in, which rules out
// overlong forms, surrogates and code points above U+10FFFF.
bool second_byte_ok(unsigned char lead, unsigned char b) {
  if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
  if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
  if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  // The other multi-byte leads accept any continuation byte as second byte.
  return is_continuation(b);
}

// 0 marks bytes that cannot start a sequence: continuation bytes, C0 and C1 (they could only
// encode ASCII overlong), and F5 or above.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_printable(char32_t c) {
  // ASCII graphic characters and the space are printable without an ICU lookup.
  if (c >= 0x20 && c < 0x7F) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:  // U+0020 took the ASCII path above
      return false;
    default:
      return !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
  }
}

bool is_ascii(std::string_view value) {
  size_t pos = 0;
  // Any set high bit in the loaded word means a non-ASCII byte, whatever the byte order; memcpy
  // avoids an unaligned read. The tail loop checks the last bytes singly.
  for (; pos + 8 <= value.size(); pos += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, value.data() + pos, 8);
    if (chunk & 0x8080808080808080ULL) return false;
  }
  for (; pos < value.size(); ++pos)
    if (static_cast<unsigned char>(value[pos]) >= 0x80) return false;
  return true;
}

// Start of the code point that ends at `end`, or `end` when the bytes
// before it are no complete valid sequence.
size_t previous_start(std::string_view value, size_t end) {
  size_t start = end;
  // Walks back at most four bytes to a non-continuation byte, then decodes forward and accepts
  // only if the decode ends exactly at end. For "a" followed by E2 82 AC with end 4, start stops
  // at 1, the decode reaches 4, and 1 is returned.
  while (start > 0 && end - start < 4) {
    --start;
    if (!is_continuation(static_cast<unsigned char>(value[start]))) break;
  }
  size_t pos = start;
  decode_utf8(value, pos);
  return pos == end ? start : end;
}

}  // namespace

// pos must be below bytes.size(): the lead byte is read without a check.
char32_t decode_utf8(std::string_view bytes, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(pos);
  int length = sequence_length(lead);
  if (length == 1) {
    ++pos;
    return lead;
  }
  if (length == 0) {
    ++pos;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead: the mask is 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  char32_t c = lead & (0xFF >> (length + 1));
  size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    // Only the second byte has a narrowed range; later ones need only be continuations, and
    // running out of bytes counts as invalid.
    bool ok = i < bytes.size() &&
              (k == 1 ? second_byte_ok(lead, byte(i)) : is_continuation(byte(i)));
    if (!ok) {
      pos = i;  // the maximal invalid prefix becomes one replacement
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return c;
}

// Within this file it gets decode_utf8 output, which is never a surrogate nor above U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Skip ASCII eight bytes at a time: large outputs are mostly ASCII.
    while (pos + 8 <= bytes.size()) {
      uint64_t chunk;
      std::memcpy(&chunk, bytes.data() + pos, 8);
      if (chunk & 0x8080808080808080ULL) break;
      pos += 8;
    }
    // The fast loop can end exactly at the end of the input.
    if (pos >= bytes.size()) break;
    unsigned char b = static_cast<unsigned char>(bytes[pos]);
    if (b < 0x80) {
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t c = decode_utf8(bytes, pos);
    // U+FFFD written out in the input is three bytes; a replacement for an
    // invalid sequence never is.
    if (c == 0xFFFD && pos - start != 3) return false;
    // Three bytes alone do not prove a literal U+FFFD: F1 80 80 followed by a non-continuation
    // byte also consumes three and yields U+FFFD, so the bytes are compared.
    if (c == 0xFFFD && bytes.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  // Valid input is copied unchanged without decoding and re-encoding.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  size_t pos = 0;
  while (pos < bytes.size()) append_utf8(out, decode_utf8(bytes, pos));
  return out;
}

std::string quoted(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  size_t pos = 0;
  while (pos < value.size()) {
    // Decoding first makes an invalid byte show as U+FFFD, which is printable, rather than as an
    // escape.
    char32_t c = decode_utf8(value, pos);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
    }
    if (is_printable(c)) {
      append_utf8(out, c);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    }
  }
  out += '"';
  return out;
}

bool is_white_space(char32_t c) {
  // The 25 code points listed are TAB through CR, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
  // U+2028, U+2029, U+202F, U+205F and U+3000.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view value) {
  size_t pos = 0;
  while (pos < value.size()) {
    size_t next = pos;
    // Decodes on a copy of pos so a non-space code point is not consumed; an invalid byte decodes
    // as U+FFFD, which stops trimming.
    if (!is_white_space(decode_utf8(value, next))) break;
    pos = next;
  }
  return value.substr(pos);
}

std::string_view trim_end(std::string_view value) {
  size_t end = value.size();
  while (end > 0) {
    // A tail that is no complete valid sequence makes start equal end, and trimming stops there.
    size_t start = previous_start(value, end);
    if (start == end) break;
    size_t pos = start;
    if (!is_white_space(decode_utf8(value, pos))) break;
    end = start;
  }
  return value.substr(0, end);
}

std::string_view trim(std::string_view value) { return trim_end(trim_start(value)); }

std::string to_lower_ascii(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_lower(std::string_view value) {
  if (is_ascii(value)) return to_lower_ascii(value);
  // ICU conversion needs valid UTF-8, so bad bytes become U+FFFD first.
  std::string valid = lossy_utf8(value);
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // Each conversion first runs with no buffer to learn the needed length; that leaves
  // U_BUFFER_OVERFLOW_ERROR in status, which is why status is reset before the real call.
  u_strFromUTF8(nullptr, 0, &units, valid.data(), static_cast<int32_t>(valid.size()), &status);
  std::u16string wide(static_cast<size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units, nullptr, valid.data(), static_cast<int32_t>(valid.size()),
                &status);
  // Lower-casing can lengthen the text (İ becomes i and a combining dot).
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  // The empty locale selects root-locale rules, so the result does not depend on the process
  // locale.
  int32_t lower_units = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                     units, "", &status);
  // lower_units is the real length, which trims the spare room.
  lower.resize(static_cast<size_t>(lower_units));
  std::string out;
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, lower.data(), lower_units, &status);
  out.resize(static_cast<size_t>(bytes));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, nullptr, lower.data(), lower_units, &status);
  return out;
}

std::vector<std::string_view> split(std::string_view value, char separator) {
  // Pieces view into value, so its storage must outlive them. For example "a,,b," split at ","
  // gives "a", "", "b" and "".
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t at = value.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(value.substr(start));
      return pieces;
    }
    pieces.push_back(value.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string_view> split_at_lf(std::string_view value) { return split(value, '\n'); }

std::vector<std::string_view> lines(std::string_view value) {
  std::vector<std::string_view> result;
  size_t start = 0;
  // Stopping when start reaches the size keeps a final LF from adding an empty line.
  while (start < value.size()) {
    size_t lf = value.find('\n', start);
    size_t end = lf == std::string_view::npos ? value.size() : lf;
    std::string_view line = value.substr(start, end - start);
    // A CR goes only when an LF follows: "a\r\nb" gives "a" and "b", but a CR ending the text
    // stays.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    result.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return result;
}

std::vector<std::string_view> split_white_space(std::string_view value) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  // npos while outside a piece; invalid bytes decode as U+FFFD, which is not white space, so they
  // stay inside pieces.
  size_t piece_start = std::string_view::npos;
  while (pos < value.size()) {
    size_t start = pos;
    bool space = is_white_space(decode_utf8(value, pos));
    if (space && piece_start != std::string_view::npos) {
      pieces.push_back(value.substr(piece_start, start - piece_start));
      piece_start = std::string_view::npos;
    } else if (!space && piece_start == std::string_view::npos) {
      piece_start = start;
    }
  }
  if (piece_start != std::string_view::npos) pieces.push_back(value.substr(piece_start));
  return pieces;
}

std::optional<uint64_t> parse_unsigned(std::string_view word) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  // A lone "+" is empty here and rejected, like the empty word.
  if (word.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // value*10+digit fits exactly when value is at most (UINT64_MAX-digit)/10. For
    // "18446744073709551616" the last step has value 1844674407370955161 and digit 6 against a
    // bound of 1844674407370955160, so it is rejected.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string os_error(int errnum) {
  char buf[256];
  // This is the GNU strerror_r, which returns a pointer that may be buf or a static string, so
  // that pointer is used and not buf.
  const char* description = strerror_r(errnum, buf, sizeof buf);
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace text
