// The lint scan: reads one document, applies the line rules to every line,
// finds its fenced blocks and has bash parse the shell ones. Findings are
// collected into the lint report, a JSON object:
//   {"finding_count": N, "findings": [{"line", "message", "rule", "text"}...],
//    "spec": PATH, "status": "pass" | "fail"}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "json.h"

namespace lint {

// RE2's \s and \b are ASCII-only, so the patterns spell out the Unicode
// White_Space class and, after "json", the word boundary as "end of text or
// a character that is not a word character" (letters, the Alphabetic symbols,
// marks, decimal digits, connector punctuation and the two joiners). The
// match only ever answers "is there one", so consuming that character is
// harmless.
#define LINT_WS_ "[\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"
#define LINT_WORD_                                                                    \
  "\\pL\\p{Nl}\\pM\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}\\x{24B6}-\\x{24E9}\\x{1F130}-\\x{1F149}" \
  "\\x{1F150}-\\x{1F169}\\x{1F170}-\\x{1F189}"

// A pipe into `quorvalin json`.
inline constexpr std::string_view QUORVALIN_JSON_RE =
    "\\|" LINT_WS_ "*quorvalin" LINT_WS_ "+json(?:$|[^" LINT_WORD_ "])";
// A fence opening line; the rest of the line is the info string.
inline constexpr std::string_view FENCE_RE = "^```(?P<info>.*)$";
// A pipe into `quorvalin like` with a quoted literal: group 2 is the inside
// of a double-quoted one, group 3 of a single-quoted one.
inline constexpr std::string_view SHORT_LIKE_RE =
    "\\|" LINT_WS_ "*quorvalin" LINT_WS_ "+like" LINT_WS_ "+(\"([^\"]*)\"|'([^']*)')";

#undef LINT_WS_
#undef LINT_WORD_

// One closed fenced block of the document.
struct ShellBlock {
  std::string language;  // first word of the info string, lower-cased
  std::string code;      // the lines between the fences joined with LF
  uint64_t line = 0;     // number of the first code line
};

// Pass 1 on one line: appends its "invalid-quorvalin-mode" and
// "short-like-pattern" findings, in that order.
void check_line(std::string_view line, uint64_t number, uint64_t min_like_len,
                json::Value& findings);

// Pass 2: the closed backtick-fenced blocks in document order.
std::vector<ShellBlock> scan_blocks(const std::vector<std::string_view>& lines);

// Whether bash is asked to parse a block of this language.
bool is_shell_language(std::string_view language);

// The whole scan of the document at `path`: the report, or the error text
// when the document cannot be read or a block cannot be handed to bash.
util::Expected<json::Value> lint_spec_file(const std::string& path, uint64_t min_like_len);

}  // namespace lint
