// Natural sort of 100,000 camera-style names against std::sort with plain byte comparison on
// the same names. Goal: the natural sort within 3 times the byte sort.
#include "util/TextUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CameraNames()
{
  static const char* const words[] = {"beach", "Holiday", "sunset", "family", "IMG", "party", "Berg", "lake"};
  std::mt19937 random(20240507);
  std::vector<std::string> names;
  names.reserve(100000);
  char buf[64];
  for (int i = 0; i < 100000; ++i) {
    const unsigned n = random() % 100000;
    switch (i % 5) {
    case 0: std::snprintf(buf, sizeof buf, "IMG_%04u.JPG", n % 10000); break;
    case 1: std::snprintf(buf, sizeof buf, "DSC%05u.jpg", n); break;
    case 2: std::snprintf(buf, sizeof buf, "%s %u (%u).jpg", words[n % 8], n % 300, n % 7); break;
    case 3: std::snprintf(buf, sizeof buf, "%s-%s.png", words[n % 8], words[(n / 8) % 8]); break;
    default: std::snprintf(buf, sizeof buf, "PXL_2024%04u_%06u.mp4", n % 1231, n); break;
    }
    names.emplace_back(buf);
  }
  return names;
}

const std::vector<std::string>& Names()
{
  static const std::vector<std::string> names = CameraNames();
  return names;
}

void BM_ByteSort(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = Names();
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_ByteSort)->Unit(benchmark::kMillisecond);

// stable_sort: the natural order is not a strict weak ordering for every set of names.
void BM_NaturalSort(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = Names();
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(),
                     [](const std::string& a, const std::string& b) { return NaturalCompare(a, b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration, to print the ratio at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override
  {
    for (const Run& r : Runs)
      if (r.run_type == Run::RT_Iteration) Times[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    ConsoleReporter::ReportRuns(Runs);
  }
  struct TTimes {
    double Real, Cpu;
  };
  std::map<std::string, TTimes> Times;
};

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto byte = reporter.Times.find("BM_ByteSort"), natural = reporter.Times.find("BM_NaturalSort");
  // CPU time is the steadier figure on a machine that other work shares.
  if (byte != reporter.Times.end() && natural != reporter.Times.end() && byte->second.Real > 0 && byte->second.Cpu > 0)
    std::printf("natural sort / byte sort: %.2f by CPU time, %.2f by wall time (goal: 3.00 or less)\n",
                natural->second.Cpu / byte->second.Cpu, natural->second.Real / byte->second.Real);
  benchmark::Shutdown();
  return 0;
}
