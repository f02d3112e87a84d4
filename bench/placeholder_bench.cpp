// Placeholder substitution is one left-to-right pass, so its time grows with
// the text: a 10 MB text with 100,000 row-column placeholders against a 1 MB
// text with 10,000 of the same kind, measured interleaved in one run so both
// see the same machine load. The "ratio" counter is the 10 MB time over the
// 1 MB time; linear means about 10, and it should stay at most 11. Row
// columns start no process, so only the scan and the lookups are timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "context/context.h"
#include "fixture.h"
#include "runner/named_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

// `count` chunks of 100 bytes, each holding one placeholder of a column.
std::string text_with(size_t count) {
  const char* chunks[] = {
      "echo 'the user {{ name }} logs in and sees the dashboard with widgets' > out.log\n",
      "test \"$(cat out.log)\" = \"expected {{zip code}} value, and }} stays\" || exit 1\n",
      "grep -c '{{ braces }}' out.log | quorvalin 1 # a cell that holds braces itself\n",
      "printf '%s\\n' {{n}} | quorvalin like '7' # a typed column of the table rows\n",
  };
  std::string text;
  text.reserve(count * 100);
  for (size_t i = 0; i < count; ++i) {
    std::string chunk = chunks[i % 4];
    chunk.resize(99, ' ');
    text += chunk;
    text += '\n';
  }
  return text;
}

void BM_SubstituteTenTimesTheText(benchmark::State& state) {
  // Row columns never reach the registry; one for a document at the root
  // of the file system reads no configuration and creates nothing.
  auto registry = ContextRegistry::create("/doc.md");
  if (!registry) std::abort();
  NamedRuns runs = NamedRuns::create({});
  TableRowData row = fixture::build_table_rows({"name", "Zip_Code", "braces", "n"},
                                               {{"Ada", "01234", "{{x}}", "007"}})
                         .second.at(0);
  std::string small = text_with(10'000);
  std::string large = text_with(100'000);
  auto substitute = [&](const std::string& text) {
    auto result = runs.substitute_with_row(text, &row, *registry, "/", 30);
    if (!result) std::abort();
    benchmark::DoNotOptimize(result->data());
  };

  Clock::duration large_time{}, small_time{};
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      substitute(small);
      auto t1 = Clock::now();
      substitute(large);
      auto t2 = Clock::now();
      small_time += t1 - t0;
      large_time += t2 - t1;
    }
  }
  state.counters["ratio"] =
      static_cast<double>(large_time.count()) / static_cast<double>(small_time.count());
}
BENCHMARK(BM_SubstituteTenTimesTheText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
