// Small text helpers shared by every module: the quoted form of values in
// messages, Unicode trimming and lower-casing, UTF-8 checks, line splitting
// the system error text and unsigned decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The value between double quotes with backslash escapes: \" \\ \n \r \t \0,
// and \u{h} for every other character that is not printable (control,
// format, private-use, surrogate, unassigned, line and paragraph separators,
// spaces other than U+0020, grapheme-extending marks). Invalid UTF-8 bytes
// are shown as U+FFFD.
std::string quoted(std::string_view value);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// Leading and trailing Unicode White_Space removed.
std::string_view trim(std::string_view value);
std::string_view trim_start(std::string_view value);
std::string_view trim_end(std::string_view value);

// The full Unicode lower-case mapping (ICU, locale independent). ASCII text
// takes a fast path.
std::string to_lower(std::string_view value);

// ASCII-only lower-casing, for the places that ask for exactly that.
std::string to_lower_ascii(std::string_view value);

bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8, each maximal invalid sequence replaced by
// U+FFFD (the same rule as the WHATWG decoder).
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t c);

// Decodes one code point at `pos` and advances `pos` past it. An invalid
// sequence yields U+FFFD and advances past its maximal invalid prefix.
char32_t decode_utf8(std::string_view bytes, size_t& pos);

// The pieces between the separators, empty ones kept: a final separator
// yields a last empty piece, and the empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view value, char separator);

// The text split at LF: a CR before an LF stays, and a final LF yields a
// last empty piece. The empty text gives one empty piece.
std::vector<std::string_view> split_at_lf(std::string_view value);

// The lines of a text: one CR before each LF dropped and no empty piece
// after a final LF. The empty text has no lines.
std::vector<std::string_view> lines(std::string_view value);

// The pieces between runs of Unicode White_Space, empty pieces dropped.
std::vector<std::string_view> split_white_space(std::string_view value);

// An unsigned decimal: an optional "+" and one or more ASCII digits, nothing
// else, within 64 bits.
std::optional<uint64_t> parse_unsigned(std::string_view word);

// "description (os error N)" for an errno value.
std::string os_error(int errnum);

// Message for a file read as text that is not valid UTF-8.
inline constexpr std::string_view INVALID_UTF8 = "stream did not contain valid UTF-8";

}  // namespace text
