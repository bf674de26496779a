#pragma once
// What the metadata benchmarks share: a temporary folder of test files, a timed loop that
// reports files per second, reading every file through the reader factory, and outside
// programs run quietly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "metadata/MetaFileFactory.h"

struct TBenchFiles {
  std::string Dir;
  std::vector<std::string> Paths;
  std::string Args; // the quoted paths, for the outside programs

  // An empty folder below $TMPDIR (or /tmp) named after Name.
  static TBenchFiles InTempDir(const std::string& Name)
  {
    TBenchFiles f;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolv-" + Name + "-XXXXXX";
    if (!::mkdtemp(templ.data()))
      std::abort();
    f.Dir = templ;
    return f;
  }

  void Add(const std::string& Name, const std::string& Bytes)
  {
    Paths.push_back(Dir + "/" + Name);
    std::ofstream(Paths.back(), std::ios::binary) << Bytes;
    Args += " '" + Paths.back() + "'";
  }
};

inline std::string BenchByte(unsigned V) { return std::string(1, static_cast<char>(V)); }

// Runs Body once per iteration and stores the files read per second in Rate.
template <class TBody>
void MeasureFiles(benchmark::State& State, const TBenchFiles& Files, double& Rate, TBody&& Body)
{
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    Body();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  Rate = runs * static_cast<double>(Files.Paths.size()) / seconds;
  State.counters["files_per_s"] = Rate;
}

// Every file through its reader, asking for one key.
inline void ReadAllFiles(const TBenchFiles& Files, const char* Key)
{
  for (const std::string& path : Files.Paths) {
    std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(path);
    meta->LoadFromFile(path);
    benchmark::DoNotOptimize(meta->GetValue(Key));
  }
}

inline void RunQuiet(const std::string& Command)
{
  if (std::system((Command + " >/dev/null 2>&1").c_str()) < 0)
    std::abort();
}
