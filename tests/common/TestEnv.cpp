#include "common/TestEnv.h"

#include "util/AtomicFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {

namespace {

std::string MakeRoot()
{
  const char* base = std::getenv("TOLVANE_TEST_TMP");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvane-test.XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  const std::string root = tmpl;
  const char* vars[][2] = {{"HOME", "/home"},           {"XDG_DATA_HOME", "/home/.local/share"},
                           {"XDG_CONFIG_HOME", "/home/.config"}, {"XDG_CACHE_HOME", "/home/.cache"},
                           {"XDG_RUNTIME_DIR", "/run"},  {"TMPDIR", "/tmp"}};
  for (auto& v : vars) {
    std::string p = root + v[1];
    ForceDirectories(p, 0700);
    ::setenv(v[0], p.c_str(), 1);
  }
  return root;
}

} // namespace

const std::string& Root()
{
  static const std::string root = MakeRoot();
  return root;
}

std::string MakeTempDir(const std::string& Prefix)
{
  std::string tmpl = Root() + "/" + Prefix + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
  auto slash = Path.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(Path.substr(0, slash));
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f << Bytes;
  if (!f) throw std::runtime_error("cannot write " + Path);
}

std::string ReadFile(const std::string& Path)
{
  std::ifstream f(Path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string BinDir() { return TOLVANE_BIN_DIR; }
std::string ProgramPath() { return BinDir() + "/tolvane"; }

} // namespace testenv
