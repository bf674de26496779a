#pragma once
// Shared set-up of the metadata benchmarks: copies of a minimal file tagged by exiftool in a
// temporary folder, read through the reader factory next to `exiv2 -pa` and
// `exiftool -fast -j` in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "metadata/MetaFileFactory.h"

// A 64x48 baseline JPEG skeleton: start of image, frame header, start of scan, end.
inline std::string MetaBenchJpeg()
{
  auto byte = [](unsigned V) { return std::string(1, static_cast<char>(V)); };
  return byte(0xFF) + byte(0xD8) +
         byte(0xFF) + byte(0xC0) + byte(0) + byte(17) + byte(8) + byte(0) + byte(48) + byte(0) + byte(64) + byte(3) +
         byte(1) + byte(0x22) + byte(0) + byte(2) + byte(0x11) + byte(1) + byte(3) + byte(0x11) + byte(1) +
         byte(0xFF) + byte(0xDA) + byte(0) + byte(8) + byte(1) + byte(1) + byte(0) + byte(0) + byte(0x3F) + byte(0) +
         std::string(64, '\x55') + byte(0xFF) + byte(0xD9);
}

struct TMetaBenchFiles {
  std::string Dir;
  std::vector<std::string> Paths;
  std::string Args; // the quoted paths, for the outside programs
};

// Count copies of Bytes named Prefix1000.Ext, Prefix1001.Ext ... in a new temporary folder.
inline TMetaBenchFiles WriteMetaBenchFiles(const std::string& Prefix, const std::string& Ext, const std::string& Bytes,
                                           int Count)
{
  TMetaBenchFiles f;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolv-metabench-XXXXXX";
  if (!::mkdtemp(templ.data()))
    std::abort();
  f.Dir = templ;
  for (int i = 0; i < Count; ++i) {
    f.Paths.push_back(f.Dir + "/" + Prefix + std::to_string(1000 + i) + Ext);
    std::ofstream(f.Paths.back(), std::ios::binary) << Bytes;
    f.Args += " '" + f.Paths.back() + "'";
  }
  return f;
}

// The same files tagged by exiftool with ExifToolArgs; aborts when exiftool cannot write them.
inline TMetaBenchFiles MakeMetaBenchFiles(const std::string& Prefix, const std::string& Ext, const std::string& Bytes,
                                          int Count, const std::string& ExifToolArgs)
{
  TMetaBenchFiles f = WriteMetaBenchFiles(Prefix, Ext, Bytes, Count);
  std::string cmd = "exiftool -q -overwrite_original " + ExifToolArgs + " '" + f.Dir + "'";
  if (!ExifToolArgs.empty() && std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "exiftool could not write the test files\n");
    std::abort();
  }
  return f;
}

inline void RemoveMetaBenchFiles(const TMetaBenchFiles& Files) { std::system(("rm -rf '" + Files.Dir + "'").c_str()); }

// Files per second of Body, which handles all the files once per run.
template <class TBody> void MeasureMetaRate(benchmark::State& State, const TMetaBenchFiles& Files, double& Rate, TBody&& Body)
{
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    Body();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  Rate = static_cast<double>(runs) * static_cast<double>(Files.Paths.size()) / seconds;
  State.counters["files_per_s"] = Rate;
}

// Every file read through the factory, as the item list reads them.
inline void ReadMetaBenchFiles(const TMetaBenchFiles& Files, const char* Key)
{
  for (const std::string& path : Files.Paths) {
    std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(path);
    meta->LoadFromFile(path);
    benchmark::DoNotOptimize(meta->GetValue(Key));
  }
}

inline void RunMetaBenchQuiet(const std::string& Command)
{
  if (std::system((Command + " >/dev/null 2>&1").c_str()) < 0)
    std::abort();
}

struct TMetaBenchRates {
  double Tolvane = 0, Exiv2 = 0, ExifTool = 0;
};

// Exiv2 0 leaves exiv2 out, for a format it does not read.
inline void PrintMetaBenchRatios(const char* Label, const TMetaBenchRates& R)
{
  if (R.Tolvane <= 0 || R.ExifTool <= 0)
    return;
  std::printf("\n%s files per second: tolvane %.0f, ", Label, R.Tolvane);
  if (R.Exiv2 > 0)
    std::printf("exiv2 -pa %.0f, ", R.Exiv2);
  std::printf("exiftool -fast -j %.0f\n", R.ExifTool);
  if (R.Exiv2 > 0)
    std::printf("%s tolvane / exiv2 = %.1f (goal: above 1)\n", Label, R.Tolvane / R.Exiv2);
  std::printf("%s tolvane / exiftool = %.1f (goal: at least 50)\n", Label, R.Tolvane / R.ExifTool);
}
