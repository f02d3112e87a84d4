#include "main.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "lint.h"
#include "runner.h"
#include "verify_matrix.h"

namespace main {
namespace {

template <typename Args>
[[noreturn]] void dispatch(ParsedArgs<Args> parsed, int (*run)(const Args&)) {
  if (auto* status = std::get_if<int>(&parsed)) std::exit(*status);
  std::exit(run(std::get<Args>(parsed)));
}

}  // namespace

void main(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::fputs("Error: expected value required\n", stderr);
    std::exit(2);
  }
  std::vector<std::string> rest(words.begin() + 1, words.end());
  if (words[0] == "test") dispatch(runner::parse_test_args(rest), runner::run);
  if (words[0] == "lint") dispatch(lint::parse_args(rest), lint::run);
  if (words[0] == "verify-matrix") dispatch(verify_matrix::parse_args(rest), verify_matrix::run);
  // Assertion mode comes here.
  std::exit(2);
}

}  // namespace main
