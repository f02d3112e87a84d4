// What the context registry adds to each block and each document, measured
// against a baseline from the same run, interleaved so both see the same
// machine load. The "ratio" counter is ours over the baseline.
//
// - Block: resolve_scoped without a context, then run_bash of `true` in the
//   settings it gives, against run_bash of `true` with the bare process
//   environment.
// - Document: ContextRegistry::create for a document beside a small
//   quorvalin.toml, against reading that file whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "context/context.h"
#include "os/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A directory with a quorvalin.toml, removed afterwards.
class Fixture {
 public:
  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/context-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::ofstream(dir_ / "quorvalin.toml") << "path = [\"bin\", \"tools/bin\"]\n"
                                              "[env]\nA = \"1\"\nB = \"${A}-2\"\n"
                                              "[suite]\nsetup = \"true\"\n"
                                              "[contexts.db]\nsetup = [\"true\", \"true\"]\n"
                                              "teardown = \"true\"\nrequired_env = \"HOME\"\n";
  }
  ~Fixture() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

template <typename Ours, typename Base>
void ratio(benchmark::State& state, int runs, Ours ours, Base base) {
  Clock::duration ours_time{}, base_time{};
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      auto t0 = Clock::now();
      base();
      auto t1 = Clock::now();
      ours();
      auto t2 = Clock::now();
      base_time += t1 - t0;
      ours_time += t2 - t1;
    }
  }
  state.counters["ratio"] = static_cast<double>(ours_time.count()) / static_cast<double>(base_time.count());
}

void BM_BlockWithoutContext(benchmark::State& state) {
  Fixture fixture;
  auto registry = ContextRegistry::create(fixture.dir() / "doc.md");
  if (!registry) std::abort();
  context::EnvMap bare = context::process_env();
  ratio(
      state, 100,
      [&] {
        auto settings = registry->resolve_scoped(std::nullopt, fixture.dir(), std::nullopt);
        auto result = process::run_bash("true", settings->cwd, settings->env, 30);
        if (!result || result->exit_code != 0) std::abort();
      },
      [&] {
        auto result = process::run_bash("true", fixture.dir(), bare, 30);
        if (!result || result->exit_code != 0) std::abort();
      });
}
BENCHMARK(BM_BlockWithoutContext)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RegistryCreate(benchmark::State& state) {
  Fixture fixture;
  fs::path doc = fixture.dir() / "doc.md";
  fs::path config = fixture.dir() / "quorvalin.toml";
  ratio(
      state, 2000,
      [&] {
        auto registry = ContextRegistry::create(doc);
        if (!registry) std::abort();
        benchmark::DoNotOptimize(registry->config_kind);
      },
      [&] {
        auto text = context::read_text_file(config);
        if (!text) std::abort();
        benchmark::DoNotOptimize(text->size());
      });
}
BENCHMARK(BM_RegistryCreate)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
