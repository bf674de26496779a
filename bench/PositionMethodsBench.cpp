// Previews of 100,000 names through Add with a position found by expression and through New
// case by expression pattern, each against a preview through New name with one tag, measured
// in the same run. Each reports its time per preview, its ratio to the New name preview and
// the expressions it compiled per preview (one for each distinct expression text). The items
// need not exist: a preview never touches them.
#include "engine/batch/BatchRunner.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodAdd.h"
#include "engine/methods/MethodNewCase.h"
#include "engine/methods/MethodNewName.h"
#include "settings/Config.h"
#include "util/Regex.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int ItemCount = 100000;

double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// A list of camera names in a folder that does not exist, and a runner in test mode.
struct TPreview {
  TPreview()
  {
    Config.MainListLimit = 2 * ItemCount;
    char buf[64];
    for (int i = 0; i < ItemCount; ++i) {
      std::snprintf(buf, sizeof buf, "/nonexistent/tolvane-bench/img_%05d holiday.jpg", i);
      List.Add(std::make_unique<TRenInfo>(buf, true));
    }
    Runner.Items = &List;
    Runner.NameCollisionRule = &Rule;
    Runner.BatchMode = bmRename;
    Runner.FileMode = true;
  }
  ~TPreview() { ResetBatchGlobals(); }

  double Run(TBatchMethod& Method)
  {
    Runner.Methods = {&Method};
    const auto start = std::chrono::steady_clock::now();
    Runner.Execute(true);
    return Seconds(start);
  }

  TBatchList List;
  TNameCollisionRuleFail Rule;
  TBatchRunner Runner;
};

void Measure(benchmark::State& State, TBatchMethod& Method, const char* Expected)
{
  TPreview preview;
  TBatchMethodNewName reference;
  reference.Mask = "<Name>_x";
  double total = 0, referenceTotal = 0;
  uint64_t compiled = 0;
  for (auto _ : State) {
    referenceTotal += preview.Run(reference);
    const uint64_t before = TRegex::CompileCount();
    const double seconds = preview.Run(Method);
    compiled += TRegex::CompileCount() - before;
    State.SetIterationTime(seconds);
    total += seconds;
    if (preview.List.GetItem(ItemCount - 1).NewName != Expected) throw std::runtime_error("unexpected name");
  }
  const auto n = static_cast<double>(State.iterations());
  State.counters["preview_ms"] = total / n * 1000;
  State.counters["ratio_to_newname"] = total / referenceTotal;
  State.counters["compiles_per_preview"] = static_cast<double>(compiled) / n;
}

void BM_AddByExpression(benchmark::State& State)
{
  TBatchMethodAdd method;
  method.Position = "_\\d+";
  method.AddText = "-2024";
  method.RegularExpressions = true;
  Measure(State, method, "img_99999-2024 holiday.jpg");
}
BENCHMARK(BM_AddByExpression)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NewCaseByExpressionPattern(benchmark::State& State)
{
  TBatchMethodNewCase method;
  method.NewCaseType = nctUpper;
  method.NewCaseLocation = nclPattern;
  method.Pattern = "[a-z]+y";
  method.RegularExpressions = true;
  Measure(State, method, "img_99999 HOLIDAY.jpg");
}
BENCHMARK(BM_NewCaseByExpressionPattern)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
