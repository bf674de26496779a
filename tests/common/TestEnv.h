#pragma once
#include <string>

// Every test program points HOME, the XDG folders and TMPDIR at a fresh temporary folder
// before the first test runs, so no test touches the real user's files.
namespace testenv {

// Installs the temporary environment once per process; returns its root. The process that
// made the root removes it when it ends normally, whether its tests passed or not.
const std::string& Root();

// Removes Path and everything below it. Symbolic links are removed, not followed; a file
// system mounted below is detached first, and what stays mounted is left with the folders
// above it. True when Path is gone.
bool RemoveTree(const std::string& Path);

// A fresh empty folder below the root, ending without a slash.
std::string MakeTempDir(const std::string& Prefix = "t");

// Writes Bytes to Path, creating parent folders.
void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

// The folder of the built program and its path.
std::string BinDir();
std::string ProgramPath();

} // namespace testenv
