#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// File and folder routines without windows. A folder argument may end in "/" or not; the
// paths handed back never do.
// Hidden entries (names beginning with ".") are never found, counted or listed. A symbolic link
// to a folder counts as a folder but is never searched into: link loops are common.

// ---- Search and counts ----

// Appends to Result the full paths of the files of Folder whose names fit one of Masks (without
// regard to case; "?" one character, "*" any run, "[a-c]", "[xyz]", "[!0-9]" sets; a name without
// a dot is tested with one appended), and, when Expression is not empty, in which the regular
// expression finds a match (finds none with Invert). Each folder's files are sorted by path
// without regard to case; subfolders follow, depth first, when Recursive. An invalid Expression
// raises ERegexError.
void FindFilesEx(const std::string& Folder, bool Recursive, std::vector<std::string>& Result,
                 const std::vector<std::string>& Masks, const std::string& Expression, bool Invert);
void FindFiles(const std::string& Folder, bool Recursive, std::vector<std::string>& Result, const std::string& Mask,
               const std::string& Expression, bool Invert);
// The first file FindFilesEx gives for Folder with the mask "*"; "" when there is none.
std::string GetFirstFile(const std::string& Folder);
// Appends every subfolder of Folder, each followed at once by its own when Recursive.
void GetSubFolders(const std::string& Folder, std::vector<std::string>& Result, bool Recursive);
// The number of entries of Folder that are not folders, and that are.
void CountFolderEntries(const std::string& Folder, int32_t& Files, int32_t& Folders);

// True when Name fits Mask as FindFilesEx tests it (the caller appends the dot). A "[" without
// its closing "]" is a literal character.
bool MatchesMask(const std::string& Name, const std::string& Mask);

struct TItemCount {
  int32_t Files = 0;
  int32_t Folders = 0;
};
// Counts of folder entries by folder path as the caller writes it (compared byte for byte).
extern std::unordered_map<std::string, TItemCount> NameCounts;
void ClearNameCounts();

// ---- File content ----

// Count bytes from byte Position, or "" when the file holds fewer, cannot be read or is not a
// regular file. Never raises and never blocks on a FIFO.
std::string ReadFileChunk(const std::string& FileName, int64_t Position, int64_t Count);
// The line with 0-based number Line (lines end at CR, LF or CR LF); "" when there is none.
std::string ReadFileLine(const std::string& FileName, int64_t Line);

// ---- Names and statuses ----

// FileName, or the first of base + 2 + extension, base + 3 + extension ... that names no file.
std::string MakeUniqueFileName(const std::string& FileName);

// Item statuses that do not block a batch, and the "OK" variants among them.
bool IsRenamableStatus(int Code);
bool IsOkVariantStatus(int Code);
