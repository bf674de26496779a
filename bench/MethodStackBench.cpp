// The main window's first paint with a long kept method stack (methods.tolv): 200 methods,
// and 5,000 for the memory it takes. The stack cycles through every method kind. The window
// is shown offscreen (QT_QPA_PLATFORM, set here unless given) and painted once; the time
// runs from the window's construction to the end of that paint. The data folder is a
// temporary one.
#include "AppError.h"
#include "main/MainU.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/methods/BatchMethodPersist.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_Root;

// The resident memory of this process in MB.
double ResidentMB()
{
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void WriteKeptStack(int Count)
{
  std::vector<std::unique_ptr<TBatchMethod>> methods;
  const auto& kinds = MethodIndex().Entries;
  for (size_t i = 0; static_cast<int>(methods.size()) < Count; ++i)
    if (TBatchMethodClass kind = kinds[i % kinds.size()].MethodClass) methods.push_back(kind());
  std::vector<TBatchMethod*> raw;
  for (const auto& m : methods) raw.push_back(m.get());
  TNameCollisionRuleFail rule;
  ForceDirectories(GetAppPath(apkDataFolder), 0700);
  TBatchMethodPersist::SaveToFile(GetAppPath(apkMethodList), raw, &rule, bmRename, "", false);
}

void BM_FirstPaint(benchmark::State& State)
{
  const int count = static_cast<int>(State.range(0));
  Config = TConfig();
  WriteKeptStack(count);
  const double before = ResidentMB();
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    auto window = std::make_unique<TTolvMain>();
    window->show();
    QCoreApplication::processEvents();
    window->repaint();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    State.counters["MB"] = ResidentMB() - before;
    window->close();
    window.reset();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_FirstPaint)->Arg(200)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char tmpl[] = "/tmp/tolvane-bench.XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  g_Root = tmpl;
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    ::setenv(var, (g_Root + "/" + var).c_str(), 1);
  ForgetDataFolder();
  TTolvApplication app(argc, argv);
  // exiftool is asked once per process, whatever the stack: not part of the paint.
  TExifToolUtil().LoadInfo();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string cmd = "rm -rf '" + g_Root + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
