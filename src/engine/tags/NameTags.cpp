#include "engine/tags/NameTags.h"

#include "engine/tags/PositionResolver.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParams.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Characters of UTF-8 text (a byte that starts no valid sequence counts as one) ----

int32_t CharCount(std::string_view Text)
{
  int32_t Count = 0;
  for (size_t Pos = 0; Pos < Text.size(); ++Count) NextUtf8CodePoint(Text, Pos);
  return Count;
}

// The Count characters of Text from the 1-based character First on; fewer when Text ends first.
std::string CharSpan(std::string_view Text, int32_t First, int32_t Count)
{
  size_t Begin = 0;
  for (int32_t Char = 1; Char < First && Begin < Text.size(); ++Char) NextUtf8CodePoint(Text, Begin);
  size_t End = Begin;
  for (int32_t Char = 0; Char < Count && End < Text.size(); ++Char) NextUtf8CodePoint(Text, End);
  return std::string(Text.substr(Begin, End - Begin));
}

// Bytes read from a file as UTF-8 text: a byte that starts no valid sequence becomes U+FFFD,
// so a binary file never puts a name on disk that no other program can show.
std::string AsUtf8Text(std::string_view Bytes)
{
  std::string Text;
  Text.reserve(Bytes.size());
  for (size_t Pos = 0; Pos < Bytes.size();) {
    const size_t Start = Pos;
    if (NextUtf8CodePoint(Bytes, Pos) >= InvalidUtf8Byte)
      Text += "\xEF\xBF\xBD";
    else
      Text.append(Bytes.substr(Start, Pos - Start));
  }
  return Text;
}

// ---- Names and folders ----

void TagExt(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  Value = Item.Extension.empty() ? std::string() : Item.Extension.substr(1);
}

void TagName(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  Value = Item.Name;
}

void TagNumFiles(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = TagFormatInteger(Item.FilesInDir, Params);
}

void TagNumDirs(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = TagFormatInteger(Item.DirsInDir, Params);
}

// 1 is the item's own folder, 2 the one above; -1 the root, -2 the first folder below it.
void TagDirName(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = Item.GetPathPart(TagParamNumberOr(Params, 0, 1));
  if (const size_t Colon = Value.find(':'); Colon != std::string::npos) Value.erase(Colon, 1);
}

void TagCsv(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = Item.GetCsvValue(std::max(TagParamNumberOr(Params, 0, 1), 1));
}

// ---- Words and parts of the new name ----

// The N-th run of characters that are not word separators, blanks trimmed from its ends.
void TagWord(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  const int32_t Wanted = std::max(TagParamNumberOr(Params, 0, 1), 1);
  const std::vector<uint32_t> Separators = Utf8CodePoints(Config.RenameWordSeparator);

  const auto IsSeparator = [&Separators](uint32_t C) {
    return std::find(Separators.begin(), Separators.end(), C) != Separators.end();
  };

  const std::string_view Name = Item.NewName;
  Value.clear();
  int32_t Words = 0;
  size_t WordStart = std::string_view::npos;
  for (size_t Pos = 0;;) {
    const size_t Here = Pos;
    // The end of the name ends the last word.
    const bool AtEnd = Pos >= Name.size();
    if (!AtEnd && !IsSeparator(NextUtf8CodePoint(Name, Pos))) {
      if (WordStart == std::string_view::npos) WordStart = Here;
      continue;
    }
    if (WordStart != std::string_view::npos && ++Words == Wanted) {
      std::string_view Word = Name.substr(WordStart, Here - WordStart);
      while (!Word.empty() && static_cast<unsigned char>(Word.front()) <= ' ') Word.remove_prefix(1);
      while (!Word.empty() && static_cast<unsigned char>(Word.back()) <= ' ') Word.remove_suffix(1);
      Value = Word;
      return;
    }
    if (AtEnd) return;
    WordStart = std::string_view::npos;
  }
}

// Count characters of the new name without its extension, from a position found from the left
// (a search that ignores case).
void TagSubstr(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  const std::string Base = Item.NewBasename();
  int32_t SearchStart = 1;
  if (Params.size() > 2) SearchStart = std::max(ResolvePositionFromLeft(Base, Params[2], 1, false), 1);
  int32_t First = 0;
  if (!Params.empty()) First = ResolvePositionFromLeft(Base, Params[0], SearchStart, false);
  int32_t Count = 0;
  if (Params.size() > 1 && First >= 1) Count = ResolvePositionFromLeft(Base, Params[1], First, true);
  Value = First < 1 || Count < 1 ? std::string() : CharSpan(Base, First, Count);
}

// The characters of a text setting, as the resolver searches for it.
int32_t SearchedLength(const std::string& Setting)
{
  return CharCount(Setting.size() >= 2 ? StripQuotes(Setting) : Setting);
}

