// Parsing time of generated test documents of 1 MB and 10 MB, in two shapes:
// "dense" has a test block or table every few lines, "prose" reads like a
// real design document, paragraphs between the blocks. The parser is linear,
// so each 10 MB row should take about ten times its 1 MB row of the same run
// (bytes_per_second level). Only parsing is timed: the dense result is about
// five times the input in memory, and freeing it is left out of the figure.
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "parser.h"

namespace {

// Dense: headings, a line of prose, a table with rows, a test block, a block
// that is not a test and holds a shorter fence, a console transcript.
std::string dense_section(size_t n) {
  std::string id = std::to_string(n);
  return "# Chapter " + id + "\n\n## Case " + id + " ##\n\nSome prose | with a pipe.\n\n"
         "| name | str:code | value |\n|:-----|:----:|------:|\n"
         "| a" + id + " | 007 | 1.5 |\n| b | x | -3 |\n| c | y | None |\n\n"
         "```bash id=case" + id + " expect=\"two words\" timeout=5 # comment\n"
         "echo hello | quorvalin hello\n  # not a heading\n| not | a table |\n```\n\n"
         "````python\n```bash\nprint(1)\n```\n````\n\n"
         "### Deeper " + id + "\n```console quorvalin\n$ echo x\nx\n```\n";
}

// Prose: a heading, paragraphs, a test block, and a table every fourth time.
std::string prose_section(size_t n) {
  std::string id = std::to_string(n);
  std::string paragraph =
      "The command reads the document, runs each example and compares what it\n"
      "prints with the text that follows; a row of the table below becomes one\n"
      "case, and `{{name}}` in the script stands for that row's cell.\n\n";
  std::string out = "## Behaviour " + id + "\n\n" + paragraph + paragraph + paragraph;
  if (n % 4 == 0) out += "| name | value |\n|------|------:|\n| a | 1 |\n| b | 2 |\n\n";
  out += "```bash id=example" + id + "\nprintf '%s\\n' hello |\n  quorvalin hello\n```\n\n";
  return out + paragraph + paragraph;
}

std::string document(size_t bytes, bool dense) {
  std::string doc;
  doc.reserve(bytes + 4096);
  for (size_t n = 0; doc.size() < bytes; ++n) doc += dense ? dense_section(n) : prose_section(n);
  return doc;
}

void BM_ParseMarkdown(benchmark::State& state) {
  const std::string doc = document(static_cast<size_t>(state.range(0)) << 20, state.range(1));
  size_t blocks = 0;
  for (auto _ : state) {
    ParseResult result = parser::parse_markdown(doc);
    blocks = result.blocks.size();
    benchmark::DoNotOptimize(result);
    // Freeing the result is the caller's cost, and glibc's consolidation of
    // many small chunks would otherwise dominate the larger documents.
    state.PauseTiming();
    { ParseResult discard = std::move(result); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
}

// Arguments: size in MB, dense (1) or prose (0).
BENCHMARK(BM_ParseMarkdown)
    ->ArgNames({"mb", "dense"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
