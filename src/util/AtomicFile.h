#pragma once
#include <string>
#include <string_view>
#include <sys/stat.h>

// Writes Data to Path whole: a temporary file in the same folder is written, synced and
// renamed over Path, so a crash or a full disk never leaves a truncated file behind.
// Throws std::runtime_error naming the path and the system's reason on failure.
void WriteFileAtomic(const std::string& Path, std::string_view Data);

// Writes all of Data to Fd, going on after short writes and interruptions; false on an error.
bool WriteAll(int Fd, std::string_view Data);

// Opens a regular file for reading (close-on-exec) and fills St; -1 for anything else, with
// errno telling why (EISDIR for a folder, EINVAL for other kinds). Never waits for the writer
// of a FIFO. With NoFollow, a link is not followed (ELOOP).
int OpenRegularFile(const std::string& Path, struct stat& St, bool NoFollow = false);

// Reads a whole file. Returns false (and leaves Out empty, errno telling why) when it cannot be
// opened or read.
bool ReadFileBytes(const std::string& Path, std::string& Out);

// True when Path (no link followed) still names the file open as Fd: nobody removed or
// replaced it since it was opened, as a start-up clearing leftovers may have.
bool IsNamedBy(int Fd, const std::string& Path);

// True when Path names an existing entry of any kind (no link is followed).
bool PathExists(const std::string& Path);

// Creates Path and every missing parent folder; the last one gets Mode. False on failure, with
// errno telling why (ENOTDIR when something other than a folder stands in the way).
bool ForceDirectories(const std::string& Path, unsigned Mode = 0777);
