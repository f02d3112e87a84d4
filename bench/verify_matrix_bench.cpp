// verify-matrix over generated design documents of growing size, checked
// against a small repository tree: time should grow linearly with the
// number of references (compare the 10,000 run with the 1,000 baseline).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "matrix/verify_matrix.h"

namespace fs = std::filesystem;

namespace {

std::string g_base;  // temporary directory of this run

// Two references per row: an existing source file and a missing document,
// with prose, a rejected span and an escaping reference mixed in.
std::string design_for(int references) {
  std::string path = g_base + "/design-" + std::to_string(references) + ".md";
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "# Matrix\n\n| requirement | code | proof |\n|---|---|---|\n";
  for (int i = 0; i < references / 2; ++i) {
    out << "| R" << i << " `npm test` | `src/mod" << i % 50 << "/file" << i % 7 << ".rs` | ";
    if (i % 10 == 0) {
      out << "`../outside" << i << ".md` |\n";
    } else {
      out << "`docs/proof" << i << ".md` |\n";
    }
    if (i % 4 == 0) out << "Some prose between the rows, with `inline` code.\n";
  }
  return path;
}

void BM_VerifyMatrix(benchmark::State& state) {
  int references = static_cast<int>(state.range(0));
  std::string design = design_for(references);
  std::string root = g_base + "/repo";
  for (auto _ : state) {
    auto report = verify_matrix::verify_matrix(design, root);
    if (!report) state.SkipWithError(report.error().c_str());
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * references);
}
BENCHMARK(BM_VerifyMatrix)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

bool make_tree() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvalin-vm-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  g_base = fs::canonical(pattern).string();
  for (int m = 0; m < 50; ++m) {
    std::string dir = g_base + "/repo/src/mod" + std::to_string(m);
    fs::create_directories(dir);
    for (int f = 0; f < 7; ++f) std::ofstream(dir + "/file" + std::to_string(f) + ".rs") << "x";
  }
  fs::create_directories(g_base + "/repo/docs");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!make_tree()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_base, ignored);
  return 0;
}
