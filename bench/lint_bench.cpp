// Lint scan cost against document size, for documents without shell blocks
// (so bash never starts): 10x the lines should take about 10x the time.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "lint/lint.h"

namespace {

// A document of `lines` lines: prose, tables, piped assertions (some that
// the line rules flag) and fenced blocks in languages bash does not parse.
std::string make_document(int64_t lines) {
  static const char* const kPattern[] = {
      "## Section heading",
      "",
      "Some prose that explains the example below, long enough to be typical.",
      "| column a | column b |",
      "|---|---|",
      "| `value` | other |",
      "```console",
      "$ echo 'hello world' | quorvalin like 'hello world, with a long literal'",
      "$ cat out.json | quorvalin json '{\"a\": 1}'",
      "```",
      "```python",
      "print(\"x | quorvalin like 'ok'\")",
      "```",
      "Prose with a pipe | and no assertion in it at all.",
  };
  constexpr int64_t kCount = sizeof kPattern / sizeof kPattern[0];
  std::string doc;
  for (int64_t i = 0; i < lines; ++i) {
    doc += kPattern[i % kCount];
    doc += '\n';
  }
  return doc;
}

void BM_LintDocument(benchmark::State& state) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lint-bench-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) {
    state.SkipWithError("mkstemp failed");
    return;
  }
  std::string doc = make_document(state.range(0));
  bool written = write(fd, doc.data(), doc.size()) == static_cast<ssize_t>(doc.size());
  close(fd);
  if (!written) state.SkipWithError("write failed");
  for (auto _ : state) {
    auto report = lint::lint_spec_file(path, 10);
    benchmark::DoNotOptimize(report);
  }
  unlink(path.c_str());
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

BENCHMARK(BM_LintDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
