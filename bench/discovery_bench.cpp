// File discovery of the test command over a generated tree, against a
// baseline in the same run: std::filesystem's recursive walk of the same
// tree, keeping the ".md" files and sorting them as plain text. The ratio
// of the two is the cost of following links (a stat per directory), the
// component order and the de-duplication; the walk and the sort are also
// timed alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/discovery.h"

namespace fs = std::filesystem;

namespace {

// 100 directories two levels deep, 40 files each, half of them Markdown;
// removed when the program ends.
class Tree {
 public:
  Tree() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/discovery-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (int d = 0; d < 100; ++d) {
      std::string dir = path_ + "/group" + std::to_string(d % 10) + "/doc" + std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < 40; ++f) {
        std::ofstream(dir + "/page" + std::to_string(f) + (f % 2 == 0 ? ".md" : ".txt")) << "x";
      }
    }
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& tree() {
  static Tree instance;
  return instance.path();
}

void BM_Collect(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> files = runner::collect({tree()});
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond);

// The walk alone, without the sort.
void BM_CollectOne(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> files;
    runner::collect_one(tree(), files);
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_CollectOne)->Unit(benchmark::kMillisecond);

// The sort alone, on the walk's list in listing order.
void BM_SortAndDedup(benchmark::State& state) {
  std::vector<std::string> walked;
  runner::collect_one(tree(), walked);
  for (auto _ : state) {
    std::vector<std::string> files = walked;
    runner::sort_and_dedup(files);
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_SortAndDedup)->Unit(benchmark::kMillisecond);

void BM_BaselineFilesystemWalk(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree())) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_BaselineFilesystemWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
