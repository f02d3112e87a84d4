// The exact comparison of assertion mode on large texts.
//
// With two file arguments (expected, actual) it runs the comparison once,
// as `quorvalin EXPECTED < ACTUAL` would, and writes the diff to standard
// output: bench/diff.sh times that against `diff -u`, since a text of
// 200,000 lines does not fit in one command-line word. Without arguments
// it is a Google Benchmark program over generated texts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "assertion/assertion_check.h"
#include "assertion/assertion_input.h"

namespace {

// 200,000 lines; `changes` of them, evenly scattered, differ in the actual text.
std::pair<std::string, std::string> generate_texts(int lines, int changes) {
  std::string expected;
  std::string actual;
  int every = lines / changes;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "record " + std::to_string(i) + " value " + std::to_string(i * 7919 % 100003);
    expected += line + "\n";
    if (i % every == every / 2) line += " changed";
    actual += line + "\n";
  }
  return {expected, actual};
}

void BM_ExactMismatch(benchmark::State& state) {
  auto [expected, actual] = generate_texts(200000, 100);
  assertion::Assertion assertion;
  assertion.expected = expected;
  for (auto _ : state) {
    assertion::Verdict verdict = assertion::check(actual, assertion);
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_ExactMismatch)->Unit(benchmark::kMillisecond);

int compare_files(const char* expected_path, const char* actual_path) {
  int expected_fd = open(expected_path, O_RDONLY);
  int actual_fd = open(actual_path, O_RDONLY);
  if (expected_fd < 0 || actual_fd < 0) {
    std::perror("open");
    return 2;
  }
  auto expected = assertion::read_all_text(expected_fd);
  auto actual = assertion::read_all_text(actual_fd);
  if (!expected || !actual) return 2;
  assertion::Assertion assertion;
  assertion.expected = std::move(*expected);
  assertion::Verdict verdict = assertion::check(std::move(*actual), assertion);
  std::fwrite(verdict.message.data(), 1, verdict.message.size(), stdout);
  return verdict.passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return compare_files(argv[1], argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
