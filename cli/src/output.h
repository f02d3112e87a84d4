// Writing of the document checks' texts: lines on a stream, "Error: "
// messages, and whole reports whose loss must not go unnoticed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace output {

// The text followed by one LF.
void print_line(std::FILE* stream, std::string_view line);

// "Error: " and the message as a line on standard error; returns 2, the
// status of a usage error or an unusable input.
int print_error(std::string_view message);

// Writes the whole text to standard output and flushes it. On failure
// returns the system error text ("... (os error N)"), else the empty text.
std::string write_stdout(std::string_view content);

}  // namespace output
