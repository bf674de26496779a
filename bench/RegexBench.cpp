// TRegex.ReplaceMatches over 100,000 names with one expression: compiling once (with JIT)
// against compiling for every name, measured in the same run.
#include "util/Regex.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* Expression = "(\\d+)_([a-z]+)";
constexpr const char* Template = "$2-\\U$1";

// Builds 100,000 names, e.g. i = 42 gives "IMG_00042_holiday 0.jpg" (42 % 7 = 0), so each name has
// exactly one run of digits, an underscore and lowercase letters that the expression can match.
std::vector<std::string> Names()
{
  std::vector<std::string> names;
  char buf[64];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(buf, sizeof buf, "IMG_%05d_holiday %d.jpg", i, i % 7);
    names.emplace_back(buf);
  }
  return names;
}

double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

double CompileOnce(const std::vector<std::string>& Names, size_t& Bytes)
{
  auto start = std::chrono::steady_clock::now();
  TRegex re(Expression);
  re.SetUseJit(true);
  // Bytes sums the result sizes so the replacements cannot be optimized away; CompilePerName adds
  // to the same counter.
  for (const std::string& n : Names) Bytes += re.ReplaceMatches(n, Template, true, 0).size();
  return Seconds(start);
}

double CompilePerName(const std::vector<std::string>& Names, size_t& Bytes)
{
  auto start = std::chrono::steady_clock::now();
  for (const std::string& n : Names) {
    // A new expression for every name, without SetUseJit, is the reference cost.
    TRegex re(Expression);
    Bytes += re.ReplaceMatches(n, Template, true, 0).size();
  }
  return Seconds(start);
}

void BM_ReplaceMatchesCompileOnce(benchmark::State& State)
{
  const std::vector<std::string> names = Names();
  size_t bytes = 0;
  double once = 0, perName = 0;
  for (auto _ : State) {
    // Only the compile-once time becomes the iteration time; the per-name time goes only into the
    // counters.
    double o = CompileOnce(names, bytes);
    perName += CompilePerName(names, bytes);
    once += o;
    State.SetIterationTime(o);
  }
  benchmark::DoNotOptimize(bytes);
  State.counters["per_name_ms"] = perName / static_cast<double>(State.iterations()) * 1000;
  // E.g. 2.0 s per name against 0.4 s once, summed over all iterations, gives 5.
  State.counters["ratio_per_name_to_once"] = perName / once;
}
BENCHMARK(BM_ReplaceMatchesCompileOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
