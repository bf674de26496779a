// Previews of the search methods over 100,000 names: List replace with 10,000 plain-text
// pairs (the indexed search) against applying every line to every name, and Replace with a
// regular expression (compiled once per run) against compiling it for every name. The slow
// references run on a sample of the names and are scaled up; both sides are measured in the
// same run.
#include "engine/items/RenInfo.h"
#include "engine/methods/MethodListReplace.h"
#include "engine/methods/MethodReplace.h"
#include "util/Regex.h"
#include "util/TextUtils.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int NameCount = 100000;
constexpr int PairCount = 10000;
constexpr int SampleCount = 1000; // names the slow references run on

double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// The length lies between Min and Max inclusive, e.g. 4 to 16 gives 13 possible lengths; with Min
// 0 the word can be empty. The sizeof minus one leaves out the terminating character, so only the
// 63 listed characters are drawn.
std::string RandomWord(std::mt19937& Random, size_t Min, size_t Max)
{
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  std::string word(Min + Random() % (Max - Min + 1), ' ');
  for (char& c : word) c = letters[Random() % (sizeof letters - 1)];
  return word;
}

// Owned keeps the items alive while List hands raw pointers to Execute, so Owned must outlive
// every use of List.
struct TItems {
  std::vector<std::unique_ptr<TRenInfo>> Owned;
  TRenInfoList List;
  explicit TItems(const std::vector<std::string>& Names)
  {
    for (const std::string& name : Names) {
      Owned.push_back(std::make_unique<TRenInfo>("/bench/" + name, true));
      Owned.back()->NewName = name;
      List.push_back(Owned.back().get());
    }
  }
  // Execute writes NewName, so each timed run first restores it from Name and Extension rather
  // than starting from the previous run's output.
  void Reset()
  {
    for (auto& item : Owned) item->NewName = item->Name + item->Extension;
  }
};

std::vector<std::string> Names(std::mt19937& Random)
{
  std::vector<std::string> names;
  // E.g. i = 17 gives "IMG_17_" followed by a random word of 4 to 16 characters and ".jpg".
  for (int i = 0; i < NameCount; ++i) names.push_back("IMG_" + std::to_string(i) + "_" + RandomWord(Random, 4, 16) + ".jpg");
  return names;
}

void BM_ListReplaceIndexedAgainstEveryLine(benchmark::State& State)
{
  // A fixed seed makes the names and the pairs the same in every run.
  std::mt19937 random(7);
  TItems items(Names(random));
  TBatchMethodListReplace method;
  for (int k = 0; k < PairCount; ++k) {
    method.SearchList.push_back(RandomWord(random, 3, 8));
    method.ReplaceList.push_back(RandomWord(random, 0, 5));
  }
  // A few lines every name meets, with a chain among them.
  method.SearchList.insert(method.SearchList.begin(), {"IMG_", "Photo"});
  // Inserting both pairs at the front keeps SearchList and ReplaceList aligned by index; applied
  // in order, "IMG_" becomes "Photo" and then "Picture".
  method.ReplaceList.insert(method.ReplaceList.begin(), {"Photo", "Picture"});
  double indexed = 0, everyLine = 0;
  size_t bytes = 0;
  for (auto _ : State) {
    items.Reset();
    auto start = std::chrono::steady_clock::now();
    method.Execute(items.List, true);
    const double seconds = Seconds(start);
    indexed += seconds;
    State.SetIterationTime(seconds);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < SampleCount; ++i) {
      // The reference applies every line, in list order, to each of the first 1,000 names, with no
      // index.
      std::string part = items.Owned[static_cast<size_t>(i)]->Name;
      for (size_t k = 0; k < method.SearchList.size(); ++k)
        part = ReplaceText(part, method.SearchList[k], method.ReplaceList[k], false, 0);
      bytes += part.size();
    }
    // NameCount / SampleCount is 100 in integer division, so the time for 1,000 names stands for
    // all 100,000.
    everyLine += Seconds(start) * (NameCount / SampleCount);
  }
  benchmark::DoNotOptimize(bytes);
  const double n = static_cast<double>(State.iterations());
  State.counters["preview_ms"] = indexed / n * 1000;
  State.counters["every_line_ms"] = everyLine / n * 1000;
  // Both sums cover the same iterations, so the ratio compares like with like.
  State.counters["ratio_every_line_to_indexed"] = everyLine / indexed;
}
BENCHMARK(BM_ListReplaceIndexedAgainstEveryLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceByExpressionCompiledOnce(benchmark::State& State)
{
  std::mt19937 random(11);
  TItems items(Names(random));
  TBatchMethodReplace method;
  method.RegularExpressions = true;
  // [a-z]+ needs a lowercase letter right after the underscore, so only names whose random word
  // starts with one match.
  method.Replace = "IMG_(\\d+)_([a-z]+)";
  method.ReplaceWith = "\\2-\\1";
  double once = 0, perName = 0;
  size_t bytes = 0;
  for (auto _ : State) {
    items.Reset();
    auto start = std::chrono::steady_clock::now();
    method.Execute(items.List, true);
    const double seconds = Seconds(start);
    once += seconds;
    State.SetIterationTime(seconds);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < SampleCount; ++i) {
      // A new expression for every sampled name is the per-name reference.
      TRegex regex(method.Replace, true);
      bytes += regex.ReplaceMatches(items.Owned[static_cast<size_t>(i)]->Name, "$2-$1", true, 0).size();
    }
    // Scaled by 100 as in the list benchmark above.
    perName += Seconds(start) * (NameCount / SampleCount);
  }
  benchmark::DoNotOptimize(bytes);
  const double n = static_cast<double>(State.iterations());
  State.counters["preview_ms"] = once / n * 1000;
  State.counters["compile_per_name_ms"] = perName / n * 1000;
  // Over 3 iterations, e.g. 3.0 s per name against 0.6 s once gives 5.
  State.counters["ratio_per_name_to_once"] = perName / once;
}
BENCHMARK(BM_ReplaceByExpressionCompiledOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