// A part of the new name without its extension that ends at a position found from the right.
// With numbers, the Count characters that end at character End. A text as first parameter
// ends the part just before the found text; a text as second parameter starts it just after
// that text, so two texts give what lies between them.
void TagRSubstr(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  const std::string Base = Item.NewBasename();
  const int32_t Length = CharCount(Base);
  int32_t SearchEnd = Length;
  if (Params.size() > 2) {
    SearchEnd = ResolvePositionFromRight(Base, Params[2], Length, false);
    if (SearchEnd < 0) SearchEnd = Length;
  }
  int32_t End = 0;
  if (!Params.empty()) End = ResolvePositionFromRight(Base, Params[0], SearchEnd, false);
  int32_t Count = 0;
  if (Params.size() > 1 && End >= 1) Count = ResolvePositionFromRight(Base, Params[1], End, true);
  Value.clear();
  if (End < 1 || Count < 1) return;
  const int64_t Last = IsNumeric(Params[0]) ? End : int64_t{End} - 1;
  int64_t First = IsNumeric(Params[1]) ? Last - Count + 1 : int64_t{End} - Count - 1 + SearchedLength(Params[1]);
  First = std::max<int64_t>(First, 1);
  if (First <= Last) Value = CharSpan(Base, static_cast<int32_t>(First), static_cast<int32_t>(Last - First + 1));
}

// ---- File content ----

// The parameter text the file tags keep to know when to read again: every parameter ends in a
// line break, so no parameters and one empty parameter differ.
std::string ParamsKey(const TTagParams& Params)
{
  std::string Key;
  for (const std::string& P : Params) Key += P + '\n';
  return Key;
}

const std::string& TagFileName(const TTagParams& Params, const TRenInfo& Item)
{
  return Params.size() > 2 ? Params[2] : Item.Filename;
}

// Opens the file the way the file tags read it; one that cannot be opened (a folder, a missing
// file) raises. Gives its size.
int64_t CheckedFileSize(const std::string& FileName)
{
  struct stat St{};
  const int Fd = OpenRegularFile(FileName, St);
  if (Fd < 0) throw std::runtime_error("Cannot open file \"" + FileName + "\"");
  ::close(Fd);
  return St.st_size;
}

void TagFileContent(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  std::string Key = ParamsKey(Params);
  if (Key == Item.FileContentParams) {
    Value = Item.FileContentCache;
    return;
  }
  const int64_t Offset = TagParamNumber(Params, 0, 0);
  const int64_t Count = TagParamNumber(Params, 1, 0);
  const std::string& FileName = TagFileName(Params, Item);
  const int64_t Size = CheckedFileSize(FileName);
  Value.clear();
  // Fewer bytes than asked for give nothing; only bytes that are there are ever read.
  if (Offset >= 0 && Count > 0 && Offset <= Size && Count <= Size - Offset) {
    if (Count > MaxTagValueLength) throw EConvertError("Too many bytes asked for (" + std::to_string(Count) + ")");
    Value = AsUtf8Text(ReadFileChunk(FileName, Offset, Count));
  }
  Item.FileContentParams = std::move(Key);
  Item.FileContentCache = Value;
}

void TagFileLine(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  std::string Key = ParamsKey(Params);
  if (Key == Item.FileLineParams) {
    Value = Item.FileLineCache;
    return;
  }
  Value.clear();
  if (!Params.empty()) {
    const int64_t Line = TagParamNumber(Params, 0, 0);
    const std::string& FileName = TagFileName(Params, Item);
    CheckedFileSize(FileName);
    Value = AsUtf8Text(ReadFileLine(FileName, Line - 1));
  }
  Item.FileLineParams = std::move(Key);
  Item.FileLineCache = Value;
}

// ---- Size and digests ----

void TagFilesize(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = TagFormatInteger(Item.Size, Params);
}

// The size in a larger unit, rounded up; a folder's -1 becomes 0.
template <int64_t Divisor>
void TagFilesizeIn(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  const double Units = std::ceil(static_cast<double>(Item.Size) / static_cast<double>(Divisor));
  Value = TagFormatInteger(static_cast<int64_t>(Units), Params);
}

void TagMd5(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  Value = Item.Md5();
}

void TagSha1(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  Value = Item.Sha1();
}

} // namespace

void RegisterNameTags(TTagParser& Parser)
{
  Parser.BindTag("ext", &TagExt);
  Parser.BindTag("name", &TagName);
  Parser.BindTag("num files", &TagNumFiles);
  Parser.BindTag("num dirs", &TagNumDirs);
  Parser.BindTag("dir name", &TagDirName);
  Parser.BindTag("folder name", &TagDirName);
  Parser.BindTag("csv", &TagCsv);
  Parser.BindTag("word", &TagWord);
  Parser.BindTag("substr", &TagSubstr);
  Parser.BindTag("rsubstr", &TagRSubstr);
  Parser.BindTag("file content", &TagFileContent);
  Parser.BindTag("file line", &TagFileLine);
  Parser.BindTag("filesize", &TagFilesize);
  // Not 2^30: the gigabyte keeps the divisor that names made before were counted with.
  Parser.BindTag("filesize kb", &TagFilesizeIn<1024>);
  Parser.BindTag("filesize mb", &TagFilesizeIn<1048576>);
  Parser.BindTag("filesize gb", &TagFilesizeIn<1073742848>);
  Parser.BindTag("filesize tb", &TagFilesizeIn<int64_t{1} << 40>);
  Parser.BindTag("md5", &TagMd5);
  Parser.BindTag("sha1", &TagSha1);
}
