/*
 * Writes lines and "Error: " messages to stdio streams, and writes whole reports to standard
 * output, returning a system error text when the write or flush fails.
 */
#include "output.h"

#include <cerrno>

#include "text.h"

namespace output {

void print_line(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
}

int print_error(std::string_view message) {
  print_line(stderr, "Error: " + std::string(message));
  return 2;
}

std::string write_stdout(std::string_view content) {
  // errno is cleared so that a failure that leaves it unset is reported as EIO.
  errno = 0;
  size_t written = std::fwrite(content.data(), 1, content.size(), stdout);
  if (std::fflush(stdout) == 0 && written == content.size()) return "";
  return text::os_error(errno != 0 ? errno : EIO);
}

}  // namespace output
