/*
 * Starts the command-line tool. run_program hands the words after the program name to main::main,
 * which rejects words that are not UTF-8 and sends test, lint and verify-matrix to their parse and
 * run functions. Any other first word makes the words one assertion, checked against standard
 * input. Every path ends in std::exit: 0 for a pass, help or version, 1 for a failed assertion, 2
 * for a usage error, and subcommands use whatever their parse or run returns.
 */
#include "main.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>

#include "assertion/assertion_check.h"
#include "assertion/assertion_input.h"
#include "assertion/assertion_words.h"
#include "entry.h"
#include "lint/lint.h"
#include "runner/runner.h"
#include "text.h"
#include "matrix/verify_matrix.h"

namespace main {
namespace {

constexpr std::string_view HELP_TEXT =
    "quorvalin - Assert stdin output matches expected value or run Markdown docs.\n"
    "\n"
    "Usage:\n"
    "    command | quorvalin [not] [like] [-i|--ignore-case] [-q|--quiet] [--] EXPECTED\n"
    "    quorvalin test [OPTIONS] [PATHS...]\n"
    "    quorvalin verify-matrix [OPTIONS] DESIGN --repo-root ROOT\n"
    "    quorvalin lint [OPTIONS] SPEC\n"
    "\n"
    "Options:\n"
    "    -i, --ignore-case    Case-insensitive comparison\n"
    "    -q, --quiet          Suppress mismatch output\n"
    "    -h, --help           Show this help\n"
    "    --version            Show version\n"
    "\n"
    "Commands:\n"
    "    test                 Run code blocks in markdown files as tests\n"
    "    verify-matrix        Verify proof-matrix file references resolve inside a repo\n"
    "    lint                 Lint markdown spec assertions without executing them\n"
    "\n";

constexpr std::string_view VERSION_LINE = "quorvalin 0.1.0\n";

// Loops because write may accept only part of the bytes; EINTR is retried and any other failure,
// including a closed pipe now that SIGPIPE is ignored, drops the rest.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

[[noreturn]] void exit_with_line(int fd, std::string_view message, int status) {
  std::string line(message);
  line += '\n';
  write_all(fd, line);
  std::exit(status);
}

[[noreturn]] void usage_error(std::string_view message) {
  exit_with_line(STDERR_FILENO, "Error: " + std::string(message), 2);
}

// An int means the parser already finished, for example 0 after printing help, and becomes the
// exit status; otherwise the command's run result does.
template <typename Args>
[[noreturn]] void dispatch(ParsedArgs<Args> parsed, int (*run)(const Args&)) {
  if (auto* status = std::get_if<int>(&parsed)) std::exit(*status);
  std::exit(run(std::get<Args>(parsed)));
}

// Words come from the operating system as bytes; everything after this
// point treats them as UTF-8 text.
void reject_invalid_words(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // usage_error exits, so the first invalid word ends the process with status 2.
    if (!text::is_valid_utf8(word)) usage_error("invalid UTF-8 in argument: " + text::quoted(word));
  }
}

// A failed stdin read is a usage error with status 2; quiet only drops the mismatch message and
// keeps status 1.
[[noreturn]] void run_assertion(assertion::Assertion settings) {
  auto input = assertion::read_all_text(STDIN_FILENO);
  if (!input) usage_error("failed to read stdin: " + input.error());
  assertion::Verdict verdict = assertion::check(std::move(*input), settings);
  if (verdict.passed) std::exit(0);
  if (settings.quiet) std::exit(1);
  exit_with_line(STDERR_FILENO, verdict.message, 1);
}

}  // namespace

void main(const std::vector<std::string>& words) {
  // A reader that went away makes writes fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  reject_invalid_words(words);
  if (words.empty()) usage_error("expected value required");
  std::vector<std::string> rest(words.begin() + 1, words.end());
  // dispatch never returns, so at most one command runs. Any other first word, including a
  // misspelled command, falls through, and the whole list, first word included, is read as an
  // assertion.
  if (words[0] == "test") dispatch(runner::parse_test_args(rest), runner::run);
  if (words[0] == "lint") dispatch(lint::parse_args(rest), lint::run);
  if (words[0] == "verify-matrix") dispatch(verify_matrix::parse_args(rest), verify_matrix::run);

  assertion::WordsResult read = assertion::read_words(words);
  if (auto* request = std::get_if<assertion::Request>(&read)) {
    write_all(STDOUT_FILENO, *request == assertion::Request::Help ? HELP_TEXT : VERSION_LINE);
    std::exit(0);
  }
  if (auto* error = std::get_if<assertion::UsageError>(&read)) usage_error(error->message);
  run_assertion(std::move(std::get<assertion::Assertion>(read)));
}

}  // namespace main

void run_program(int argc, char** argv) {
  main::main(std::vector<std::string>(argv + 1, argv + argc));
}
