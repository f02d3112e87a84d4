// Removes the differences between terminal output and the text written in a
// document that a reader does not see: CR LF and CR line endings, colour and
// cursor escape sequences, and blank space around the whole text.
#pragma once

#include <string>
#include <string_view>

// Each flag switches one step of `normalizer::normalize`; the steps always
// run in the order of the fields.
struct NormalizeOptions {
  bool normalize_newlines = false;  // CR LF, then every other CR, become LF
  bool strip_ansi = false;          // escape sequences removed
  bool trim = false;                // Unicode White_Space removed at both ends

  static constexpr NormalizeOptions all() { return {true, true, true}; }
};

namespace normalizer {

// Control sequences (ESC [ digits and ";" then a letter) and operating-system
// commands (ESC ] up to the next BEL, line breaks included).
inline constexpr std::string_view ANSI_ESCAPE_PATTERN =
    "\\x1b\\[[0-9;]*[a-zA-Z]|\\x1b\\][^\\x07]*\\x07";

// Takes the text by value so that callers holding large inputs can move them
// in: every step works in place, and a step with nothing to change costs
// only a scan.
std::string normalize(std::string text, NormalizeOptions options);

// The text with every match of ANSI_ESCAPE_PATTERN removed.
std::string strip_ansi(std::string_view text);

}  // namespace normalizer
