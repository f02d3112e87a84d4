// The comparison core on large inputs, each next to a baseline measured in
// the same run: generate_diff against `diff -u` on the same texts, the like
// and regex searches against grep and a bare memmem, and the normaliser
// against a plain copy of its input.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "comparator.h"
#include "normalizer.h"

namespace {

// 200,000 lines; 100 of them, evenly scattered, differ in the actual text.
std::pair<std::string, std::string> diff_texts() {
  // Both texts grow in lockstep, so line i is identical in each except where a suffix is added; i
  // * 7919 peaks at 200000 * 7919 = 1,583,800,000, which still fits in an int.
  std::string expected, actual;
  for (int i = 1; i <= 200000; ++i) {
    std::string line = "record " + std::to_string(i) + " value " + std::to_string(i * 7919 % 100003);
    expected += line + "\n";
    // The condition holds for i = 1000, 3000, …, 199000: exactly 100 changed lines, 2000 apart.
    if (i % 2000 == 1000) line += " changed";
    actual += line + "\n";
  }
  return {expected, actual};
}

// About 100 MB of build-log lines with the needle on the last one.
std::string large_text() {
  std::string text;
  // 101 << 20 is 105,906,176 bytes, more than the 100,000,000 bound plus one overshooting line and
  // the final needle, so the text is never reallocated while it grows.
  text.reserve(101 << 20);
  char line[128];
  for (int i = 0; text.size() < 100'000'000; ++i) {
    int n = std::snprintf(line, sizeof line,
                          "%08d build step finished without warnings; elapsed %d ms, cache %s\n", i,
                          i % 977, i % 3 ? "hit" : "miss");
    text.append(line, static_cast<size_t>(n));
  }
  // The needle goes on a final line with no newline after it, so every search must scan the whole
  // text before it matches.
  text += "final: NEEDLE 4242 found";
  return text;
}

// Files for the external baselines, removed when the program ends.
class Scratch {
 public:
  // mkdtemp fills in the XXXXXX inside pattern's own buffer, and dir_ takes the completed name.
  Scratch() {
    std::string pattern = std::filesystem::temp_directory_path() / "compare-bench-XXXXXX";
    dir_ = mkdtemp(pattern.data());
  }
  // The only instance is a function-local static, so this runs at program exit and removes every
  // file that write created.
  ~Scratch() { std::filesystem::remove_all(dir_); }

  // The stream opens with truncation and is a temporary that closes at the end of the statement,
  // so the file is complete before the path is handed to a shell; both grep benchmarks rewrite the
  // same "large.txt".
  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

 private:
  std::string dir_;
};

// The directory is created on first call, so it exists only when a shell baseline runs.
Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// Generated once on first use and shared; each benchmark calls this before its timed loop, so
// generation is never timed.
const std::pair<std::string, std::string>& diff_inputs() {
  static const auto texts = diff_texts();
  return texts;
}

const std::string& large_input() {
  static const std::string text = large_text();
  return text;
}

// Every iteration starts a shell and the tool, so the baseline includes both start-ups and file
// reading, unlike the in-process searches.
void run_shell(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    int status = std::system(command.c_str());
    benchmark::DoNotOptimize(status);
  }
}

void BM_GenerateDiff(benchmark::State& state) {
  const auto& [expected, actual] = diff_inputs();
  // Arguments go actual first, then expected; the diff -u baseline gets expected as the old file.
  for (auto _ : state) benchmark::DoNotOptimize(comparator::generate_diff(actual, expected));
}
BENCHMARK(BM_GenerateDiff)->Unit(benchmark::kMillisecond);

void BM_DiffUBaseline(benchmark::State& state) {
  const auto& [expected, actual] = diff_inputs();
  std::string old_path = scratch().write("expected.txt", expected);
  std::string new_path = scratch().write("actual.txt", actual);
  run_shell(state, "diff -u " + old_path + " " + new_path + " >/dev/null");
}
BENCHMARK(BM_DiffUBaseline)->Unit(benchmark::kMillisecond);

void BM_Contains(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state) benchmark::DoNotOptimize(comparator::contains(text, "NEEDLE 4242").matched);
  // The whole text counts per iteration because the needle lies at its end.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Contains)->Unit(benchmark::kMillisecond);

void BM_ContainsIgnoreCase(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        comparator::compare(text, "needle 4242", CompareMode::Like, false, true).matched);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContainsIgnoreCase)->Unit(benchmark::kMillisecond);

void BM_MemmemBaseline(benchmark::State& state) {
  const std::string& text = large_input();
  // 11 is the length of "NEEDLE 4242".
  for (auto _ : state) benchmark::DoNotOptimize(memmem(text.data(), text.size(), "NEEDLE 4242", 11));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemmemBaseline)->Unit(benchmark::kMillisecond);

// grep reads the file from the page cache; the time includes its start-up.
void BM_GrepFixedBaseline(benchmark::State& state) {
  std::string path = scratch().write("large.txt", large_input());
  // -q stops at the first match, which is on the last line, so grep still reads the whole file.
  run_shell(state, "grep -F -q 'NEEDLE 4242' " + path);
}
BENCHMARK(BM_GrepFixedBaseline)->Unit(benchmark::kMillisecond);

void BM_RegexMatch(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state)
    benchmark::DoNotOptimize(comparator::regex_match(text, "NEE+DLE [0-9]+", false).matched);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexMatch)->Unit(benchmark::kMillisecond);

void BM_GrepRegexBaseline(benchmark::State& state) {
  std::string path = scratch().write("large.txt", large_input());
  run_shell(state, "grep -E -q 'NEE+DLE [0-9]+' " + path);
}
BENCHMARK(BM_GrepRegexBaseline)->Unit(benchmark::kMillisecond);

void BM_ContainsLines(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        comparator::analyze_contains_lines(text, "NEEDLE 4242\ncache miss", false).total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContainsLines)->Unit(benchmark::kMillisecond);

void BM_Ellipsis(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        comparator::compare_ellipsis(text, "00000000 build step\n...\nNEEDLE 4242", false).matched);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Ellipsis)->Unit(benchmark::kMillisecond);

// With ignore-case every output line is collapsed and lower-cased on the
// way to the last literal.
void BM_EllipsisIgnoreCase(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        comparator::compare_ellipsis(text, "00000000 BUILD step\n...\nneedle 4242", true).matched);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EllipsisIgnoreCase)->Unit(benchmark::kMillisecond);

void BM_Normalize(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state) {
    // The copy sits inside the timed loop, so this figure includes one copy; BM_CopyBaseline times
    // that copy alone.
    std::string copy = text;
    benchmark::DoNotOptimize(normalizer::normalize(std::move(copy), NormalizeOptions::all()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);

void BM_CopyBaseline(benchmark::State& state) {
  const std::string& text = large_input();
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
