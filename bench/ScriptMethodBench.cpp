// The Script method's default body over 100,000 items, as one preview runs it (a fresh engine,
// the generated pieces, one call per item through the item proxies); the goal is under one
// second per preview. A second body that sets the name itself and logs shows the cost of the
// natives that write; a third expands tags through app.parseTags, where the run checks its
// time limit at every tag.
#include "engine/items/RenInfo.h"
#include "engine/methods/MethodScript.h"
#include "engine/methods/MethodScriptQuickJS.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ItemCount = 100000;

struct TItems {
  std::vector<std::unique_ptr<TRenInfo>> Owned;
  TRenInfoList List;
  TItems()
  {
    for (int i = 0; i < ItemCount; ++i) {
      Owned.push_back(std::make_unique<TRenInfo>("/bench/IMG_" + std::to_string(i) + ".jpg", true));
      Owned.back()->NewName = Owned.back()->Name + Owned.back()->Extension;
      List.push_back(Owned.back().get());
    }
  }
};

void RunScript(benchmark::State& State, const std::string& Script)
{
  TItems items;
  TBatchMethodScript method;
  method.Script = Script;
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    method.Execute(items.List, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    State.SetIterationTime(seconds);
    if (!ScriptError.empty()) State.SkipWithError(ScriptError.c_str());
  }
  const double n = static_cast<double>(State.iterations());
  State.counters["preview_ms"] = total / n * 1000;
  State.counters["goal_ms"] = 1000;
  State.counters["ratio_to_goal"] = total / n;
}

void BM_DefaultScript(benchmark::State& State)
{
  RunScript(State, TBatchMethodScript::DefaultScript);
}
BENCHMARK(BM_DefaultScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptThatSetsAndLogs(benchmark::State& State)
{
  RunScript(State, "item.newName = item.name.toLowerCase() + item.ext; if (index % 100 == 0) log(index);");
}
BENCHMARK(BM_ScriptThatSetsAndLogs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptThatParsesTags(benchmark::State& State)
{
  RunScript(State, "return app.parseTags('<Name>_<Ext>_<Name>_<Ext>_<Name>_<Ext>_<Name>_<Ext>');");
}
BENCHMARK(BM_ScriptThatParsesTags)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
